import { statusLabel, statusTone } from "../../foundation/vocabulary/status";
import { cx } from "../../foundation/ui/cx";

/** A status in its catalogue label and colour. */
export function StatusChip({ status, className }: { status: unknown; className?: string }) {
  return (
    <span
      className={cx(
        "inline-flex shrink-0 items-center rounded-full px-2 py-0.5 text-xs font-medium whitespace-nowrap",
        statusTone(status),
        className,
      )}
    >
      {statusLabel(status)}
    </span>
  );
}
