// The case page's composing: the draft's controller (open, close, send with the entry shown at
// once and the draft restored on failure), the sheet's content and the compose tiles.
import { useCallback, useMemo, useRef, type RefObject } from "react";
import { TemplateComposer } from "../../settings/index";
import { cx } from "../../foundation/ui/cx";
import { textField } from "../../foundation/ui/controls";
import { caseStatuses, statusLabel } from "../../foundation/vocabulary/status";
import type { CaseContact } from "./caseDetail";
import {
  canSend,
  composerModes,
  CONSTITUENT,
  contactValue,
  emptyContact,
  NEW_CONTACT,
  pendingEntry,
  planSend,
  SAVE_FAILED,
  useCompose,
  type ComposerMode,
  type ComposeStore,
  type NewContactFields,
} from "./compose";
import { ComposeSheet, modeIcons } from "./ComposeSheet";
import { sendCompose, succeeded, type Outcome } from "./requests";
import type { ComposeRequest } from "./requests";

/** How long after opening the sheet its text area takes the focus (the sheet slides up first). */
export const FOCUS_DELAY_MS = 160;

export interface ComposeController {
  openComposer: (mode: ComposerMode) => void;
  close: () => void;
  send: () => Promise<void>;
  /** The sheet's text area and "Then set status" select. */
  textArea: RefObject<HTMLTextAreaElement | null>;
  statusSelect: RefObject<HTMLSelectElement | null>;
}

export interface ComposeControllerOptions {
  store: ComposeStore;
  organizationId: string;
  caseId: string;
  contacts: readonly CaseContact[];
  userName: string;
  /** A send succeeded: the page reloads the case. */
  onSaved: () => void;
  /** The sheet closed on a send: the page shows its Timeline tab. */
  onSending: () => void;
  /** Replaces the request (tests). */
  request?: (office: string, caseId: string, request: ComposeRequest) => Promise<Outcome>;
}

export function useComposeController(options: ComposeControllerOptions): ComposeController {
  const latest = useRef(options);
  latest.current = options;
  const textArea = useRef<HTMLTextAreaElement | null>(null);
  const statusSelect = useRef<HTMLSelectElement | null>(null);
  const opener = useRef<HTMLElement | null>(null);
  const focusTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  // The text area takes the focus once the sheet is up, unless the user has moved it meanwhile
  // (into the recipient or a new contact's fields, say): what they type goes where they put it.
  const focusTextSoon = useCallback(() => {
    if (focusTimer.current !== null) clearTimeout(focusTimer.current);
    const before = document.activeElement;
    focusTimer.current = setTimeout(() => {
      focusTimer.current = null;
      const now = document.activeElement;
      if (now !== before && now !== null && now !== document.body) return;
      textArea.current?.focus();
    }, FOCUS_DELAY_MS);
  }, []);

  const rememberOpener = useCallback(() => {
    const active = document.activeElement;
    if (active instanceof HTMLElement && !active.closest("[data-compose-sheet]"))
      opener.current = active === document.body ? null : active;
  }, []);

  const returnFocus = useCallback(() => {
    const target = opener.current;
    const active = document.activeElement;
    // Only when the focus was inside the sheet (or lost with it).
    if (active && active !== document.body && !active.closest("[data-compose-sheet]")) return;
    if (target && target.isConnected) target.focus();
  }, []);

  const openComposer = useCallback(
    (mode: ComposerMode) => {
      const { store } = latest.current;
      if (!store.get().open) rememberOpener();
      store.set({ mode, open: true });
      focusTextSoon();
    },
    [focusTextSoon, rememberOpener],
  );

  const close = useCallback(() => {
    latest.current.store.set({ open: false });
    returnFocus();
  }, [returnFocus]);

  const send = useCallback(async () => {
    const { store, contacts, userName, organizationId, caseId, onSaved, onSending } =
      latest.current;
    const request = latest.current.request ?? sendCompose;
    const state = store.get();
    const plan = planSend(state, contacts);
    if (plan.kind === "nothing") return;
    if (plan.kind === "error") {
      store.set({ error: plan.message });
      return;
    }
    const entry = pendingEntry(state.mode, plan.counterpart, userName);
    const kept = {
      mode: state.mode,
      body: state.body.trim(),
      subject: state.subject,
      thenStatus: state.thenStatus,
    };
    const wasOpen = state.open;
    store.set((current) => ({
      error: null,
      saving: true,
      pending: [...current.pending, entry],
      body: "",
      subject: "",
      templateName: null,
      thenStatus: "",
      recipient: CONSTITUENT,
      newContact: emptyContact,
      open: false,
    }));
    if (wasOpen) returnFocus();
    onSending();
    const outcome = await request(organizationId, caseId, plan.request);
    if (succeeded(outcome)) {
      store.set({ saving: false });
      onSaved();
      return;
    }
    if (!store.get().open) rememberOpener();
    store.set((current) => ({
      saving: false,
      pending: current.pending.filter((each) => each.id !== entry.id),
      mode: kept.mode,
      body: kept.body,
      subject: kept.subject,
      thenStatus: kept.thenStatus,
      open: true,
      error: SAVE_FAILED,
    }));
    focusTextSoon();
  }, [focusTextSoon, rememberOpener, returnFocus]);

  return { openComposer, close, send, textArea, statusSelect };
}

export interface CaseComposeSheetProps {
  store: ComposeStore;
  controller: ComposeController;
  organizationId: string;
  caseId: string;
  caseTitle: string;
  /** The case's current status, for "Keep …". */
  status: unknown;
  constituentName: string;
  constituentEmail: string | null;
  caseNumber: string;
  userName: string;
  contacts: readonly CaseContact[];
  onAttach: () => void;
}

const fieldLabel = "flex flex-col gap-1 text-xs font-medium text-secondary-text";

/** The compose sheet with the draft's fields. */
export function CaseComposeSheet({
  store,
  controller,
  organizationId,
  caseTitle,
  status,
  constituentName,
  constituentEmail,
  caseNumber,
  userName,
  contacts,
  onAttach,
}: CaseComposeSheetProps) {
  const state = useCompose(store, (s) => s);
  const { mode } = state;
  const context = useMemo(
    () => ({ constituentName, caseNumber, stafferName: userName }),
    [constituentName, caseNumber, userName],
  );
  const setBody = useCallback((body: string) => store.set({ body, error: null }), [store]);
  const setSubject = useCallback((subject: string) => store.set({ subject, error: null }), [store]);
  const setTemplateName = useCallback(
    (templateName: string | null) => store.set({ templateName }),
    [store],
  );
  const setContact = (change: Partial<NewContactFields>) =>
    store.set((current) => ({ newContact: { ...current.newContact, ...change } }));

  const statusControl = (
    <label className="flex items-center gap-2 text-xs font-medium text-secondary-text">
      Then set status
      <select
        ref={controller.statusSelect}
        value={state.thenStatus}
        onChange={(event) => store.set({ thenStatus: event.currentTarget.value })}
        className="h-8 rounded-md border border-input bg-white px-2 text-xs text-ink"
      >
        <option value="">{`Keep “${statusLabel(status)}”`}</option>
        {caseStatuses.map((each) => (
          <option key={each.value} value={each.value}>
            {each.label}
          </option>
        ))}
      </select>
    </label>
  );

  return (
    <ComposeSheet
      open={state.open}
      composer={mode}
      onComposer={(next) => store.set({ mode: next })}
      onClose={controller.close}
      title={caseTitle}
      sending={state.saving}
      canSend={canSend(state)}
      onSend={() => void controller.send()}
      onAttach={onAttach}
      error={state.error}
      statusControl={statusControl}
    >
      {mode === "note" ? (
        <p className="rounded-md bg-amber-50 px-3 py-2 text-sm text-amber-900 ring-1 ring-amber-200">
          Internal notes stay with the office. The constituent never sees them.
        </p>
      ) : (
        <div className="flex flex-col gap-2">
          <label className="flex items-center gap-3 text-sm font-medium text-secondary-text">
            <span className="w-16 shrink-0">{mode === "reply" ? "To" : "Call with"}</span>
            <select
              value={state.recipient}
              onChange={(event) => store.set({ recipient: event.currentTarget.value })}
              className={cx(textField, "h-9")}
            >
              <option value={CONSTITUENT}>
                {`${constituentName} (constituent)${
                  mode === "reply" && constituentEmail ? ` · ${constituentEmail}` : ""
                }`}
              </option>
              {contacts.map((contact) => (
                <option key={contact.id} value={contactValue(contact.id)}>
                  {contact.organizationName
                    ? `${contact.name} · ${contact.organizationName}`
                    : contact.name}
                </option>
              ))}
              <option value={NEW_CONTACT}>+ New contact…</option>
            </select>
          </label>
          {state.recipient === NEW_CONTACT ? (
            <div className="grid grid-cols-2 gap-2" data-new-contact>
              <label className={fieldLabel}>
                Contact name *
                <input
                  aria-label="New contact name (required)"
                  aria-required
                  value={state.newContact.name}
                  onChange={(event) => setContact({ name: event.currentTarget.value })}
                  className={textField}
                />
              </label>
              <label className={fieldLabel}>
                Organization
                <input
                  aria-label="New contact organization"
                  value={state.newContact.organization}
                  onChange={(event) => setContact({ organization: event.currentTarget.value })}
                  className={textField}
                />
              </label>
              <label className={fieldLabel}>
                Email
                <input
                  type="email"
                  aria-label="New contact email"
                  value={state.newContact.email}
                  onChange={(event) => setContact({ email: event.currentTarget.value })}
                  className={textField}
                />
              </label>
              <label className={fieldLabel}>
                Phone
                <input
                  type="tel"
                  aria-label="New contact phone"
                  value={state.newContact.phone}
                  onChange={(event) => setContact({ phone: event.currentTarget.value })}
                  className={textField}
                />
              </label>
            </div>
          ) : null}
        </div>
      )}
      {mode === "log_call" ? (
        <textarea
          ref={controller.textArea}
          rows={12}
          value={state.body}
          onChange={(event) => setBody(event.currentTarget.value)}
          placeholder="What was discussed, and what happens next?"
          aria-label="Call description"
          className="w-full resize-y rounded-card border border-input bg-white px-3 py-2 text-sm text-ink placeholder:text-muted-foreground/70 focus-visible:border-primary"
        />
      ) : (
        <TemplateComposer
          officeId={organizationId}
          context={context}
          body={state.body}
          onBodyChange={setBody}
          {...(mode === "reply" ? { subject: state.subject, onSubjectChange: setSubject } : {})}
          templateName={state.templateName}
          onTemplateNameChange={setTemplateName}
          bodyRef={controller.textArea}
          label={mode === "reply" ? "Reply message" : "Internal note"}
          placeholder={
            mode === "reply"
              ? "Write a reply… Type / for a template."
              : "Add a private internal note… Type / for a template."
          }
          rows={12}
        />
      )}
    </ComposeSheet>
  );
}

export interface ComposeTilesProps {
  store: ComposeStore;
  onOpen: (mode: ComposerMode) => void;
}

/** One tile per composer mode; the current mode's tile says when a draft is waiting. */
export function ComposeTiles({ store, onOpen }: ComposeTilesProps) {
  const mode = useCompose(store, (s) => s.mode);
  const waiting = useCompose(store, (s) => !s.open && s.body.trim() !== "");
  return (
    <>
      {composerModes.map(({ mode: each, label, hint }) => {
        const Icon = modeIcons[each];
        const draft = waiting && each === mode;
        return (
          <button
            key={each}
            type="button"
            data-compose-tile={each}
            onClick={() => onOpen(each)}
            className={cx(
              "flex min-w-0 flex-1 basis-40 items-start gap-2.5 rounded-card border bg-white px-3 py-2.5 text-left transition-colors hover:border-primary/50 hover:bg-accent/40",
              draft ? "border-amber-300 bg-amber-50/70" : "border-line",
            )}
          >
            <span className="mt-0.5 flex size-7 shrink-0 items-center justify-center rounded-full bg-accent text-accent-foreground">
              <Icon aria-hidden className="size-4" />
            </span>
            <span className="flex min-w-0 flex-col">
              <span className="text-sm font-semibold text-ink">{label}</span>
              <span className={cx("text-xs", draft ? "text-amber-900" : "text-secondary-text")}>
                {draft ? "Draft saved. Pick up where you left off." : hint}
              </span>
            </span>
          </button>
        );
      })}
    </>
  );
}
