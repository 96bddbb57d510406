// The assignment popover: "Assign to me", "Unassign" and the office's staff, with a search.
import { useEffect, useRef, type KeyboardEvent } from "react";
import { Check, Search, UserMinus, UserRound } from "lucide-react";
import { cx } from "../../foundation/ui/cx";
import { ErrorState } from "../../foundation/ui/states";
import type { Member } from "./requests";

export type StaffState = "idle" | "loading" | "ready" | "failed";

export interface AssignPopoverProps {
  staff: readonly Member[];
  staffState: StaffState;
  assignFailed: boolean;
  search: string;
  onSearch: (text: string) => void;
  userId: string;
  assigneeId: string | null;
  onChoose: (userId: string | null) => void;
  onClose: () => void;
  onRetry: () => void;
}

/** The initials of a name: the first letters of its first two words, upper-cased. */
export function initials(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .slice(0, 2)
    .map((word) => word.charAt(0))
    .join("")
    .toUpperCase();
}

const rowClass =
  "flex w-full items-center gap-2.5 rounded-lg px-2 py-1.5 text-left text-sm text-ink hover:bg-accent hover:text-accent-foreground focus-visible:bg-accent focus-visible:-outline-offset-2";

export function AssignPopover({
  staff,
  staffState,
  assignFailed,
  search,
  onSearch,
  userId,
  assigneeId,
  onChoose,
  onClose,
  onRetry,
}: AssignPopoverProps) {
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);

  useEffect(() => {
    if (staffState === "ready" || staffState === "loading") input.current?.focus();
  }, [staffState]);

  if (staffState === "failed") {
    return (
      <div
        data-assign-popover
        className="rounded-card border border-line bg-white shadow-sm"
        onKeyDown={(event) => {
          if (event.key === "Escape") {
            event.preventDefault();
            event.stopPropagation();
            onClose();
          }
        }}
      >
        <ErrorState title="Couldn't load staff" onRetry={onRetry} className="py-5" />
      </div>
    );
  }

  const needle = search.trim().toLowerCase();
  const members = staff.filter((member) => member.name.toLowerCase().includes(needle));

  function onKey(event: KeyboardEvent<HTMLDivElement>) {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onClose();
      return;
    }
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    const buttons = Array.from(list.current?.querySelectorAll("button") ?? []);
    if (buttons.length === 0) return;
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    event.preventDefault();
    if (event.key === "ArrowDown")
      buttons[at < 0 ? 0 : Math.min(at + 1, buttons.length - 1)]?.focus();
    else if (at <= 0) input.current?.focus();
    else buttons[at - 1]?.focus();
  }

  return (
    <div
      data-assign-popover
      onKeyDown={onKey}
      className="flex w-full max-w-sm animate-pop-in-fast flex-col gap-1.5 rounded-card border border-line bg-white p-2 shadow-lg motion-reduce:animate-none"
    >
      <div className="relative">
        <Search
          aria-hidden
          className="pointer-events-none absolute top-1/2 left-2.5 size-4 -translate-y-1/2 text-muted-foreground"
        />
        <input
          ref={input}
          type="search"
          value={search}
          onChange={(event) => onSearch(event.currentTarget.value)}
          placeholder="Find someone…"
          aria-label="Find someone…"
          className="h-9 w-full rounded-lg border border-input bg-white pr-2 pl-8 text-sm text-ink placeholder:text-muted-foreground/70"
        />
      </div>
      {staffState === "loading" ? (
        <p role="status" className="px-2 py-1.5 text-sm text-secondary-text">
          Loading…
        </p>
      ) : (
        <ul
          ref={list}
          aria-label="Assign case to"
          className="flex max-h-72 flex-col overflow-y-auto"
        >
          {needle === "" && assigneeId !== userId ? (
            <li>
              <button type="button" className={rowClass} onClick={() => onChoose(userId)}>
                <UserRound aria-hidden className="size-4 text-primary" />
                Assign to me
              </button>
            </li>
          ) : null}
          {needle === "" && assigneeId !== null ? (
            <li>
              <button type="button" className={rowClass} onClick={() => onChoose(null)}>
                <UserMinus aria-hidden className="size-4 text-secondary-text" />
                Unassign
              </button>
            </li>
          ) : null}
          {members.map((member) => {
            const current = member.id === assigneeId;
            return (
              <li key={member.id}>
                <button
                  type="button"
                  data-member-id={member.id}
                  className={rowClass}
                  onClick={() => onChoose(member.id)}
                >
                  <span
                    aria-hidden
                    className="flex size-6 shrink-0 items-center justify-center rounded-full bg-accent text-[10px] font-semibold text-accent-foreground"
                  >
                    {initials(member.name)}
                  </span>
                  <span className="min-w-0 flex-1 truncate">{member.name}</span>
                  {current ? (
                    <Check role="img" aria-label="Assigned" className="size-4 text-primary" />
                  ) : null}
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {assignFailed ? (
        <p role="alert" className={cx("px-2 pb-1 text-xs font-medium text-destructive")}>
          Couldn't assign. Try again.
        </p>
      ) : null}
    </div>
  );
}
