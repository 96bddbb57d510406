// The frame of the palette and the shortcut sheet: a dimmed backdrop and a modal dialog marked
// as a command surface. It keeps Tab inside, closes on Escape and on a press on the backdrop,
// and gives the focus back to where it was when it closes.
import { useEffect, useRef, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";
import { commandSurfaceProps } from "../../foundation/commands/dialogs";
import { cx } from "../../foundation/ui/cx";

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusables(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE));
}

export interface OverlayProps {
  label: string;
  onClose: () => void;
  /** Focused on opening; the dialog itself when not given. */
  initialFocus?: RefObject<HTMLElement | null>;
  /** Keys of the dialog's own, seen before Tab and Escape are handled. */
  onKeyDown?: (event: KeyboardEvent<HTMLDivElement>) => void;
  /** Distance of the panel from the top of the window, and its width. */
  panelClassName: string;
  /** The panel itself is a Tab stop: a panel with nothing focusable in it that may scroll. */
  focusablePanel?: boolean;
  children: ReactNode;
}

export function Overlay({
  label,
  onClose,
  initialFocus,
  onKeyDown,
  panelClassName,
  focusablePanel = false,
  children,
}: OverlayProps) {
  const panel = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    (initialFocus?.current ?? panel.current)?.focus();
    const onFocusIn = (event: FocusEvent) => {
      const container = panel.current;
      if (container && event.target instanceof Node && !container.contains(event.target)) {
        (initialFocus?.current ?? container).focus();
      }
    };
    document.addEventListener("focusin", onFocusIn);
    return () => {
      document.removeEventListener("focusin", onFocusIn);
      if (before && before !== document.body && before.isConnected) before.focus();
    };
    // Once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const keys = (event: KeyboardEvent<HTMLDivElement>) => {
    onKeyDown?.(event);
    if (event.defaultPrevented) return;
    if (event.key === "Escape") {
      event.preventDefault();
      close.current();
      return;
    }
    if (event.key !== "Tab" || !panel.current) return;
    const list = focusables(panel.current);
    if (list.length === 0) {
      event.preventDefault();
      return;
    }
    const first = list[0]!;
    const last = list[list.length - 1]!;
    const active = document.activeElement;
    if (event.shiftKey && (active === first || active === panel.current)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && active === last) {
      event.preventDefault();
      first.focus();
    }
  };

  return createPortal(
    <div className="fixed inset-0 z-[60]">
      <div
        aria-hidden
        data-overlay-backdrop
        className="absolute inset-0 bg-black/40"
        onMouseDown={(event) => {
          event.preventDefault();
          close.current();
        }}
      />
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={focusablePanel ? 0 : -1}
        {...commandSurfaceProps}
        onKeyDown={keys}
        className={cx(
          "absolute inset-x-0 mx-auto flex animate-pop-in-fast flex-col overflow-hidden rounded-card border border-line bg-white shadow-2xl",
          // A panel that is a Tab stop shows its focus; one that only holds it does not.
          focusablePanel ? "focus-visible:outline-offset-2" : "outline-none",
          panelClassName,
        )}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}
