// What the activity timeline shows: its entries, the kinds with their chips, the sentence of
// each entry and the grouping by local calendar day.
import { statusLabel } from "../../foundation/vocabulary/status";

export type TimelineKind = "call" | "email" | "note" | "status" | "document" | "opened";

export interface TimelineEntry {
  kind: TimelineKind;
  /** Unique within the list. */
  id: string;
  /** ISO date-time of the event; a value that does not parse goes under "Undated". */
  at: string;
  /** Who did it (for "opened": the assignee). */
  author?: string | null;
  /** Calls and emails: the person called or written to. */
  counterpart?: string | null;
  /** Calls, emails and notes: the text. */
  body?: string | null;
  /** Status changes: the values before and after. */
  from?: string | null;
  to?: string | null;
  /** Documents: the file's name. */
  filename?: string | null;
  /** The case the entry belongs to (on the constituent profile). */
  caseTitle?: string | null;
  /** True while the entry is being saved. */
  pending?: boolean;
}

/** The kinds in the order of the filter chips, with their chip labels. */
export const timelineKinds: readonly { kind: TimelineKind; chip: string }[] = [
  { kind: "call", chip: "Calls" },
  { kind: "email", chip: "Emails" },
  { kind: "note", chip: "Notes" },
  { kind: "status", chip: "Status" },
  { kind: "document", chip: "Files" },
  { kind: "opened", chip: "Cases opened" },
];

export type TimelineFilter = TimelineKind | "all";

const present = (value: string | null | undefined): string | null => {
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  return trimmed ? trimmed : null;
};

/** The sentence of an entry, as the name that leads it (if any) and the words that follow. */
export interface Sentence {
  actor: string | null;
  rest: string;
}

export function timelineSentence(entry: TimelineEntry): Sentence {
  const author = present(entry.author);
  const counterpart = present(entry.counterpart);
  const actor = author ?? "Someone";
  switch (entry.kind) {
    case "call":
      return { actor, rest: counterpart ? ` logged a call with ${counterpart}` : " logged a call" };
    case "email":
      return { actor, rest: counterpart ? ` emailed ${counterpart}` : " sent an email" };
    case "note":
      return { actor, rest: " added an internal note" };
    case "status": {
      const to = present(entry.to);
      return { actor, rest: ` moved this to ${to ? statusLabel(to) : "a new status"}` };
    }
    case "document":
      return { actor, rest: " attached a file" };
    case "opened":
      return { actor: null, rest: author ? `Case opened · assigned to ${author}` : "Case opened" };
    default:
      return { actor, rest: "" };
  }
}

/** The whole sentence as plain text. */
export function sentenceText(entry: TimelineEntry): string {
  const { actor, rest } = timelineSentence(entry);
  return `${actor ?? ""}${rest}`;
}

/** Entries per chip: the total under "all", then each kind. */
export function countKinds(entries: readonly TimelineEntry[]): Record<TimelineFilter, number> {
  const counts: Record<TimelineFilter, number> = {
    all: entries.length,
    call: 0,
    email: 0,
    note: 0,
    status: 0,
    document: 0,
    opened: 0,
  };
  for (const entry of entries) if (entry.kind in counts) counts[entry.kind] += 1;
  return counts;
}

export interface TimelineGroup {
  /** The local day ("2026-01-05") or "undated". */
  key: string;
  heading: string;
  entries: TimelineEntry[];
}

const parseTime = (value: unknown): number | null => {
  if (typeof value !== "string" || value.trim() === "") return null;
  const time = Date.parse(value);
  return Number.isFinite(time) ? time : null;
};

const dayKey = (date: Date) => `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;

let dateWithYear: Intl.DateTimeFormat | null = null;
let dateWithoutYear: Intl.DateTimeFormat | null = null;
let timeOfDay: Intl.DateTimeFormat | null = null;

/** A day's heading: "Today", "Yesterday", or the date with the year only when not this year. */
export function dayHeading(date: Date, now: Date = new Date()): string {
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (dayKey(date) === dayKey(today)) return "Today";
  if (dayKey(date) === dayKey(yesterday)) return "Yesterday";
  if (date.getFullYear() === now.getFullYear()) {
    dateWithoutYear ??= new Intl.DateTimeFormat(undefined, {
      weekday: "short",
      month: "short",
      day: "numeric",
    });
    return dateWithoutYear.format(date);
  }
  dateWithYear ??= new Intl.DateTimeFormat(undefined, {
    weekday: "short",
    month: "short",
    day: "numeric",
    year: "numeric",
  });
  return dateWithYear.format(date);
}

/** The time of day of an entry (numeric hour, two-digit minute); empty when it does not parse. */
export function timeOfDayText(at: string): string {
  const time = parseTime(at);
  if (time === null) return "";
  timeOfDay ??= new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" });
  return timeOfDay.format(new Date(time));
}

/**
 * Sorts the entries oldest first (a stable sort; undated ones last) and groups consecutive
 * entries of the same local calendar day under their heading.
 */
export function groupTimeline(
  entries: readonly TimelineEntry[],
  now: Date = new Date(),
): TimelineGroup[] {
  const dated: { entry: TimelineEntry; time: number; index: number }[] = [];
  const undated: TimelineEntry[] = [];
  entries.forEach((entry, index) => {
    const time = parseTime(entry.at);
    if (time === null) undated.push(entry);
    else dated.push({ entry, time, index });
  });
  dated.sort((a, b) => a.time - b.time || a.index - b.index);

  const groups: TimelineGroup[] = [];
  let current: TimelineGroup | null = null;
  for (const { entry, time } of dated) {
    const date = new Date(time);
    const key = dayKey(date);
    if (!current || current.key !== key) {
      current = { key, heading: dayHeading(date, now), entries: [] };
      groups.push(current);
    }
    current.entries.push(entry);
  }
  if (undated.length > 0) groups.push({ key: "undated", heading: "Undated", entries: undated });
  return groups;
}
