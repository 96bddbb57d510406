// The case page: the case's header with its status, assignee, due date, contact method and
// labels; tabs for the timeline (with the compose sheet), the documents, the linked contacts
// and the details; the audit log and similar cases below.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { Link, useLoaderData, useLocation, useRevalidator } from "react-router";
import { ArrowLeft, Paperclip, Plus, Tag, UserRound } from "lucide-react";
import { bindCommand } from "../../foundation/commands/registry";
import { directedNavigate } from "../../foundation/navigation/navigate";
import { clearLocalActivity } from "../../foundation/stores/sessionStore";
import { cx } from "../../foundation/ui/cx";
import { OfficeCrumb, PageBody, PageHeader } from "../../foundation/ui/frame";
import { usePageTitle } from "../../foundation/ui/pageTitle";
import { formatDate } from "../../foundation/vocabulary/format";
import { constituentDisplayName, type PersonNames } from "../../foundation/vocabulary/names";
import {
  normalizeStatus,
  priorityTone,
  statusLabel,
  statusTone,
} from "../../foundation/vocabulary/status";
import { activeOfficeName, useWorkspace } from "../../foundation/workspace/context";
import { casePath, casesPath } from "../../foundation/workspace/paths";
import { LabelChip, type LabelRecord } from "../../settings/index";
import { AuditLogSection } from "../audit/AuditLogSection";
import { ContactMethodBlock } from "../audit/ContactMethodBlock";
import { CaseDropTarget } from "../documents/CaseDropTarget";
import { DocumentsTab } from "../documents/DocumentsTab";
import { useCaseUploads } from "../documents/useCaseUploads";
import { caseBrowserStore } from "../records/caseBrowserStore";
import { caseReference } from "../records/caseItem";
import { contactMethodLabel } from "../records/contactMethods";
import { readText } from "../records/text";
import { findSimilarCases } from "../similar/findSimilarCases";
import { SimilarCasesPanel } from "../similar/SimilarCasesPanel";
import { ActivityTimeline } from "../timeline/ActivityTimeline";
import { AssignPopover, type StaffState } from "./AssignPopover";
import { CaseComposeSheet, ComposeTiles, useComposeController } from "./CaseCompose";
import { caseTimelineEntries, type CasePageData } from "./caseDetail";
import { ContactsTab, DetailsTab } from "./CaseTabs";
import { createComposeStore, useCompose } from "./compose";
import { LabelPicker, type OfficeLabels } from "./LabelPicker";
import {
  attachLabel,
  changeAssignee,
  changeStatus,
  detachLabel,
  loadMembers,
  loadOfficeLabels,
  succeeded,
  type Member,
  type Outcome,
} from "./requests";
import { StatusMenu } from "./StatusMenu";

export type CaseTab = "timeline" | "documents" | "contacts" | "details";

const tabs: readonly { id: CaseTab; label: string }[] = [
  { id: "timeline", label: "Timeline" },
  { id: "documents", label: "Documents" },
  { id: "contacts", label: "Contacts" },
  { id: "details", label: "Details" },
];

/** The message for a refused label change; other failures show none. */
export function labelRefusal(outcome: Outcome): string | null {
  if (outcome === 409) return "A label with that name already exists.";
  if (outcome === 422)
    return "This case already has a label of that group. A case can carry only one label per group.";
  return null;
}

/** The priority as sent, its first "_" shown as a space. */
const priorityText = (priority: string) => priority.replace("_", " ");

/** The route's element: a new case id starts a new page (its draft and menus with it). */
export function CasePageRoute() {
  const data = useLoaderData() as CasePageData;
  return <CasePage key={data.caseId} data={data} />;
}

export function CasePage({ data }: { data: CasePageData }) {
  const { detail, organizationId, caseId } = data;
  const record = detail.case;
  const workspace = useWorkspace();
  const user = workspace.user;
  const location = useLocation();
  const revalidator = useRevalidator();
  const refresh = useCallback(() => void revalidator.revalidate(), [revalidator]);

  const title = readText(record.title) ?? "Untitled case";
  const constituentName = constituentDisplayName(record as PersonNames);
  const status = readText(record.status) ?? "need_more_info";
  const priority = readText(record.priority) ?? "normal";
  const assigneeId = readText(record.assignedToUserId);
  const assigneeName = readText(record.assignedToName);
  const category = readText(record.category);
  const dueAt = readText(record.dueAt);
  const dueTime = dueAt === null ? NaN : Date.parse(dueAt);
  const overdue = Number.isFinite(dueTime) && dueTime < Date.now();
  const listPath = `${casesPath}${location.search}`;

  usePageTitle(`${title} — Ombrel`);

  useEffect(() => {
    caseBrowserStore.selectCase(caseId);
  }, [caseId]);

  const [tab, setTab] = useState<CaseTab>("timeline");
  const [auditKey, setAuditKey] = useState(0);

  // Compose draft, kept in a small store so that typing redraws only the sheet.
  const [store] = useState(() => createComposeStore());
  const sheetOpen = useCompose(store, (s) => s.open);
  const pending = useCompose(store, (s) => s.pending);
  useEffect(() => {
    // The saved entry comes back from the service: the pending ones go.
    if (store.get().pending.length > 0) store.set({ pending: [] });
  }, [detail, store]);

  const uploads = useCaseUploads({
    organizationId,
    caseId,
    onFilesChosen: () => setTab("documents"),
    onUploaded: refresh,
  });

  const compose = useComposeController({
    store,
    organizationId,
    caseId,
    contacts: detail.contacts,
    userName: user.name,
    onSaved: refresh,
    onSending: () => setTab("timeline"),
  });

  const baseEntries = useMemo(() => caseTimelineEntries(detail), [detail]);
  const entries = useMemo(
    () => (pending.length === 0 ? baseEntries : [...baseEntries, ...pending]),
    [baseEntries, pending],
  );

  // Status menu.
  const [statusOpen, setStatusOpen] = useState(false);
  const [statusSaving, setStatusSaving] = useState<string | null>(null);
  const [statusError, setStatusError] = useState<string | null>(null);
  const statusBusy = useRef(false);
  const statusTile = useRef<HTMLButtonElement>(null);
  const closeStatus = useCallback(() => setStatusOpen(false), []);

  async function chooseStatus(value: string) {
    if (statusBusy.current) return;
    if (normalizeStatus(status) === value) {
      setStatusOpen(false);
      statusTile.current?.focus();
      return;
    }
    statusBusy.current = true;
    setStatusSaving(value);
    setStatusError(null);
    const outcome = await changeStatus(organizationId, caseId, value);
    statusBusy.current = false;
    setStatusSaving(null);
    if (outcome === 401) {
      clearLocalActivity();
      void directedNavigate("/login", { replace: true });
      return;
    }
    if (succeeded(outcome)) {
      setStatusOpen(false);
      statusTile.current?.focus();
      setAuditKey((key) => key + 1);
      refresh();
      return;
    }
    setStatusError(
      outcome === 403 ? "You can't change the status of this case." : "Couldn't update the status.",
    );
  }

  // Assignment popover.
  const [assignOpen, setAssignOpen] = useState(false);
  const [assignSearch, setAssignSearch] = useState("");
  const [staff, setStaff] = useState<Member[]>([]);
  const [staffState, setStaffState] = useState<StaffState>("idle");
  const [assignFailed, setAssignFailed] = useState(false);
  const assignOpener = useRef<HTMLElement | null>(null);
  const headerAssign = useRef<HTMLButtonElement>(null);
  const detailsAssign = useRef<HTMLButtonElement>(null);
  const staffRef = useRef(staff);
  staffRef.current = staff;

  const openAssign = useCallback(
    (opener: HTMLElement | null) => {
      assignOpener.current = opener;
      setAssignFailed(false);
      setAssignOpen(true);
      if (staffRef.current.length > 0) {
        setStaffState("ready");
        return;
      }
      setStaffState("loading");
      loadMembers(organizationId).then(
        (members) => {
          setStaff(members);
          setStaffState("ready");
        },
        () => setStaffState("failed"),
      );
    },
    [organizationId],
  );

  const closeAssign = useCallback(() => {
    setAssignOpen(false);
    const opener = assignOpener.current ?? headerAssign.current;
    if (opener?.isConnected) opener.focus();
  }, []);

  async function chooseAssignee(id: string | null) {
    setAssignFailed(false);
    const outcome = await changeAssignee(organizationId, caseId, id);
    if (!succeeded(outcome)) {
      setAssignFailed(true);
      return;
    }
    setAssignSearch("");
    closeAssign();
    refresh();
  }

  // Labels.
  const caseLabels = detail.labels;
  const caseLabelIds = useMemo(() => new Set(caseLabels.map((l) => l.id)), [caseLabels]);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [labelQuery, setLabelQuery] = useState("");
  const [officeLabels, setOfficeLabels] = useState<OfficeLabels>({ status: "loading" });
  const [labelMessage, setLabelMessage] = useState<string | null>(null);
  const labelsRow = useRef<HTMLDivElement>(null);
  const tagButton = useRef<HTMLButtonElement>(null);
  const labelsRun = useRef(0);

  const loadLabels = useCallback(() => {
    const run = ++labelsRun.current;
    setOfficeLabels({ status: "loading" });
    loadOfficeLabels(organizationId).then(
      (labels) => {
        if (run === labelsRun.current) setOfficeLabels({ status: "ready", labels });
      },
      () => {
        if (run === labelsRun.current) setOfficeLabels({ status: "failed" });
      },
    );
  }, [organizationId]);

  const openPicker = useCallback(() => {
    setLabelQuery("");
    setLabelMessage(null);
    setPickerOpen(true);
    loadLabels();
  }, [loadLabels]);

  const closePicker = useCallback((focusTag: boolean) => {
    setPickerOpen(false);
    if (focusTag) tagButton.current?.focus();
  }, []);

  useEffect(() => {
    if (!pickerOpen) return undefined;
    const onPress = (event: MouseEvent) => {
      if (labelsRow.current && !labelsRow.current.contains(event.target as Node))
        closePicker(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [pickerOpen, closePicker]);

  async function toggleLabel(label: LabelRecord) {
    setLabelMessage(null);
    const outcome = caseLabelIds.has(label.id)
      ? await detachLabel(organizationId, caseId, label.id)
      : await attachLabel(organizationId, caseId, { labelId: label.id });
    if (outcome === null) return;
    setLabelMessage(labelRefusal(outcome));
    refresh();
  }

  async function removeLabel(label: LabelRecord) {
    const outcome = await detachLabel(organizationId, caseId, label.id);
    if (outcome !== null) refresh();
  }

  async function createLabel(name: string) {
    setLabelMessage(null);
    const outcome = await attachLabel(organizationId, caseId, { name });
    if (succeeded(outcome)) {
      setLabelQuery("");
      loadLabels();
      refresh();
      return;
    }
    const refusal = labelRefusal(outcome);
    if (refusal !== null) {
      // Someone may have made it meanwhile: show the office's labels and the case as they are.
      setLabelMessage(refusal);
      loadLabels();
      refresh();
    }
  }

  // Keyboard commands, while the page shows (sheet open or closed).
  bindCommand("reply", () => compose.openComposer("reply"));
  bindCommand("note", () => compose.openComposer("note"));
  bindCommand("call", () => compose.openComposer("log_call"));
  bindCommand("status", () => {
    if (store.get().open) {
      compose.statusSelect.current?.focus();
      return;
    }
    setTab("timeline");
    setStatusError(null);
    setStatusOpen(true);
  });
  bindCommand("assign", () => openAssign(document.activeElement as HTMLElement | null));
  bindCommand("send", () => void compose.send());
  bindCommand("templates", () => void directedNavigate("/dashboard/templates"));

  const tabButtons = useRef<Array<HTMLButtonElement | null>>([]);
  function onTabKey(event: KeyboardEvent<HTMLButtonElement>, index: number) {
    const last = tabs.length - 1;
    let next: number | null = null;
    if (event.key === "ArrowRight") next = index === last ? 0 : index + 1;
    else if (event.key === "ArrowLeft") next = index === 0 ? last : index - 1;
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = last;
    if (next === null) return;
    event.preventDefault();
    setTab(tabs[next]!.id);
    tabButtons.current[next]?.focus();
  }

  const badge = (id: CaseTab) =>
    id === "documents" ? detail.documents.length : id === "contacts" ? detail.contacts.length : 0;

  const loadSimilar = useCallback(
    () => findSimilarCases(organizationId, { caseId }),
    [organizationId, caseId],
  );
  const openSimilar = useCallback(
    (id: string) => {
      caseBrowserStore.selectCase(id);
      void directedNavigate(`${casePath(id)}${location.search}`);
    },
    [location.search],
  );

  return (
    <>
      <PageHeader
        crumbs={[
          <OfficeCrumb key="office" name={activeOfficeName(workspace)} />,
          <Link
            key="cases"
            to={listPath}
            onClick={(event) => {
              event.preventDefault();
              void directedNavigate(listPath);
            }}
            className="hover:underline"
          >
            Cases
          </Link>,
          title,
        ]}
      />
      <PageBody className="mx-auto w-full max-w-5xl pb-24">
        <Link
          to={listPath}
          onClick={(event) => {
            event.preventDefault();
            void directedNavigate(listPath);
          }}
          className="inline-flex items-center gap-1.5 self-start text-sm font-medium text-secondary-text hover:text-ink"
        >
          <ArrowLeft aria-hidden className="size-4" />
          Back to cases
        </Link>

        <CaseDropTarget
          caseTitle={title}
          onFiles={uploads.upload}
          className="rounded-card border border-line bg-white shadow-sm"
        >
          <article data-case-panel data-case-id={caseId} className="flex flex-col gap-4 p-5">
            <header className="flex flex-col gap-3">
              <div className="flex flex-wrap items-center gap-2">
                <span
                  data-case-status={normalizeStatus(status)}
                  className={cx(
                    "inline-flex items-center rounded-full px-2 py-0.5 text-xs font-medium",
                    statusTone(status),
                  )}
                >
                  {statusLabel(status)}
                </span>
                <span
                  className={cx(
                    "inline-flex items-center rounded-full px-2 py-0.5 text-xs font-medium",
                    priorityTone(priority),
                  )}
                >
                  {priorityText(priority)}
                </span>
              </div>
              <h1
                style={{ viewTransitionName: "case-title" }}
                className="font-serif text-3xl leading-tight text-ink"
              >
                {title}
              </h1>
              <div className="flex flex-wrap items-center gap-x-2 gap-y-1 text-sm text-secondary-text">
                <span className="font-medium text-ink">{constituentName}</span>
                {category ? <span>· {category}</span> : null}
                <button
                  ref={headerAssign}
                  type="button"
                  aria-expanded={assignOpen}
                  data-assignee-button
                  onClick={(event) =>
                    assignOpen ? closeAssign() : openAssign(event.currentTarget)
                  }
                  className={cx(
                    "inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-sm font-medium",
                    assigneeName
                      ? "bg-muted text-ink hover:bg-accent hover:text-accent-foreground"
                      : "border border-dashed border-primary text-accent-foreground hover:bg-accent",
                  )}
                >
                  <UserRound aria-hidden className="size-3.5" />
                  {assigneeName ?? "Assign"}
                </button>
                {dueAt ? (
                  <span
                    data-overdue={overdue ? "true" : undefined}
                    className={cx(overdue && "font-medium text-destructive")}
                  >
                    · Due {formatDate(dueAt)}
                  </span>
                ) : null}
                <span>· {contactMethodLabel(record.contactMethod)}</span>
              </div>
              <ContactMethodBlock
                organizationId={organizationId}
                caseId={caseId}
                contactMethod={record.contactMethod}
                actorName={user.name}
                onChanged={() => {
                  setAuditKey((key) => key + 1);
                  refresh();
                }}
              />
              <div
                ref={labelsRow}
                className="relative flex flex-wrap items-center gap-1.5"
                data-labels-row
              >
                {caseLabels.map((label) => (
                  <LabelChip
                    key={label.id}
                    label={label}
                    size="md"
                    onRemove={() => void removeLabel(label)}
                  />
                ))}
                <button
                  ref={tagButton}
                  type="button"
                  aria-expanded={pickerOpen}
                  data-tag-button
                  onClick={() => (pickerOpen ? closePicker(false) : openPicker())}
                  className="inline-flex items-center gap-1 rounded-full border border-dashed border-primary px-2.5 py-0.5 text-xs font-medium text-accent-foreground hover:bg-accent"
                >
                  {caseLabels.length === 0 ? (
                    <Plus aria-hidden className="size-3.5" />
                  ) : (
                    <Tag aria-hidden className="size-3.5" />
                  )}
                  {caseLabels.length === 0 ? "Add a tag" : "Tag"}
                </button>
                {pickerOpen ? (
                  <LabelPicker
                    office={officeLabels}
                    caseLabelIds={caseLabelIds}
                    query={labelQuery}
                    onQuery={setLabelQuery}
                    onToggle={(label) => void toggleLabel(label)}
                    onCreate={(name) => void createLabel(name)}
                    onRetry={loadLabels}
                    onClose={() => closePicker(true)}
                    message={labelMessage}
                  />
                ) : null}
              </div>
              {assignOpen ? (
                <AssignPopover
                  staff={staff}
                  staffState={staffState}
                  assignFailed={assignFailed}
                  search={assignSearch}
                  onSearch={setAssignSearch}
                  userId={user.id}
                  assigneeId={assigneeId}
                  onChoose={(id) => void chooseAssignee(id)}
                  onClose={closeAssign}
                  onRetry={() => openAssign(assignOpener.current)}
                />
              ) : null}
            </header>

            <div
              role="tablist"
              aria-label="Case sections"
              className="flex gap-1 border-b border-line"
            >
              {tabs.map(({ id, label }, index) => {
                const count = badge(id);
                const selected = tab === id;
                return (
                  <button
                    key={id}
                    ref={(element) => {
                      tabButtons.current[index] = element;
                    }}
                    type="button"
                    role="tab"
                    id={`case-tab-${id}`}
                    aria-selected={selected}
                    aria-controls={selected ? `case-panel-${id}` : undefined}
                    tabIndex={selected ? 0 : -1}
                    onClick={() => setTab(id)}
                    onKeyDown={(event) => onTabKey(event, index)}
                    className={cx(
                      "-mb-px inline-flex items-center gap-1.5 border-b-2 px-3 py-2 text-sm font-medium transition-colors",
                      selected
                        ? "border-primary text-ink"
                        : "border-transparent text-secondary-text hover:text-ink",
                    )}
                  >
                    {label}
                    {count > 0 ? (
                      <span className="rounded-full bg-muted px-1.5 text-xs text-muted-foreground tabular-nums">
                        {count}
                      </span>
                    ) : null}
                  </button>
                );
              })}
            </div>

            <div
              role="tabpanel"
              id={`case-panel-${tab}`}
              aria-labelledby={`case-tab-${tab}`}
              data-case-tab={tab}
            >
              {tab === "timeline" ? (
                <div className="flex flex-col gap-4">
                  <div role="toolbar" aria-label="Case actions" className="flex flex-wrap gap-2">
                    <ComposeTiles store={store} onOpen={compose.openComposer} />
                    <StatusMenu
                      status={status}
                      open={statusOpen}
                      saving={statusSaving}
                      error={statusError}
                      tileRef={statusTile}
                      onToggle={() => {
                        setStatusError(null);
                        setStatusOpen((open) => !open);
                      }}
                      onClose={closeStatus}
                      onChoose={(value) => void chooseStatus(value)}
                    />
                    <button
                      type="button"
                      data-attach-tile
                      onClick={uploads.openPicker}
                      className="flex min-w-0 flex-1 basis-32 items-start gap-2.5 rounded-card border border-line bg-white px-3 py-2.5 text-left transition-colors hover:border-primary/50 hover:bg-accent/40"
                    >
                      <span className="mt-0.5 flex size-7 shrink-0 items-center justify-center rounded-full bg-green-50 text-green-700">
                        <Paperclip aria-hidden className="size-4" />
                      </span>
                      <span className="flex min-w-0 flex-col">
                        <span className="text-sm font-semibold text-ink">Attach</span>
                        <span className="text-xs text-secondary-text">Add a file to this case</span>
                      </span>
                    </button>
                  </div>
                  <ActivityTimeline entries={entries} />
                </div>
              ) : tab === "documents" ? (
                <DocumentsTab
                  organizationId={organizationId}
                  documents={detail.documents}
                  uploads={uploads.uploads}
                  announcement={uploads.announcement}
                  onBrowse={uploads.openPicker}
                />
              ) : tab === "contacts" ? (
                <ContactsTab contacts={detail.contacts} />
              ) : (
                <DetailsTab
                  record={record}
                  constituentName={constituentName}
                  relatedCases={detail.relatedCases}
                  assigneeName={assigneeName}
                  assignButtonRef={detailsAssign}
                  onAssign={() => openAssign(detailsAssign.current)}
                />
              )}
            </div>
          </article>
        </CaseDropTarget>

        <CaseComposeSheet
          store={store}
          controller={compose}
          organizationId={organizationId}
          caseId={caseId}
          caseTitle={title}
          status={status}
          constituentName={constituentName}
          constituentEmail={readText(record.constituentEmail)}
          caseNumber={caseReference(caseId)}
          userName={user.name}
          contacts={detail.contacts}
          onAttach={uploads.openPicker}
        />
        {sheetOpen ? <div aria-hidden className="h-[50vh]" /> : null}

        <AuditLogSection organizationId={organizationId} caseId={caseId} refreshKey={auditKey} />
        <SimilarCasesPanel
          caseId={caseId}
          load={loadSimilar}
          onOpen={openSimilar}
          variant="detail"
        />
        {uploads.picker}
      </PageBody>
    </>
  );
}
