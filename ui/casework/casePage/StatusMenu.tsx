// The "Update status" tile and its menu of the nine statuses.
import { useEffect, useRef, type KeyboardEvent, type RefObject } from "react";
import { Check, CircleDot, Loader2 } from "lucide-react";
import { cx } from "../../foundation/ui/cx";
import { caseStatuses, normalizeStatus, statusLabel } from "../../foundation/vocabulary/status";
import { StatusChip } from "../shared/StatusChip";

export interface StatusMenuProps {
  status: unknown;
  open: boolean;
  /** The status being saved, or null. */
  saving: string | null;
  error: string | null;
  onToggle: () => void;
  onClose: () => void;
  onChoose: (status: string) => void;
  tileRef?: RefObject<HTMLButtonElement | null>;
}

export function StatusMenu({
  status,
  open,
  saving,
  error,
  onToggle,
  onClose,
  onChoose,
  tileRef,
}: StatusMenuProps) {
  const wrapper = useRef<HTMLDivElement>(null);
  const ownTile = useRef<HTMLButtonElement>(null);
  const tile = tileRef ?? ownTile;
  const items = useRef<Array<HTMLButtonElement | null>>([]);
  const current = normalizeStatus(status);

  // Opening puts the focus on the current status.
  useEffect(() => {
    if (!open) return;
    const index = caseStatuses.findIndex((s) => s.value === current);
    items.current[Math.max(0, index)]?.focus();
  }, [open]); // only on opening

  // A mouse press outside the tile and the menu closes it.
  useEffect(() => {
    if (!open) return undefined;
    const onPress = (event: MouseEvent) => {
      if (wrapper.current && !wrapper.current.contains(event.target as Node)) onClose();
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open, onClose]);

  function onMenuKey(event: KeyboardEvent<HTMLDivElement>) {
    const list = items.current.filter((item): item is HTMLButtonElement => item !== null);
    const at = list.indexOf(document.activeElement as HTMLButtonElement);
    let next: number | null = null;
    if (event.key === "ArrowDown") next = at < 0 || at === list.length - 1 ? 0 : at + 1;
    else if (event.key === "ArrowUp") next = at <= 0 ? list.length - 1 : at - 1;
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = list.length - 1;
    else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onClose();
      tile.current?.focus();
      return;
    }
    if (next === null) return;
    event.preventDefault();
    list[next]?.focus();
  }

  return (
    <div
      ref={wrapper}
      className="relative flex min-w-0 flex-1 basis-40"
      onKeyDown={(event) => {
        if (!open || event.key !== "Escape") return;
        event.preventDefault();
        event.stopPropagation();
        onClose();
        tile.current?.focus();
      }}
    >
      <button
        ref={tile}
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? "case-status-menu" : undefined}
        data-status-tile
        onClick={onToggle}
        className={cx(
          "flex w-full min-w-0 items-start gap-2.5 rounded-card border bg-white px-3 py-2.5 text-left transition-colors hover:border-primary/50 hover:bg-accent/40",
          open ? "border-primary/60" : "border-line",
        )}
      >
        <span className="mt-0.5 flex size-7 shrink-0 items-center justify-center rounded-full bg-orange-50 text-orange-700">
          <CircleDot aria-hidden className="size-4" />
        </span>
        <span className="flex min-w-0 flex-col">
          <span className="text-sm font-semibold text-ink">Update status</span>
          <span className="truncate text-xs text-secondary-text">Now {statusLabel(status)}</span>
        </span>
      </button>
      {open ? (
        <div className="absolute top-full left-0 z-30 mt-1.5 flex w-64 animate-pop-in-fast flex-col gap-1 rounded-card border border-line bg-white p-1.5 shadow-lg motion-reduce:animate-none">
          <div
            id="case-status-menu"
            role="menu"
            aria-label="Set case status"
            onKeyDown={onMenuKey}
            className="flex flex-col gap-0.5"
          >
            {caseStatuses.map((each, index) => {
              const chosen = each.value === current;
              const isSaving = saving === each.value;
              return (
                <button
                  key={each.value}
                  ref={(element) => {
                    items.current[index] = element;
                  }}
                  type="button"
                  role="menuitemradio"
                  aria-checked={chosen}
                  aria-disabled={saving !== null || undefined}
                  tabIndex={-1}
                  onClick={() => onChoose(each.value)}
                  className="flex items-center justify-between gap-2 rounded-lg px-2 py-1.5 text-left hover:bg-muted focus-visible:bg-muted aria-disabled:cursor-not-allowed aria-disabled:opacity-70"
                >
                  <StatusChip status={each.value} />
                  {isSaving ? (
                    <Loader2
                      role="img"
                      aria-label="Saving"
                      className="size-4 animate-spin text-primary"
                    />
                  ) : chosen ? (
                    <Check role="img" aria-label="Current status" className="size-4 text-primary" />
                  ) : null}
                </button>
              );
            })}
          </div>
          {error ? (
            <p role="alert" className="px-2 pt-1 pb-0.5 text-xs font-medium text-destructive">
              {error}
            </p>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
