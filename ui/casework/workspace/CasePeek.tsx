import {
  memo,
  useCallback,
  useEffect,
  useId,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type ReactNode,
  type RefObject,
} from "react";
import {
  ArrowUpRight,
  Mail,
  Phone,
  StickyNote,
  UserPlus,
  CircleDot,
  X,
  type LucideIcon,
} from "lucide-react";
import { bindCommand } from "../../foundation/commands/registry";
import { paneLoader } from "../../foundation/data/loaders";
import { onlineStatus } from "../../foundation/data/online";
import { directedNavigate } from "../../foundation/navigation/navigate";
import { clearLocalActivity } from "../../foundation/stores/sessionStore";
import { cx } from "../../foundation/ui/cx";
import { Kbd } from "../../foundation/ui/Kbd";
import { isTypingTarget } from "../../foundation/ui/keyboard";
import { EmptyState, ErrorState, Skeleton } from "../../foundation/ui/states";
import { caseStatuses, normalizeStatus } from "../../foundation/vocabulary/status";
import { casePath } from "../../foundation/workspace/paths";
import { hasUnfilledSlots, TemplateComposer } from "../../settings/index";
import { PriorityPill, StatusPill } from "../board/pills";
import type { CaseItem } from "../records/caseItem";
import { contactMethodLabel } from "../records/contactMethods";
import { InboxRequestError } from "../records/errors";
import type {
  CaseCall,
  CaseNote,
  CaseThread,
  InboxClient,
  InboxScope,
} from "../records/inboxClient";
import { methodIcons } from "../shared/methodIcons";
import { SimilarCasesPanel } from "../similar/SimilarCasesPanel";
import { blockingDialogOpen } from "./commandKeys";
import { entryAge } from "./entryAge";
import { assignCase, loadStaff, type StaffMember } from "./staff";

export const REPLY_UNAVAILABLE =
  "Reply by email is not available yet. It ships with Microsoft 365 mail.";
export const SAVE_FAILED = "Couldn't save. Your draft is still here.";
export const ASSIGN_FAILED = "Couldn't assign this case.";

export type PeekMode = "reply" | "note" | "call" | "status" | "assign";
type ComposeMode = "reply" | "note" | "call";

const isComposeMode = (mode: PeekMode | null): mode is ComposeMode =>
  mode === "reply" || mode === "note" || mode === "call";

export interface CasePeekProps {
  scope: InboxScope;
  client: InboxClient;
  caseId: string;
  /** The list's item for the case (with local status changes), or null. */
  item: CaseItem | null;
  onClose: () => void;
  onSelect: (caseId: string) => void;
  onStatus: (item: CaseItem, status: string) => void;
}

/** The thread's case with what only the list knows laid over it. */
export function displayedCase(thread: CaseThread | null, item: CaseItem | null): CaseItem | null {
  if (!thread) return item;
  if (!item) return thread.case;
  return {
    ...thread.case,
    status: item.status,
    priority: item.priority,
    contactMethod: item.contactMethod ?? thread.case.contactMethod,
    category: item.category ?? thread.case.category,
  };
}

type Entry =
  { kind: "note"; at: string; note: CaseNote } | { kind: "call"; at: string; call: CaseCall };

const timeOf = (value: string) => {
  const time = Date.parse(value);
  return Number.isFinite(time) ? time : Number.NEGATIVE_INFINITY;
};

/** The thread's notes and calls, newest first, at most `count`. */
export function latestEntries(thread: CaseThread, count = 3): Entry[] {
  const entries: Entry[] = [
    ...thread.notes.map((note): Entry => ({ kind: "note", at: note.createdAt, note })),
    ...thread.calls.map((call): Entry => ({ kind: "call", at: call.occurredAt, call })),
  ];
  return entries
    .map((entry, index) => ({ entry, index, time: timeOf(entry.at) }))
    .sort((a, b) => b.time - a.time || a.index - b.index)
    .slice(0, count)
    .map(({ entry }) => entry);
}

const Latest = memo(function Latest({ thread }: { thread: CaseThread }) {
  const entries = useMemo(() => latestEntries(thread), [thread]);
  const headingId = useId();
  return (
    <section aria-labelledby={headingId} className="flex flex-col gap-2">
      <h3 id={headingId} className="font-sans text-sm font-semibold text-ink">
        Latest
      </h3>
      {entries.length === 0 ? (
        <EmptyState
          compact
          title="No notes or logged calls yet"
          detail="Add a note or log a call. Email joins this thread later."
        />
      ) : (
        <ul className="flex flex-col gap-1.5" data-peek-latest>
          {entries.map((entry) => {
            const sentence =
              entry.kind === "note"
                ? `${entry.note.author} added a note`
                : `${entry.call.author} logged a call${entry.call.contactName ? ` with ${entry.call.contactName}` : ""}`;
            const age = entryAge(entry.at);
            const body = entry.kind === "note" ? entry.note.body : entry.call.body;
            return (
              <li
                key={`${entry.kind}-${entry.kind === "note" ? entry.note.id : entry.call.id}`}
                title={body}
                className="rounded-lg border border-line bg-white px-3 py-2 text-sm text-ink"
              >
                <span className="font-semibold">{sentence}</span>
                {age ? <span className="text-secondary-text"> · {age}</span> : null}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
});

function ActionButton({
  label,
  hint,
  icon: Icon,
  pressed,
  onClick,
  buttonRef,
  sand,
}: {
  label: string;
  hint: string;
  icon: LucideIcon;
  pressed: boolean;
  onClick: () => void;
  buttonRef: RefObject<HTMLButtonElement | null>;
  sand?: boolean;
}) {
  return (
    <button
      ref={buttonRef}
      type="button"
      aria-pressed={pressed}
      aria-keyshortcuts={hint}
      data-peek-action={label}
      onClick={onClick}
      className={cx(
        "inline-flex h-8 items-center gap-1.5 rounded-lg border px-2 text-xs font-medium transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40",
        pressed
          ? "border-primary/50 bg-accent text-accent-foreground"
          : sand
            ? "border-amber-200 bg-amber-50 text-amber-900 hover:bg-amber-100"
            : "border-line bg-white text-ink hover:bg-muted",
      )}
    >
      <Icon aria-hidden className="size-3.5" />
      {label}
      <span aria-hidden>
        <Kbd className="h-4 min-w-4 px-1 text-[10px]">{hint}</Kbd>
      </span>
    </button>
  );
}

function StatusMenu({
  current,
  onChoose,
  onDismiss,
}: {
  current: string;
  onChoose: (status: string) => void;
  onDismiss: () => void;
}) {
  const menuRef = useRef<HTMLDivElement>(null);
  const shown = normalizeStatus(current);
  useEffect(() => {
    const menu = menuRef.current;
    (
      menu?.querySelector<HTMLElement>('[aria-checked="true"]') ??
      menu?.querySelector<HTMLElement>('[role="menuitemradio"]')
    )?.focus();
  }, []);
  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onDismiss();
      return;
    }
    const items = Array.from(
      menuRef.current?.querySelectorAll<HTMLElement>('[role="menuitemradio"]') ?? [],
    );
    const index = items.indexOf(document.activeElement as HTMLElement);
    let next: number | null = null;
    if (event.key === "ArrowDown") next = (index + 1) % items.length;
    else if (event.key === "ArrowUp") next = (index - 1 + items.length) % items.length;
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = items.length - 1;
    if (next === null) return;
    event.preventDefault();
    items[next]?.focus();
  };
  return (
    <div
      ref={menuRef}
      role="menu"
      aria-label="Change status"
      onKeyDown={onKeyDown}
      className="animate-pop-in-fast absolute right-3 bottom-full left-3 z-30 mb-2 flex max-h-72 flex-col gap-0.5 overflow-y-auto rounded-card border border-line bg-popover p-1.5 shadow-lg"
    >
      {caseStatuses.map((status) => (
        <button
          key={status.value}
          type="button"
          role="menuitemradio"
          aria-checked={status.value === shown}
          onClick={() => onChoose(status.value)}
          className="flex items-center justify-between rounded-lg px-2 py-1 text-left hover:bg-accent focus-visible:bg-accent focus-visible:outline-none"
        >
          <StatusPill status={status.value} />
        </button>
      ))}
    </div>
  );
}

function StaffPicker({
  office,
  onChoose,
  onDismiss,
}: {
  office: string;
  onChoose: (memberId: string | null) => void;
  onDismiss: () => void;
}) {
  // A fresh request each time the picker opens (it mounts with the mode) and on retry.
  const { state, retry } = paneLoader<StaffMember[]>(() => loadStaff(office), [office]);
  const selectRef = useRef<HTMLSelectElement>(null);
  const ready = state.status === "ready";
  useEffect(() => {
    if (ready) selectRef.current?.focus();
  }, [ready]);
  return (
    <div
      data-staff-picker
      onKeyDown={(event) => {
        if (event.key !== "Escape") return;
        event.preventDefault();
        event.stopPropagation();
        onDismiss();
      }}
      className="flex flex-col gap-1.5 rounded-card border border-line bg-white p-3"
    >
      {state.status === "loading" ? (
        <div role="status" aria-live="polite">
          <span className="sr-only">Loading staff</span>
          <Skeleton className="h-8 w-full" />
        </div>
      ) : state.status === "error" ? (
        <ErrorState title="Couldn't load staff" onRetry={retry} className="py-2" />
      ) : (
        <label className="flex flex-col gap-1 text-xs font-medium text-secondary-text">
          <span>Assign to</span>
          <select
            ref={selectRef}
            aria-label="Assign case to"
            defaultValue=""
            onChange={(event) => onChoose(event.currentTarget.value || null)}
            className="h-9 rounded-lg border border-input bg-white px-2 text-sm text-ink outline-none focus-visible:border-primary/60 focus-visible:ring-2 focus-visible:ring-primary/40"
          >
            <option value="">Unassigned</option>
            {state.data.map((member) => (
              <option key={member.id} value={member.id}>
                {member.name}
              </option>
            ))}
          </select>
        </label>
      )}
    </div>
  );
}

function ErrorLine({ text }: { text: string | null }) {
  const online = onlineStatus();
  if (text === null) return null;
  return (
    <p role="alert" data-peek-error className="text-sm text-destructive">
      {online ? text : "You're offline"}
    </p>
  );
}

/**
 * The selected case beside the board: its latest notes and calls, similar cases, and quick
 * actions (reply, note, logged call, status, assignment). Mounted afresh for each case, so a
 * draft never follows the selection and answers for an earlier case go nowhere. It draws again
 * only when its own inputs change, not with each change of the board beside it (a drop, a drag).
 */
export const CasePeek = memo(function CasePeek({
  scope,
  client,
  caseId,
  item,
  onClose,
  onSelect,
  onStatus,
}: CasePeekProps) {
  const office = scope.organizationId;
  const titleId = useId();
  const thread = paneLoader(() => client.loadThread(scope, caseId), [caseId, office]);
  const loaded = thread.state.status === "ready" ? thread.state.data : null;
  const shown = displayedCase(loaded, item);

  useEffect(() => {
    if (
      thread.state.status === "error" &&
      thread.state.error instanceof InboxRequestError &&
      thread.state.error.reason === "unauthorized"
    ) {
      clearLocalActivity();
      void directedNavigate("/login", { replace: true });
    }
  }, [thread.state]);

  const [mode, setMode] = useState<PeekMode | null>(null);
  const [body, setBody] = useState("");
  const [subject, setSubject] = useState("");
  const [templateName, setTemplateName] = useState<string | null>(null);
  const [callWith, setCallWith] = useState("");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );

  // "Call with" starts from the constituent each time the thread changes.
  useEffect(() => {
    if (loaded) setCallWith(loaded.constituent.name);
  }, [loaded]);

  // Focus goes into what a mode opens, and back to the mode's button when it closes.
  const buttons: Record<PeekMode, RefObject<HTMLButtonElement | null>> = {
    reply: useRef<HTMLButtonElement>(null),
    note: useRef<HTMLButtonElement>(null),
    call: useRef<HTMLButtonElement>(null),
    status: useRef<HTMLButtonElement>(null),
    assign: useRef<HTMLButtonElement>(null),
  };
  const bodyRef = useRef<HTMLTextAreaElement | null>(null);
  const callRef = useRef<HTMLTextAreaElement | null>(null);
  const previousMode = useRef<PeekMode | null>(null);
  const footerRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const before = previousMode.current;
    previousMode.current = mode;
    if (mode === before) return;
    if (mode === "call") callRef.current?.focus();
    else if (mode === "reply" || mode === "note") bodyRef.current?.focus();
    else if (mode === null && before !== null) {
      const active = document.activeElement;
      // Only when the focus was in what closed (or nowhere): a click elsewhere keeps its focus.
      if (!active || active === document.body || footerRef.current?.contains(active)) {
        buttons[before].current?.focus();
      }
    }
  });
  const switchTo = useCallback((next: ComposeMode) => setMode(next), []);
  const toggle = useCallback(
    (next: "status" | "assign") => setMode((current) => (current === next ? null : next)),
    [],
  );

  const unfilled =
    mode === "reply"
      ? hasUnfilledSlots(subject, body)
      : mode === "note"
        ? hasUnfilledSlots(body)
        : false;
  const canSend = isComposeMode(mode) && body.trim() !== "" && !saving && !unfilled;

  const send = () => {
    if (!canSend) return;
    if (mode === "reply") {
      setError(REPLY_UNAVAILABLE);
      return;
    }
    setSaving(true);
    setError(null);
    const text = body.trim();
    const saved: Promise<(data: CaseThread) => CaseThread> =
      mode === "note"
        ? client
            .addNote(scope, caseId, text)
            .then((note) => (data: CaseThread) => ({ ...data, notes: [...data.notes, note] }))
        : client
            .logCall(scope, caseId, text, callWith.trim() === "" ? null : callWith.trim())
            .then((call) => (data: CaseThread) => ({ ...data, calls: [...data.calls, call] }));
    saved.then(
      (append) => {
        if (!live.current) return;
        thread.patch(append);
        setBody("");
        setSubject("");
        setTemplateName(null);
        setMode(null);
        setSaving(false);
      },
      () => {
        if (!live.current) return;
        setError(SAVE_FAILED);
        setSaving(false);
      },
    );
  };

  const assign = (memberId: string | null) => {
    setMode(null);
    assignCase(office, caseId, memberId).then(
      () => undefined,
      () => {
        if (live.current) setError(ASSIGN_FAILED);
      },
    );
  };

  const chooseStatus = (status: string) => {
    setMode(null);
    if (shown) onStatus(shown, status);
  };

  const openCase = () => void directedNavigate(casePath(caseId));

  bindCommand("reply", () => switchTo("reply"));
  bindCommand("note", () => switchTo("note"));
  bindCommand("call", () => switchTo("call"));
  bindCommand("status", () => {
    if (shown) toggle("status");
  });
  bindCommand("assign", () => setMode("assign"));
  bindCommand("templates", () => void directedNavigate("/dashboard/templates"));
  bindCommand("open", openCase);
  bindCommand("send", send, isComposeMode(mode));

  // Escape outside text fields (and with no dialog open) closes the peek.
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      if (blockingDialogOpen() || isTypingTarget(document.activeElement)) return;
      // An open menu (the office or user menu, a filter) takes Escape for itself.
      if (document.querySelector('[role="menu"]')) return;
      closeRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const reference = shown?.reference ?? "Case";
  const title = shown?.title ?? "Loading case";
  const person = loaded?.constituent.name ?? item?.constituentName ?? "Constituent";
  const place = loaded
    ? [loaded.constituent.city, loaded.constituent.province].filter(Boolean).join(", ")
    : "";
  const MethodIcon = shown?.contactMethod ? methodIcons[shown.contactMethod] : null;

  const context = useMemo(
    () => ({
      constituentName: loaded?.constituent.name ?? item?.constituentName ?? null,
      caseNumber: shown?.reference ?? null,
      stafferName: scope.user.name,
    }),
    [loaded, item, shown?.reference, scope.user.name],
  );

  let composer: ReactNode = null;
  if (isComposeMode(mode)) {
    composer = (
      <form
        data-peek-composer={mode}
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          send();
        }}
        className="flex flex-col gap-2 rounded-card border border-line bg-white p-3"
      >
        {mode === "call" ? (
          <>
            <label className="flex flex-col gap-1 text-xs font-medium text-secondary-text">
              <span>Call with</span>
              <input
                type="text"
                value={callWith}
                onChange={(event) => setCallWith(event.currentTarget.value)}
                disabled={saving}
                className="h-8 rounded-lg border border-input bg-white px-2.5 text-sm text-ink outline-none focus-visible:border-primary/60 focus-visible:ring-2 focus-visible:ring-primary/40"
              />
            </label>
            <textarea
              ref={callRef}
              rows={3}
              aria-label="Call description"
              placeholder="Describe the phone call…"
              value={body}
              onChange={(event) => setBody(event.currentTarget.value)}
              disabled={saving}
              className="rounded-lg border border-input bg-white px-2.5 py-2 text-sm text-ink outline-none placeholder:text-muted-foreground/70 focus-visible:border-primary/60 focus-visible:ring-2 focus-visible:ring-primary/40"
            />
          </>
        ) : (
          <TemplateComposer
            officeId={office}
            context={context}
            body={body}
            onBodyChange={setBody}
            subject={mode === "reply" ? subject : undefined}
            onSubjectChange={mode === "reply" ? setSubject : undefined}
            templateName={templateName}
            onTemplateNameChange={setTemplateName}
            bodyRef={bodyRef}
            label={mode === "note" ? "Internal note" : "Reply message"}
            placeholder={
              mode === "note"
                ? "Add a private internal note… Type / for a template."
                : "Write a reply… Type / for a template."
            }
            rows={3}
            disabled={saving}
          />
        )}
        {mode === "reply" ? (
          <p className="text-xs text-secondary-text">
            Email delivery ships with Microsoft 365. This draft is not sent.
          </p>
        ) : null}
        <ErrorLine text={error} />
        <div className="flex justify-end">
          <button
            type="submit"
            disabled={!canSend}
            className="inline-flex h-8 items-center rounded-lg bg-primary px-3 text-sm font-medium text-primary-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40 focus-visible:ring-offset-1 disabled:opacity-50"
          >
            {saving
              ? "Saving…"
              : mode === "note"
                ? "Save note"
                : mode === "call"
                  ? "Log call"
                  : "Send"}
          </button>
        </div>
      </form>
    );
  }

  return (
    <aside
      aria-labelledby={titleId}
      data-peek={caseId}
      className="flex h-full min-h-0 flex-col bg-white"
    >
      <header className="flex flex-col gap-1.5 border-b border-line px-4 pt-3 pb-3">
        <div className="flex items-center justify-between gap-2">
          <span className="font-mono text-xs text-muted-foreground" data-peek-reference>
            {reference}
          </span>
          <span className="flex items-center gap-1">
            <button
              type="button"
              onClick={openCase}
              className="inline-flex h-7 items-center gap-1 rounded-md px-2 text-xs font-medium text-accent-foreground hover:bg-accent focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40"
            >
              <ArrowUpRight aria-hidden className="size-3.5" />
              Open
              <span aria-hidden>
                <Kbd className="h-4 min-w-4 px-1 text-[10px]">↵</Kbd>
              </span>
            </button>
            <button
              type="button"
              aria-label="Close peek"
              onClick={onClose}
              className="rounded-md p-1 text-secondary-text hover:bg-muted hover:text-ink focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40"
            >
              <X aria-hidden className="size-4" />
            </button>
          </span>
        </div>
        <h2 id={titleId} className="font-serif text-lg leading-snug text-ink">
          <span className="sr-only">{shown ? `${reference}: ` : ""}</span>
          {title}
        </h2>
        {shown ? (
          <div className="flex flex-wrap items-center gap-1.5">
            <StatusPill status={shown.status} />
            <PriorityPill priority={shown.priority} />
            {shown.category ? (
              <span className="rounded-full border border-line bg-muted px-2 py-0.5 text-[11px] text-muted-foreground">
                {shown.category}
              </span>
            ) : null}
          </div>
        ) : null}
        <p className="flex flex-wrap items-center gap-1 text-xs text-secondary-text">
          <span>{person}</span>
          {place ? <span>· {place}</span> : null}
          {MethodIcon && shown?.contactMethod ? (
            <span className="inline-flex items-center gap-1">
              · <MethodIcon aria-hidden className="size-3.5" />
              {contactMethodLabel(shown.contactMethod)}
            </span>
          ) : null}
        </p>
      </header>
      <div className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-4 py-3">
        {thread.state.status === "loading" ? (
          <div role="status" aria-live="polite" className="flex flex-col gap-3">
            <span className="sr-only">Loading case</span>
            <Skeleton className="h-20 w-full" />
            <Skeleton className="h-28 w-full" />
          </div>
        ) : thread.state.status === "error" ? (
          <ErrorState title="Couldn't load this case" onRetry={thread.retry} />
        ) : (
          <>
            <SimilarCasesPanel
              caseId={caseId}
              load={() => client.loadSimilar(scope, caseId)}
              onOpen={onSelect}
              variant="inbox"
            />
            <Latest thread={thread.state.data} />
          </>
        )}
      </div>
      <div ref={footerRef} className="relative flex flex-col gap-2 border-t border-line px-3 py-3">
        {mode === "status" && shown ? (
          <StatusMenu
            current={shown.status}
            onChoose={chooseStatus}
            onDismiss={() => setMode(null)}
          />
        ) : null}
        {composer}
        {mode === "assign" ? (
          <StaffPicker office={office} onChoose={assign} onDismiss={() => setMode(null)} />
        ) : null}
        {isComposeMode(mode) ? null : <ErrorLine text={error} />}
        <div className="flex flex-wrap gap-1.5" role="group" aria-label="Case actions">
          <ActionButton
            label="Reply"
            hint="R"
            icon={Mail}
            sand
            pressed={mode === "reply"}
            onClick={() => switchTo("reply")}
            buttonRef={buttons.reply}
          />
          <ActionButton
            label="Note"
            hint="N"
            icon={StickyNote}
            pressed={mode === "note"}
            onClick={() => switchTo("note")}
            buttonRef={buttons.note}
          />
          <ActionButton
            label="Log call"
            hint="L"
            icon={Phone}
            pressed={mode === "call"}
            onClick={() => switchTo("call")}
            buttonRef={buttons.call}
          />
          <ActionButton
            label="Status"
            hint="S"
            icon={CircleDot}
            pressed={mode === "status"}
            onClick={() => {
              if (shown) toggle("status");
            }}
            buttonRef={buttons.status}
          />
          <ActionButton
            label="Assign"
            hint="A"
            icon={UserPlus}
            pressed={mode === "assign"}
            onClick={() => toggle("assign")}
            buttonRef={buttons.assign}
          />
        </div>
      </div>
    </aside>
  );
});
