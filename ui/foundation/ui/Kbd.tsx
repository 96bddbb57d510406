import type { ReactNode } from "react";
import { cx } from "./cx";

/** A key cap, as shown on the shortcut sheet and beside menu items. */
export function Kbd({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <kbd
      className={cx(
        "inline-flex h-5 min-w-5 items-center justify-center rounded-md border border-line bg-white px-1.5 font-sans text-[11px] font-medium text-secondary-text shadow-[0_1px_0_#E9E1D4]",
        className,
      )}
    >
      {children}
    </kbd>
  );
}
