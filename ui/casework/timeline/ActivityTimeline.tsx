import { memo, useMemo, useState, type ComponentType } from "react";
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
import { useProgressiveCount } from "../shared/progressive";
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

const ENTRIES_FIRST = 40;
const ENTRIES_STEP = 480;

/**
 * The first `limit` entries of the day groups. Groups drawn whole keep their identity, so the
 * days already on screen are not drawn again as the rest joins.
 */
function firstEntries(groups: readonly TimelineGroup[], limit: number): TimelineGroup[] {
  const out: TimelineGroup[] = [];
  let left = limit;
  for (const group of groups) {
    if (left <= 0) break;
    if (group.entries.length <= left) {
      out.push(group);
    } else {
      out.push({ ...group, entries: group.entries.slice(0, left) });
    }
    left -= group.entries.length;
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
  // A long history is drawn a screenful first, the rest over the next frames.
  const limit = useProgressiveCount(entries.length, ENTRIES_FIRST, ENTRIES_STEP);
  const drawn = useMemo(() => firstEntries(groups, limit), [groups, limit]);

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

  // A chosen kind that no longer has entries falls back to all of them.
  const filter: TimelineFilter = showFilters && counts[chosen] > 0 ? chosen : "all";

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
      <div className="flex flex-col gap-2">
        {drawn.map((group) => (
          <DayGroup key={group.key} group={group} filter={filter} />
        ))}
      </div>
    </div>
  );
}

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

/**
 * One local day. Every entry stays mounted whatever the chip: a chip only hides what it does
 * not show, so switching chips on a long history re-renders just the rows that change.
 */
const DayGroup = memo(function DayGroup({
  group,
  filter,
}: {
  group: TimelineGroup;
  filter: TimelineFilter;
}) {
  const shown = filter === "all" || group.entries.some((entry) => entry.kind === filter);
  const headingId = `timeline-day-${group.key}`;
  return (
    // A day out of view is not laid out or painted until it comes near (it keeps its last
    // size meanwhile): a history of a thousand entries costs what a screenful costs. The
    // heading is opaque rather than a blur of what passes under it, so a long history is not
    // hundreds of separately composited layers.
    <section
      aria-labelledby={headingId}
      hidden={!shown}
      data-day={group.key}
      className="[contain-intrinsic-size:auto_160px] [content-visibility:auto]"
    >
      <h3
        id={headingId}
        className="sticky top-16 z-10 -mx-1 mb-1 bg-paper px-1 py-1 font-sans text-xs font-semibold tracking-wide text-secondary-text uppercase"
      >
        {group.heading}
      </h3>
      <ol className="flex flex-col gap-3">
        {group.entries.map((entry) => (
          <TimelineRow
            key={entry.id}
            entry={entry}
            shown={filter === "all" || entry.kind === filter}
          />
        ))}
      </ol>
    </section>
  );
});

const TimelineRow = memo(function TimelineRow({
  entry,
  shown,
}: {
  entry: TimelineEntry;
  shown: boolean;
}) {
  const look = kindLook[entry.kind] ?? kindLook.note;
  const Icon = look.icon;
  const { actor, rest } = timelineSentence(entry);
  const caseTitle =
    typeof entry.caseTitle === "string" && entry.caseTitle.trim() ? entry.caseTitle.trim() : null;
  return (
    <li
      hidden={!shown}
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
