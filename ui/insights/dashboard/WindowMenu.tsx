import { useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
import { Calendar, Check, ChevronDown } from "lucide-react";
import { cx } from "../../foundation/ui/cx";
import { secondaryButton } from "../../foundation/ui/controls";
import { rangeLabel, ranges, type Range } from "./reports";

/** The time window menu: a button with the window's label that opens the three windows. */
export function WindowMenu({
  value,
  onChange,
}: {
  value: Range;
  onChange: (range: Range) => void;
}) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menuId = useId();

  const items = () =>
    Array.from(root.current?.querySelectorAll<HTMLElement>('[role="menuitemradio"]') ?? []);

  useEffect(() => {
    if (!open) return;
    // Focus the current window's item when the menu opens.
    const current = items().find((item) => item.getAttribute("aria-checked") === "true");
    (current ?? items()[0])?.focus();
    const onPointer = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPointer);
    return () => document.removeEventListener("mousedown", onPointer);
  }, [open]);

  const close = () => {
    setOpen(false);
    button.current?.focus();
  };

  const onMenuKey = (event: KeyboardEvent) => {
    const list = items();
    const at = list.indexOf(document.activeElement as HTMLElement);
    const go = (index: number) => list[(index + list.length) % list.length]?.focus();
    if (event.key === "Escape") {
      event.preventDefault();
      close();
    } else if (event.key === "ArrowDown") {
      event.preventDefault();
      go(at + 1);
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      go(at - 1);
    } else if (event.key === "Home") {
      event.preventDefault();
      go(0);
    } else if (event.key === "End") {
      event.preventDefault();
      go(list.length - 1);
    } else if (event.key === "Tab") {
      setOpen(false);
    }
  };

  return (
    <div ref={root} className="relative">
      <button
        ref={button}
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        className={secondaryButton}
        data-window-menu
        onClick={() => setOpen((was) => !was)}
        onKeyDown={(event) => {
          if (event.key === "ArrowDown" && !open) {
            event.preventDefault();
            setOpen(true);
          }
        }}
      >
        <Calendar aria-hidden className="size-4" />
        {rangeLabel(value)}
        <ChevronDown aria-hidden className="size-4" />
      </button>
      {open ? (
        <div
          id={menuId}
          role="menu"
          aria-label="Time window"
          onKeyDown={onMenuKey}
          className="absolute right-0 z-30 mt-1 w-48 rounded-card border border-line bg-white p-1 shadow-lg"
        >
          {ranges.map((range) => {
            const current = range.id === value;
            return (
              <button
                key={range.id}
                type="button"
                role="menuitemradio"
                aria-checked={current}
                tabIndex={-1}
                data-range={range.id}
                className={cx(
                  "flex w-full items-center justify-between rounded-md px-3 py-2 text-left text-sm",
                  "hover:bg-accent hover:text-accent-foreground focus-visible:bg-accent focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40",
                  current && "bg-accent font-medium text-accent-foreground",
                )}
                onClick={() => {
                  onChange(range.id);
                  close();
                }}
              >
                {range.label}
                {current ? <Check aria-hidden className="size-4" /> : null}
              </button>
            );
          })}
        </div>
      ) : null}
    </div>
  );
}
