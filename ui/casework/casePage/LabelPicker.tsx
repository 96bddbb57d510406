// The label picker under the case's labels row: the office's labels by group (pick one), the
// loose ones (mix and match), a search, and "Make a new tag" for a name nobody has yet.
import { useEffect, useRef, type KeyboardEvent } from "react";
import { Check, Plus, Search } from "lucide-react";
import {
  groupLabels,
  isValidLabelName,
  LabelChip,
  normalizeLabelName,
  type LabelRecord,
} from "../../settings/index";
import { cx } from "../../foundation/ui/cx";
import { EmptyState, ErrorState, Skeleton } from "../../foundation/ui/states";

export type OfficeLabels =
  { status: "loading" } | { status: "failed" } | { status: "ready"; labels: LabelRecord[] };

export interface LabelPickerProps {
  office: OfficeLabels;
  caseLabelIds: ReadonlySet<string>;
  query: string;
  onQuery: (query: string) => void;
  onToggle: (label: LabelRecord) => void;
  onCreate: (name: string) => void;
  onRetry: () => void;
  onClose: () => void;
  /** A refusal of the last change, shown under the list. */
  message: string | null;
}

/** The name "Make a new tag" would create, or null when it is not offered. */
export function newTagName(query: string, labels: readonly LabelRecord[]): string | null {
  if (!isValidLabelName(query)) return null;
  const name = normalizeLabelName(query);
  const taken = labels.some((label) => label.name.toLowerCase() === name.toLowerCase());
  return taken ? null : name;
}

const NEW_TAG_COLOUR = "#7B3FC4";

export function LabelPicker({
  office,
  caseLabelIds,
  query,
  onQuery,
  onToggle,
  onCreate,
  onRetry,
  onClose,
  message,
}: LabelPickerProps) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);

  function onKey(event: KeyboardEvent<HTMLDivElement>) {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onClose();
      return;
    }
    // Arrow keys move between the choices of one group.
    if (!["ArrowDown", "ArrowUp", "ArrowLeft", "ArrowRight"].includes(event.key)) return;
    const target = event.target as HTMLElement;
    const group = target.closest("[data-label-choices]");
    if (!group || target.tagName === "INPUT") return;
    const choices = Array.from(group.querySelectorAll<HTMLButtonElement>("button"));
    const at = choices.indexOf(target as HTMLButtonElement);
    if (at < 0) return;
    event.preventDefault();
    const forward = event.key === "ArrowDown" || event.key === "ArrowRight";
    const next = forward ? (at + 1) % choices.length : (at - 1 + choices.length) % choices.length;
    choices[next]?.focus();
  }

  let body;
  if (office.status === "loading") {
    body = (
      <div role="status" className="flex gap-2 px-1 py-2">
        <span className="sr-only">Loading labels</span>
        <Skeleton className="h-6 w-20 rounded-full" />
        <Skeleton className="h-6 w-28 rounded-full" />
      </div>
    );
  } else if (office.status === "failed") {
    body = <ErrorState title="Couldn't load labels" onRetry={onRetry} className="py-4" />;
  } else if (office.labels.length === 0 && query.trim() === "") {
    body = <EmptyState compact title="No tags yet" detail="Type a name above to make one." />;
  } else {
    const needle = query.trim().toLowerCase();
    const shown = office.labels.filter((label) => label.name.toLowerCase().includes(needle));
    const groups = groupLabels(shown);
    const fresh = newTagName(query, office.labels);
    body = (
      <div className="flex flex-col gap-3">
        {groups.map((group) => {
          const loose = group.name === null;
          const headingId = `label-group-${loose ? "loose" : group.name!.toLowerCase().replace(/[^a-z0-9]+/g, "-")}`;
          return (
            <div key={group.name ?? ""} className="flex flex-col gap-1.5">
              <p id={headingId} className="flex items-baseline gap-2 text-xs">
                <span className="font-semibold text-ink">{loose ? "Odds & ends" : group.name}</span>
                <span className="text-muted-foreground">{loose ? "mix & match" : "pick one"}</span>
              </p>
              <div
                role={loose ? "group" : "radiogroup"}
                aria-labelledby={headingId}
                data-label-choices
                className="flex flex-wrap gap-1.5"
              >
                {group.labels.map((label) => {
                  const has = caseLabelIds.has(label.id);
                  return (
                    <button
                      key={label.id}
                      type="button"
                      role={loose ? "checkbox" : "radio"}
                      aria-checked={has}
                      data-label-option={label.name}
                      onClick={() => onToggle(label)}
                      className={cx(
                        "inline-flex items-center gap-1 rounded-full p-0.5 transition-shadow",
                        has ? "ring-2 ring-primary" : "hover:ring-1 hover:ring-primary/40",
                      )}
                    >
                      <LabelChip
                        label={{
                          name: label.name,
                          group: null,
                          tag: label.tag,
                          color: label.color,
                        }}
                      />
                      {has ? <Check aria-hidden className="mr-1 size-3.5 text-primary" /> : null}
                    </button>
                  );
                })}
              </div>
            </div>
          );
        })}
        {shown.length === 0 && fresh === null ? (
          <p className="px-1 text-sm text-secondary-text">No tags match.</p>
        ) : null}
        {fresh !== null ? (
          <button
            type="button"
            data-make-tag={fresh}
            onClick={() => onCreate(fresh)}
            className="flex items-center gap-2 self-start rounded-lg border border-dashed border-primary/60 px-2.5 py-1.5 text-sm font-medium text-accent-foreground hover:bg-accent"
          >
            <Plus aria-hidden className="size-4" />
            Make a new tag
            <LabelChip label={{ name: fresh, color: NEW_TAG_COLOUR }} />
          </button>
        ) : null}
      </div>
    );
  }

  return (
    <div
      data-label-picker
      onKeyDown={onKey}
      className="absolute top-full left-0 z-30 mt-2 flex w-[22rem] max-w-[calc(100vw-2rem)] animate-pop-in-fast flex-col gap-3 rounded-card border border-line bg-white p-3 shadow-lg motion-reduce:animate-none"
    >
      <div className="relative">
        <Search
          aria-hidden
          className="pointer-events-none absolute top-1/2 left-2.5 size-4 -translate-y-1/2 text-muted-foreground"
        />
        <input
          ref={input}
          type="search"
          value={query}
          onChange={(event) => onQuery(event.currentTarget.value)}
          placeholder="Find or make a tag (group/tag)"
          aria-label="Find or create a label"
          className="h-9 w-full rounded-lg border border-input bg-white pr-2 pl-8 text-sm text-ink placeholder:text-muted-foreground/70"
        />
      </div>
      <div className="max-h-80 overflow-y-auto">{body}</div>
      {message ? (
        <p role="alert" className="text-xs font-medium text-destructive">
          {message}
        </p>
      ) : null}
    </div>
  );
}
