// A modal dialog over a dimmed backdrop: it keeps the focus inside while open (Tab and
// Shift+Tab cycle through its controls, the page behind is inert), closes on Escape, on a
// click on the backdrop and through its own buttons, and gives the focus back on closing.
import { useEffect, useRef, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusableIn(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => !el.closest("[inert]"),
  );
}

export interface ModalProps {
  labelledBy: string;
  onClose: () => void;
  /** The control that takes the focus when the dialog opens; else the first one. */
  initialFocus?: RefObject<HTMLElement | null>;
  /** Where the focus goes on closing when the control that opened the dialog is gone. */
  fallbackFocus?: () => HTMLElement | null;
  children: ReactNode;
}

export function Modal({ labelledBy, onClose, initialFocus, fallbackFocus, children }: ModalProps) {
  const panel = useRef<HTMLDivElement>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;
  const fallbackRef = useRef(fallbackFocus);
  fallbackRef.current = fallbackFocus;

  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const host = panel.current?.closest<HTMLElement>("[data-modal-root]") ?? null;
    // Everything beside the dialog becomes inert while it is open.
    const made: HTMLElement[] = [];
    for (const sibling of Array.from(document.body.children)) {
      if (sibling === host || !(sibling instanceof HTMLElement) || sibling.hasAttribute("inert"))
        continue;
      sibling.setAttribute("inert", "");
      made.push(sibling);
    }
    const first = initialFocus?.current ?? (panel.current ? focusableIn(panel.current)[0] : null);
    (first ?? panel.current)?.focus();
    return () => {
      for (const el of made) el.removeAttribute("inert");
      // After the page has settled (a reload may have replaced the opener).
      const target = opener && opener.isConnected ? opener : (fallbackRef.current?.() ?? null);
      target?.focus();
    };
    // Runs once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onKeyDown = (event: React.KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.stopPropagation();
      onCloseRef.current();
      return;
    }
    if (event.key !== "Tab" || !panel.current) return;
    const items = focusableIn(panel.current);
    if (items.length === 0) {
      event.preventDefault();
      return;
    }
    const first = items[0]!;
    const last = items[items.length - 1]!;
    const active = document.activeElement;
    if (event.shiftKey && (active === first || !panel.current.contains(active))) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (active === last || !panel.current.contains(active))) {
      event.preventDefault();
      first.focus();
    }
  };

  return createPortal(
    <div
      data-modal-root
      className="fixed inset-0 z-50 flex items-start justify-center overflow-y-auto p-4 sm:items-center"
    >
      <div
        aria-hidden
        data-testid="modal-backdrop"
        className="fixed inset-0 bg-ink/40 backdrop-blur-[1px]"
        onMouseDown={() => onCloseRef.current()}
      />
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        tabIndex={-1}
        onKeyDown={onKeyDown}
        className="relative w-full max-w-lg animate-pop-in-fast rounded-card border border-line bg-white p-6 shadow-xl outline-none"
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}
