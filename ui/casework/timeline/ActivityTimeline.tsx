import { memo, useMemo, useRef, useState, type ComponentType } from "react";
import { useWindowVirtualizer } from "@tanstack/react-virtual";
import {
  ArrowRight,
  FileText,
  FolderOpen,
  Footprints,
  Mail,
  NotebookPen,
  Paperclip,
  Phone,
} from "lucide-react";
import { cx } from "../../foundation/ui/cx";
import { statusLabel } from "../../foundation/vocabulary/status";
import { measureOr, useListTop } from "../shared/windowed";
import {
  countKinds,
  groupTimeline,
  timelineKinds,
  timelineSentence,
  timeOfDayText,
  type TimelineEntry,
  type TimelineFilter,
  type TimelineGroup,
  type TimelineKind,
} from "./entries";

export interface ActivityTimelineProps {
  entries: readonly TimelineEntry[];
  emptyTitle?: string;
  emptyDetail?: string;
  showFilters?: boolean;
  className?: string;
}

type IconType = ComponentType<{ className?: string; "aria-hidden"?: boolean }>;

// Written out in full so the style sheet generator sees every class.
const kindLook: Record<TimelineKind, { icon: IconType; circle: string }> = {
  call: { icon: Phone, circle: "bg-violet-100 text-violet-700 ring-violet-200" },
  email: { icon: Mail, circle: "bg-blue-100 text-blue-700 ring-blue-200" },
  note: { icon: NotebookPen, circle: "bg-amber-100 text-amber-700 ring-amber-200" },
  status: { icon: ArrowRight, circle: "bg-orange-100 text-[#c2410c] ring-orange-200" },
  document: { icon: Paperclip, circle: "bg-green-100 text-green-700 ring-green-200" },
  opened: { icon: FolderOpen, circle: "bg-primary text-white ring-primary" },
};

// A day's estimated height until it is measured, and how many days beyond each edge of the
// window stay drawn.
const DAY_ESTIMATE = 160;
const DAYS_BEYOND_VIEW = 6;
// The space between two days.
const DAY_GAP = 8;

/** The day groups as a chip shows them: days without an entry of the chosen kind are left out. */
function filteredGroups(groups: readonly TimelineGroup[], filter: TimelineFilter): TimelineGroup[] {
  if (filter === "all") return groups as TimelineGroup[];
  const out: TimelineGroup[] = [];
  for (const group of groups) {
    const entries = group.entries.filter((entry) => entry.kind === filter);
    if (entries.length === group.entries.length) out.push(group);
    else if (entries.length > 0) out.push({ ...group, entries });
  }
  return out;
}

/**
 * The history of a case (or of a constituent's cases): filter chips with counts, the entries
 * oldest first under a sticky heading per local day, each with its sentence, time and body.
 */
export function ActivityTimeline({
  entries,
  emptyTitle = "No activity yet",
  emptyDetail = "Calls, emails, notes, and status changes will show up here.",
  showFilters = true,
  className,
}: ActivityTimelineProps) {
  const [chosen, setChosen] = useState<TimelineFilter>("all");
  const counts = useMemo(() => countKinds(entries), [entries]);
  const groups = useMemo(() => groupTimeline(entries), [entries]);
  // A chosen kind that no longer has entries falls back to all of them.
  const filter: TimelineFilter = showFilters && counts[chosen] > 0 ? chosen : "all";
  const shown = useMemo(() => filteredGroups(groups, filter), [groups, filter]);

  if (entries.length === 0) {
    return (
      <div
        data-state="empty"
        className={cx(
          "flex flex-col items-center justify-center gap-2 px-6 py-12 text-center",
          className,
        )}
      >
        <span className="mb-1 flex size-11 items-center justify-center rounded-full bg-muted text-secondary-text">
          <Footprints aria-hidden className="size-5" />
        </span>
        <p className="font-serif text-lg text-ink">{emptyTitle}</p>
        <p className="max-w-[280px] text-sm text-secondary-text">{emptyDetail}</p>
      </div>
    );
  }

  return (
    <div className={cx("flex flex-col gap-3", className)} data-filter={filter}>
      {showFilters ? (
        <div role="group" aria-label="Show activity" className="flex flex-wrap gap-1.5">
          <FilterChip
            label="All"
            count={counts.all}
            chosen={filter === "all"}
            onChoose={() => setChosen("all")}
          />
          {timelineKinds
            .filter(({ kind }) => counts[kind] > 0)
            .map(({ kind, chip }) => (
              <FilterChip
                key={kind}
                label={chip}
                count={counts[kind]}
                chosen={filter === kind}
                onChoose={() => setChosen(kind)}
              />
            ))}
        </div>
      ) : null}
      <DayList groups={shown} />
    </div>
  );
}

/**
 * The days, oldest first. Only those in and near the window are in the document (a case's
 * history can hold thousands of entries): opening a long history or switching a chip costs what
 * a screenful costs, and so does every layout the page does meanwhile (typing in the compose
 * sheet included). A day is drawn whole, so its heading stays at the top while it scrolls by.
 */
const DayList = memo(function DayList({ groups }: { groups: readonly TimelineGroup[] }) {
  const listRef = useRef<HTMLDivElement>(null);
  const listTop = useListTop(listRef);
  const virtualizer = useWindowVirtualizer({
    count: groups.length,
    estimateSize: () => DAY_ESTIMATE,
    overscan: DAYS_BEYOND_VIEW,
    scrollMargin: listTop,
    gap: DAY_GAP,
    getItemKey: (index) => groups[index]?.key ?? index,
    measureElement: measureOr(DAY_ESTIMATE),
  });
  return (
    <div ref={listRef} className="relative" style={{ height: virtualizer.getTotalSize() }}>
      {virtualizer.getVirtualItems().map((slot) => (
        <DayGroup
          key={slot.key}
          group={groups[slot.index]!}
          index={slot.index}
          top={slot.start - listTop}
          measure={virtualizer.measureElement}
        />
      ))}
    </div>
  );
});

function FilterChip({
  label,
  count,
  chosen,
  onChoose,
}: {
  label: string;
  count: number;
  chosen: boolean;
  onChoose: () => void;
}) {
  return (
    <button
      type="button"
      aria-pressed={chosen}
      onClick={onChoose}
      className={cx(
        "inline-flex items-center gap-1.5 rounded-full border px-3 py-1 text-xs font-medium transition-colors",
        chosen
          ? "border-primary bg-primary text-primary-foreground"
          : "border-line bg-white text-secondary-text hover:bg-accent hover:text-accent-foreground",
      )}
    >
      {label}
      <span className={cx("tabular-nums", chosen ? "text-white/85" : "text-muted-foreground")}>
        {count}
      </span>
    </button>
  );
}

/** One local day, placed at its offset in the list and measured there. */
const DayGroup = memo(function DayGroup({
  group,
  index,
  top,
  measure,
}: {
  group: TimelineGroup;
  index: number;
  top: number;
  measure: (element: Element | null) => void;
}) {
  const headingId = `timeline-day-${group.key}`;
  return (
    // The heading is opaque rather than a blur of what passes under it, so that it is not a
    // layer of its own to composite.
    <section
      ref={measure}
      aria-labelledby={headingId}
      data-index={index}
      data-day={group.key}
      className="absolute top-0 left-0 w-full"
      style={{ transform: `translateY(${top}px)` }}
    >
      <h3
        id={headingId}
        className="sticky top-16 z-10 -mx-1 mb-1 bg-paper px-1 py-1 font-sans text-xs font-semibold tracking-wide text-secondary-text uppercase"
      >
        {group.heading}
      </h3>
      <ol className="flex flex-col gap-3">
        {group.entries.map((entry) => (
          <TimelineRow key={entry.id} entry={entry} />
        ))}
      </ol>
    </section>
  );
});

const TimelineRow = memo(function TimelineRow({ entry }: { entry: TimelineEntry }) {
  const look = kindLook[entry.kind] ?? kindLook.note;
  const Icon = look.icon;
  const { actor, rest } = timelineSentence(entry);
  const caseTitle =
    typeof entry.caseTitle === "string" && entry.caseTitle.trim() ? entry.caseTitle.trim() : null;
  return (
    <li
      data-kind={entry.kind}
      data-entry-id={entry.id}
      data-pending={entry.pending ? "true" : undefined}
      className={cx("flex gap-3", entry.pending && "opacity-60")}
    >
      <span
        className={cx(
          "mt-0.5 flex size-8 shrink-0 items-center justify-center rounded-full ring-1",
          look.circle,
        )}
      >
        <Icon aria-hidden className="size-4" />
      </span>
      <div className="flex min-w-0 flex-1 flex-col gap-1.5">
        <p className="text-sm text-ink">
          {actor ? <span className="font-semibold">{actor}</span> : null}
          <span className={actor ? undefined : "font-semibold"}>{rest}</span>
          <span className="ml-2 text-xs text-muted-foreground">
            {entry.pending ? "Saving…" : timeOfDayText(entry.at)}
            {caseTitle && entry.kind !== "opened" ? ` · ${caseTitle}` : null}
          </span>
        </p>
        <EntryDetail entry={entry} caseTitle={caseTitle} />
      </div>
    </li>
  );
});

function EntryDetail({ entry, caseTitle }: { entry: TimelineEntry; caseTitle: string | null }) {
  switch (entry.kind) {
    case "status": {
      const from = typeof entry.from === "string" && entry.from.trim() ? entry.from : null;
      if (!from) return null;
      const to = typeof entry.to === "string" && entry.to.trim() ? entry.to : null;
      return (
        <p className="text-xs text-secondary-text">
          {statusLabel(from)} → {to ? statusLabel(to) : "—"}
        </p>
      );
    }
    case "opened":
      return caseTitle ? <p className="text-sm text-secondary-text">{caseTitle}</p> : null;
    case "document":
      return (
        <span className="inline-flex max-w-full items-center gap-1.5 self-start rounded-full border border-green-200 bg-green-50 px-2.5 py-0.5 text-xs text-green-800">
          <FileText aria-hidden className="size-3.5 shrink-0" />
          <span className="truncate">{entry.filename ?? ""}</span>
        </span>
      );
    case "note":
      return (
        <div
          data-look="sticky-note"
          className="max-w-prose -rotate-[0.6deg] rounded-sm bg-[#fff3b0] px-3 py-2 text-sm whitespace-pre-wrap text-ink shadow-[0_1px_2px_rgb(28_25_23/0.12),0_4px_10px_-4px_rgb(28_25_23/0.18)]"
        >
          {entry.body ?? ""}
        </div>
      );
    default:
      return (
        <div className="max-w-prose rounded-card border border-line bg-white px-3 py-2 text-sm whitespace-pre-wrap text-ink">
          {entry.body ?? ""}
        </div>
      );
  }
}
