// The labels settings screen: every label of the office in group cards, a filter, the dialog
// that makes and edits labels, and deletion for office admins.
import { memo, startTransition, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { redirect, useLoaderData } from "react-router";
import { ChevronDown, FolderPlus, Pencil, Plus, Search, Trash2 } from "lucide-react";
import { resourceLoader } from "../../foundation/data/loaders";
import { getActiveOrgId } from "../../foundation/stores/sessionStore";
import { cx } from "../../foundation/ui/cx";
import { primaryButton, secondaryButton, textField } from "../../foundation/ui/controls";
import { OfficeCrumb, PageBody, PageHeader } from "../../foundation/ui/frame";
import { usePageTitle } from "../../foundation/ui/pageTitle";
import { EmptyState, ErrorState, PageLoading } from "../../foundation/ui/states";
import {
  activeOfficeName,
  findOrganization,
  useWorkspace,
} from "../../foundation/workspace/context";
import { isAdminRole } from "../../foundation/workspace/paths";
import { deleteLabel, loadLabels, succeeded } from "./client";
import { deleteQuestion, filterLabels, groupLabels, labelCountLine, usageText } from "./grouping";
import { LabelChip } from "./LabelChip";
import { LabelDialog, type LabelDialogMode } from "./LabelDialog";
import { neutralLabelInk } from "./palette";
import type { LabelRecord } from "./record";

export interface LabelsLoaderData {
  organizationId: string;
}

/** Route loader: the stored office, or back to the workspace without one. */
export function labelsLoader(): LabelsLoaderData {
  const organizationId = getActiveOrgId();
  if (!organizationId) throw redirect("/dashboard");
  return { organizationId };
}

const LOOSE_KEY = "\u0000loose";

/**
 * Rows drawn at once when a list (re)appears: about two screens. The rest follows right after
 * the first frame, so a large office's screen shows at once and fills in below.
 */
const FIRST_ROWS = 40;
const groupKey = (name: string | null) => (name === null ? LOOSE_KEY : name.toLowerCase());

export function LabelsPage() {
  const workspace = useWorkspace();
  const loaderData = useLoaderData() as LabelsLoaderData | undefined;
  const organizationId = workspace.activeOrgId ?? loaderData?.organizationId ?? "";
  const office = findOrganization(workspace.organizations, organizationId);
  const isAdmin = isAdminRole(office?.role ?? null);
  const officeName = activeOfficeName({
    organizations: workspace.organizations,
    activeOrgId: organizationId,
  });

  const [reloads, setReloads] = useState(0);
  const { state, retry } = resourceLoader(
    () => loadLabels(organizationId),
    [organizationId, reloads],
  );
  // While a reload runs, the labels already shown stay (no flash of the loading state).
  const shown = useRef<{ office: string; labels: LabelRecord[] } | null>(null);
  if (state.status === "ready") shown.current = { office: organizationId, labels: state.data };
  const labels =
    state.status === "ready"
      ? state.data
      : state.status === "loading" && shown.current?.office === organizationId
        ? shown.current.labels
        : null;

  const [filter, setFilter] = useState("");
  const [folded, setFolded] = useState<ReadonlySet<string>>(new Set());
  const [dialog, setDialog] = useState<LabelDialogMode | null>(null);
  const newLabelButton = useRef<HTMLButtonElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  const [focusAfterDelete, setFocusAfterDelete] = useState<string | null>(null);

  usePageTitle("Labels — Ombrel");

  const groups = useMemo(
    () => (labels ? groupLabels(filterLabels(labels, filter)) : []),
    [labels, filter],
  );
  const total = useMemo(() => groups.reduce((n, g) => n + g.labels.length, 0), [groups]);
  const [budget, setBudget] = useState<{ groups: typeof groups; rows: number }>({
    groups,
    rows: FIRST_ROWS,
  });
  const rowBudget =
    total <= FIRST_ROWS ? Infinity : budget.groups === groups ? budget.rows : FIRST_ROWS;
  useEffect(() => {
    if (rowBudget === Infinity) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => startTransition(() => setBudget({ groups, rows: Infinity })), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [groups, rowBudget]);

  const groupNames = useMemo(
    () => (labels ? groupLabels(labels).flatMap((g) => (g.name === null ? [] : [g.name])) : []),
    [labels],
  );

  // After a deletion the focus goes to the card it left, or to "New label".
  useEffect(() => {
    if (focusAfterDelete === null || state.status !== "ready") return;
    const card = grid.current?.querySelector<HTMLElement>(
      `[data-group-key="${CSS.escape(focusAfterDelete)}"] button[aria-expanded]`,
    );
    (card ?? newLabelButton.current)?.focus();
    setFocusAfterDelete(null);
  }, [focusAfterDelete, state]);

  const reload = () => setReloads((n) => n + 1);

  async function remove(label: LabelRecord) {
    if (!window.confirm(deleteQuestion(label))) return;
    const outcome = await deleteLabel(organizationId, label.id);
    if (succeeded(outcome)) {
      setFocusAfterDelete(groupKey(label.group));
      reload();
    }
  }

  // Rows keep the same handlers from render to render, so a row redraws only when its label does.
  const removeRef = useRef(remove);
  removeRef.current = remove;
  const editLabel = useCallback((label: LabelRecord) => setDialog({ kind: "edit", label }), []);
  const deleteLabelRow = useCallback((label: LabelRecord) => void removeRef.current(label), []);

  function toggle(key: string) {
    setFolded((current) => {
      const next = new Set(current);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });
  }

  const header = (
    <PageHeader crumbs={[<OfficeCrumb key="office" name={officeName} />, "Settings", "Labels"]} />
  );

  let body;
  if (labels === null && state.status === "error") {
    body = <ErrorState title="Couldn't load labels" onRetry={retry} />;
  } else if (labels === null) {
    body = <PageLoading label="labels" />;
  } else {
    const countLine = labelCountLine(labels);
    body = (
      <div className="mx-auto flex w-full max-w-4xl flex-col gap-5">
        <div className="flex flex-wrap items-end justify-between gap-4">
          <div>
            <h1 className="text-3xl text-ink">Labels</h1>
            <p className="mt-1 text-sm text-secondary-text">
              Little tags to keep every case{" "}
              <mark className="bg-transparent font-hand text-lg font-bold text-primary">tidy</mark>
              {countLine ? (
                <>
                  <span aria-hidden> · </span>
                  <span data-label-count>{countLine}</span>
                </>
              ) : null}
            </p>
          </div>
          <div className="flex gap-2">
            <button
              type="button"
              className={secondaryButton}
              onClick={() => setDialog({ kind: "group" })}
            >
              <FolderPlus aria-hidden className="size-4" />
              New group
            </button>
            <button
              ref={newLabelButton}
              type="button"
              className={primaryButton}
              onClick={() => setDialog({ kind: "new", group: "" })}
            >
              <Plus aria-hidden className="size-4" />
              New label
            </button>
          </div>
        </div>

        <div className="flex flex-col gap-2">
          <div className="relative">
            <Search
              aria-hidden
              className="pointer-events-none absolute top-1/2 left-3 size-4 -translate-y-1/2 text-secondary-text"
            />
            <input
              type="search"
              aria-label="Filter labels"
              placeholder="Find a label"
              className={cx(textField, "pl-9")}
              value={filter}
              onChange={(event) => setFilter(event.target.value)}
            />
          </div>
          <p className="text-xs text-secondary-text">
            A case gets{" "}
            <strong className="font-semibold text-ink">one label from each group</strong>, and any
            mix of the loose ones.
          </p>
        </div>

        {labels.length === 0 ? (
          <EmptyState
            title="No labels yet"
            detail="Make one here, or type a new name when you tag a case."
          />
        ) : groups.length === 0 ? (
          <EmptyState title="No matching labels" detail="Try a different word." />
        ) : (
          <div ref={grid} className="grid grid-cols-1 items-start gap-4 md:grid-cols-2">
            {groups.map((group, index) => {
              const key = groupKey(group.name);
              const before = groups.slice(0, index).reduce((n, g) => n + g.labels.length, 0);
              const shown = Math.max(0, Math.min(group.labels.length, rowBudget - before));
              return (
                <GroupCard
                  key={key}
                  groupKey={key}
                  name={group.name}
                  count={group.labels.length}
                  labels={
                    shown === group.labels.length ? group.labels : group.labels.slice(0, shown)
                  }
                  folded={folded.has(key)}
                  isAdmin={isAdmin}
                  onToggle={() => toggle(key)}
                  onAdd={() => setDialog({ kind: "new", group: group.name ?? "" })}
                  onEdit={editLabel}
                  onDelete={deleteLabelRow}
                />
              );
            })}
          </div>
        )}
      </div>
    );
  }

  return (
    <>
      {header}
      <PageBody>{body}</PageBody>
      {dialog ? (
        <LabelDialog
          mode={dialog}
          organizationId={organizationId}
          groupNames={groupNames}
          onClose={() => setDialog(null)}
          onReload={reload}
          fallbackFocus={() => newLabelButton.current}
        />
      ) : null}
    </>
  );
}

interface GroupCardProps {
  groupKey: string;
  name: string | null;
  /** The number of labels in the group (the rows drawn may still be fewer for a moment). */
  count: number;
  labels: LabelRecord[];
  folded: boolean;
  isAdmin: boolean;
  onToggle: () => void;
  onAdd: () => void;
  onEdit: (label: LabelRecord) => void;
  onDelete: (label: LabelRecord) => void;
}

function GroupCard({
  groupKey,
  name,
  count,
  labels,
  folded,
  isAdmin,
  onToggle,
  onAdd,
  onEdit,
  onDelete,
}: GroupCardProps) {
  const strip = labels.find((label) => label.color)?.color ?? neutralLabelInk;
  const title = name ?? "Odds & ends";
  const bodyId = `label-group-${groupKey.replace(/[^a-z0-9]+/gi, "-")}`;
  return (
    <section
      data-group-key={groupKey}
      aria-label={title}
      className="overflow-hidden rounded-card border border-line bg-white shadow-sm"
    >
      <div aria-hidden style={{ backgroundColor: strip }} className="h-1.5 w-full" />
      <div className="flex items-center gap-2 px-4 pt-3 pb-2">
        <button
          type="button"
          aria-expanded={!folded}
          aria-controls={bodyId}
          onClick={onToggle}
          className="flex min-w-0 flex-1 items-center gap-2 rounded-md text-left focus-visible:outline-2 focus-visible:outline-primary"
        >
          <ChevronDown
            aria-hidden
            className={cx(
              "size-4 shrink-0 text-secondary-text transition-transform",
              folded && "-rotate-90",
            )}
          />
          <h2 className="min-w-0 truncate text-lg text-ink">{title}</h2>
          <span className="shrink-0 rounded-full bg-muted px-2 text-xs text-muted-foreground">
            {count}
          </span>
          <span className="shrink-0 font-hand text-base text-sidebar-caption">
            {name === null ? "mix & match" : "pick one"}
          </span>
        </button>
        {folded ? null : (
          <button
            type="button"
            aria-label={name === null ? "Add a loose label" : `Add a label to ${name}`}
            onClick={onAdd}
            className="inline-flex h-7 shrink-0 items-center gap-1 rounded-md px-2 text-xs font-medium text-accent-foreground hover:bg-accent focus-visible:outline-2 focus-visible:outline-primary"
          >
            <Plus aria-hidden className="size-3.5" />
            Add
          </button>
        )}
      </div>
      <div id={bodyId} className="px-4 pb-4">
        {folded ? (
          <div className="flex flex-wrap gap-1.5">
            {labels.map((label) => (
              <LabelChip key={label.id} label={{ ...label, group: null }} />
            ))}
          </div>
        ) : (
          <ul className="flex flex-col rows-divided">
            {labels.map((label) => (
              <LabelRow
                key={label.id}
                label={label}
                isAdmin={isAdmin}
                onEdit={onEdit}
                onDelete={onDelete}
              />
            ))}
          </ul>
        )}
      </div>
    </section>
  );
}

interface LabelRowProps {
  label: LabelRecord;
  isAdmin: boolean;
  onEdit: (label: LabelRecord) => void;
  onDelete: (label: LabelRecord) => void;
}

const LabelRow = memo(function LabelRow({ label, isAdmin, onEdit, onDelete }: LabelRowProps) {
  return (
    <li
      data-label-id={label.id}
      className="group/row flex items-center gap-3 py-2 [contain-intrinsic-size:auto_64px] [content-visibility:auto]"
    >
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <div className="min-w-0">
          <LabelChip label={{ ...label, group: null }} size="md" />
        </div>
        {label.description ? (
          <p className="truncate text-xs text-secondary-text">{label.description}</p>
        ) : null}
        <p className="text-xs text-muted-foreground">{usageText(label)}</p>
      </div>
      {isAdmin ? (
        <div className="flex shrink-0 gap-1 opacity-0 transition-opacity group-focus-within/row:opacity-100 group-hover/row:opacity-100">
          <button
            type="button"
            aria-label={`Edit ${label.name}`}
            onClick={() => onEdit(label)}
            className="rounded-md p-1.5 text-secondary-text hover:bg-muted hover:text-ink focus-visible:outline-2 focus-visible:outline-primary"
          >
            <Pencil aria-hidden className="size-4" />
          </button>
          <button
            type="button"
            aria-label={`Delete ${label.name}`}
            onClick={() => onDelete(label)}
            className="rounded-md p-1.5 text-secondary-text hover:bg-muted hover:text-destructive focus-visible:outline-2 focus-visible:outline-primary"
          >
            <Trash2 aria-hidden className="size-4" />
          </button>
        </div>
      ) : null}
    </li>
  );
});
