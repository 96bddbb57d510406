// Dates in the user's medium date style and ages in a compact form.

function toTime(value: unknown): number | null {
  if (value === null || value === undefined || value === "") return null;
  let time: number;
  if (value instanceof Date) time = value.getTime();
  else if (typeof value === "number") time = value;
  else if (typeof value === "string") time = Date.parse(value);
  else return null;
  return Number.isFinite(time) ? time : null;
}

let mediumDate: Intl.DateTimeFormat | null = null;

/** The date in the medium date style of the user's locale (no time); "—" when there is none. */
export function formatDate(value: unknown): string {
  const time = toTime(value);
  if (time === null) return "—";
  mediumDate ??= new Intl.DateTimeFormat(undefined, { dateStyle: "medium" });
  return mediumDate.format(new Date(time));
}

/** Rounds to the nearest whole number, halves up. */
const round = (n: number) => Math.floor(n + 0.5);

/** The age of a time stamp: "now", then m, h, d, w, mo and y; empty text when it does not parse. */
export function relativeTime(value: unknown, now: number = Date.now()): string {
  const time = toTime(value);
  if (time === null) return "";
  const age = now - time;
  if (age < 60_000) return "now";
  const minutes = round(age / 60_000);
  if (minutes < 60) return `${minutes}m`;
  const hours = round(age / 3_600_000);
  if (hours < 24) return `${hours}h`;
  const days = round(age / 86_400_000);
  if (days < 14) return `${days}d`;
  const weeks = round(days / 7);
  if (weeks < 8) return `${weeks}w`;
  const months = round(days / 30);
  if (months < 18) return `${months}mo`;
  return `${round(days / 365)}y`;
}
