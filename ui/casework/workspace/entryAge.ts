// How long ago a note or a call happened, as the peek's "Latest" lines say it.

/** "just now", "5m ago", "3h ago", "yesterday", "4d ago"; empty text for a date that does not parse. */
export function entryAge(value: string, now: number = Date.now()): string {
  const time = Date.parse(value);
  if (!Number.isFinite(time)) return "";
  const elapsed = now - time;
  const minutes = Math.round(elapsed / 60000);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.round(elapsed / 3600000);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.round(elapsed / 86400000);
  return days === 1 ? "yesterday" : `${days}d ago`;
}
