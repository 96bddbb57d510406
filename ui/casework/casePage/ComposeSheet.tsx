// The compose sheet: a non-modal dialog over the case panel for a reply, an internal note or a
// logged call. Closed, it stays in the page but is hidden from assistive technology and cannot
// take focus; it never blocks the page's keys.
import { useRef, type KeyboardEvent, type ReactNode } from "react";
import { Loader2, Mail, NotebookPen, Paperclip, Phone, X } from "lucide-react";
import { onlineStatus } from "../../foundation/data/online";
import { cx } from "../../foundation/ui/cx";
import { Kbd } from "../../foundation/ui/Kbd";
import { hasModifier, modifierLabel } from "../../foundation/ui/keyboard";
import { primaryButton } from "../../foundation/ui/controls";
import { composerModes, modeInfo, type ComposerMode } from "./compose";

export const modeIcons = { reply: Mail, note: NotebookPen, log_call: Phone } as const;

export interface ComposeSheetProps {
  open: boolean;
  composer: ComposerMode;
  onComposer: (mode: ComposerMode) => void;
  onClose: () => void;
  /** The case title. */
  title: string;
  sending: boolean;
  canSend: boolean;
  onSend: () => void;
  onAttach: () => void;
  error: string | null;
  /** The "Then set status" select. */
  statusControl: ReactNode;
  children: ReactNode;
}

export function ComposeSheet({
  open,
  composer,
  onComposer,
  onClose,
  title,
  sending,
  canSend,
  onSend,
  onAttach,
  error,
  statusControl,
  children,
}: ComposeSheetProps) {
  const online = onlineStatus();
  const tabs = useRef<Array<HTMLButtonElement | null>>([]);
  const info = modeInfo(composer);

  function onKeyDown(event: KeyboardEvent<HTMLElement>) {
    if (event.defaultPrevented) return;
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onClose();
    } else if (event.key === "Enter" && hasModifier(event)) {
      event.preventDefault();
      event.stopPropagation();
      onSend();
    }
  }

  function onTabKey(event: KeyboardEvent<HTMLButtonElement>, index: number) {
    const last = composerModes.length - 1;
    let next: number | null = null;
    if (event.key === "ArrowRight") next = index === last ? 0 : index + 1;
    else if (event.key === "ArrowLeft") next = index === 0 ? last : index - 1;
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = last;
    if (next === null) return;
    event.preventDefault();
    onComposer(composerModes[next]!.mode);
    tabs.current[next]?.focus();
  }

  return (
    <section
      role="dialog"
      aria-label={info.label}
      aria-hidden={open ? undefined : true}
      inert={!open}
      data-compose-sheet="true"
      data-open={open ? "true" : "false"}
      onKeyDown={onKeyDown}
      className={cx(
        "fixed right-0 bottom-0 left-64 z-40 flex justify-center px-6 transition-[translate,opacity,visibility] duration-300 ease-[cubic-bezier(0.22,1.2,0.36,1)] motion-reduce:transition-none",
        open ? "visible translate-y-0 opacity-100" : "invisible translate-y-full opacity-0",
      )}
    >
      <div className="flex max-h-[88vh] w-full max-w-4xl flex-col overflow-hidden rounded-t-2xl border border-b-0 border-line bg-white shadow-[0_-2px_0_0_rgb(28_25_23/0.05),0_-5px_0_0_rgb(28_25_23/0.035),0_-9px_0_0_rgb(28_25_23/0.02)]">
        <header className="flex items-center gap-3 border-b border-line px-4 py-2.5">
          <div role="tablist" aria-label="Compose" className="flex shrink-0 gap-1">
            {composerModes.map(({ mode, label }, index) => {
              const Icon = modeIcons[mode];
              const selected = mode === composer;
              return (
                <button
                  key={mode}
                  ref={(element) => {
                    tabs.current[index] = element;
                  }}
                  type="button"
                  role="tab"
                  id={`compose-tab-${mode}`}
                  aria-selected={selected}
                  aria-controls="compose-panel"
                  tabIndex={selected ? 0 : -1}
                  onClick={() => onComposer(mode)}
                  onKeyDown={(event) => onTabKey(event, index)}
                  className={cx(
                    "inline-flex items-center gap-1.5 rounded-full px-3 py-1 text-sm font-medium transition-colors",
                    selected
                      ? "bg-accent text-accent-foreground"
                      : "text-secondary-text hover:bg-muted hover:text-ink",
                  )}
                >
                  <Icon aria-hidden className="size-4" />
                  {label}
                </button>
              );
            })}
          </div>
          <p className="min-w-0 flex-1 truncate text-sm text-secondary-text" title={title}>
            {title}
          </p>
          <span aria-hidden className="shrink-0">
            <Kbd>Esc</Kbd>
          </span>
          <button
            type="button"
            aria-label="Close and keep the draft"
            title="Close and keep the draft"
            onClick={onClose}
            className="inline-flex shrink-0 items-center rounded-md p-1 text-secondary-text hover:bg-muted hover:text-ink"
          >
            <X aria-hidden className="size-4" />
          </button>
        </header>
        <div
          role="tabpanel"
          id="compose-panel"
          aria-labelledby={`compose-tab-${composer}`}
          className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto px-4 py-3"
        >
          {children}
        </div>
        <footer className="flex flex-wrap items-center gap-3 border-t border-line bg-paper/60 px-4 py-2.5">
          <button
            type="button"
            onClick={onAttach}
            className="inline-flex h-8 items-center gap-1.5 rounded-md border border-slate-300 bg-white px-3 text-xs font-medium text-slate-700 hover:bg-slate-100"
          >
            <Paperclip aria-hidden className="size-3.5" />
            Attach file
          </button>
          {statusControl}
          {composer === "reply" ? (
            <p className="text-xs text-secondary-text">
              Email delivery ships with Microsoft 365. Replies are logged, not sent.
            </p>
          ) : null}
          <div className="ml-auto flex items-center gap-3">
            {error !== null || !online ? (
              <p role="alert" className="text-sm font-medium text-destructive">
                {online ? error : "You're offline"}
              </p>
            ) : null}
            <button
              type="button"
              disabled={!canSend}
              onClick={onSend}
              className={primaryButton}
              data-send-button
            >
              {sending ? <Loader2 aria-hidden className="size-4 animate-spin" /> : null}
              {sending ? "Saving…" : info.send}
              <span aria-hidden className="inline-flex items-center gap-0.5">
                <Kbd className="border-white/30 bg-white/15 text-white shadow-none">
                  {modifierLabel()}
                </Kbd>
                <Kbd className="border-white/30 bg-white/15 text-white shadow-none">↵</Kbd>
              </span>
            </button>
          </div>
        </footer>
      </div>
    </section>
  );
}
