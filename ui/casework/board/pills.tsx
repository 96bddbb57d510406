import { cx } from "../../foundation/ui/cx";
import { normalizeStatus, statusLabel } from "../../foundation/vocabulary/status";

// Pill colours of the board and the peek: a background, a text and a dot shade of a family.
// Written out in full so the style sheet generator sees every class.
const families = {
  stone: { pill: "bg-stone-100 text-stone-700", dot: "bg-stone-400" },
  violet: { pill: "bg-violet-100 text-violet-800", dot: "bg-violet-500" },
  amber: { pill: "bg-amber-100 text-amber-800", dot: "bg-amber-500" },
  orange: { pill: "bg-orange-100 text-orange-800", dot: "bg-orange-500" },
  sky: { pill: "bg-sky-100 text-sky-800", dot: "bg-sky-500" },
  red: { pill: "bg-red-100 text-red-800", dot: "bg-red-500" },
  green: { pill: "bg-green-100 text-green-800", dot: "bg-green-600" },
} as const;

type Family = keyof typeof families;

const statusFamilies: Readonly<Record<string, Family>> = {
  need_more_info: "stone",
  call: "violet",
  review: "violet",
  waiting_on_client: "amber",
  waiting_on_constituent: "amber",
  waiting_on_department: "orange",
  waiting_on_external: "orange",
  submit_to_department: "sky",
  send_update: "sky",
  hold: "red",
  closed: "green",
};

/** Looked up as sent, then by the catalogue status, then as "need_more_info". */
export function boardStatusFamily(status: string): Family {
  return statusFamilies[status] ?? statusFamilies[normalizeStatus(status)] ?? "stone";
}

export function StatusPill({ status, className }: { status: string; className?: string }) {
  const family = families[boardStatusFamily(status)];
  return (
    <span
      className={cx(
        "inline-flex items-center gap-1.5 rounded-full px-2 py-0.5 text-xs font-medium whitespace-nowrap",
        family.pill,
        className,
      )}
    >
      <span aria-hidden className={cx("size-1.5 rounded-full", family.dot)} />
      {statusLabel(status)}
    </span>
  );
}

export function priorityPillLabel(priority: string): string {
  return priority === "" ? "Normal" : priority.charAt(0).toUpperCase() + priority.slice(1);
}

export function PriorityPill({ priority }: { priority: string }) {
  const family =
    priority === "urgent" ? families.red : priority === "high" ? families.amber : families.stone;
  return (
    <span className={cx("rounded-full px-2 py-0.5 text-[11px] font-medium", family.pill)}>
      {priorityPillLabel(priority)}
    </span>
  );
}
