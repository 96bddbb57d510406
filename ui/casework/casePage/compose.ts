// The compose draft of the case page and its send rules: what may be sent, what is sent, and
// the entry shown while it saves.
import { createValueStore, useStoreValue } from "../../foundation/data/valueStore";
import { hasUnfilledSlots } from "../../settings/index";
import { randomId } from "../records/text";
import type { TimelineEntry } from "../timeline/entries";
import type { CaseContact } from "./caseDetail";
import type { ComposeRequest, NewContact } from "./requests";

export type ComposerMode = "reply" | "note" | "log_call";

export const composerModes: readonly {
  mode: ComposerMode;
  label: string;
  hint: string;
  send: string;
}[] = [
  { mode: "reply", label: "Reply", hint: "Email the constituent or a contact", send: "Send reply" },
  { mode: "note", label: "Internal note", hint: "Only staff can see it", send: "Save note" },
  { mode: "log_call", label: "Log call", hint: "Record a phone call", send: "Log call" },
];

export const modeInfo = (mode: ComposerMode) => composerModes.find((m) => m.mode === mode)!;

/** The recipient select's values: the constituent, a linked contact, or a new contact. */
export const CONSTITUENT = "constituent";
export const NEW_CONTACT = "new-contact";
export const contactValue = (id: string) => `contact:${id}`;

export interface NewContactFields {
  name: string;
  organization: string;
  email: string;
  phone: string;
}

export const emptyContact: NewContactFields = { name: "", organization: "", email: "", phone: "" };

export interface ComposeState {
  mode: ComposerMode;
  body: string;
  subject: string;
  templateName: string | null;
  /** A status value, or empty to keep the status. */
  thenStatus: string;
  recipient: string;
  newContact: NewContactFields;
  open: boolean;
  saving: boolean;
  error: string | null;
  pending: TimelineEntry[];
}

export const initialCompose: ComposeState = {
  mode: "reply",
  body: "",
  subject: "",
  templateName: null,
  thenStatus: "",
  recipient: CONSTITUENT,
  newContact: emptyContact,
  open: false,
  saving: false,
  error: null,
  pending: [],
};

export const SAVE_FAILED = "Couldn't save — your draft was restored. Please try again.";
export const FILL_SLOTS = "Fill the highlighted fields before sending.";

/** Whether the send button is enabled. */
export function canSend(state: ComposeState): boolean {
  if (state.saving || state.body.trim() === "") return false;
  if (
    state.mode !== "note" &&
    state.recipient === NEW_CONTACT &&
    state.newContact.name.trim() === ""
  )
    return false;
  if (state.mode === "reply" && hasUnfilledSlots(state.subject, state.body)) return false;
  if (state.mode === "note" && hasUnfilledSlots(state.body)) return false;
  return true;
}

const blankToAbsent = (value: string): string | undefined => {
  const trimmed = value.trim();
  return trimmed === "" ? undefined : trimmed;
};

export interface ComposeRequestParts {
  request: ComposeRequest;
  /** Who the call or email was with, for the entry shown while saving. */
  counterpart: string | null;
}

/** What pressing send does with a draft. */
export type SendPlan =
  | { kind: "nothing" }
  | { kind: "error"; message: string }
  | ({ kind: "send" } & ComposeRequestParts);

/** The send rules: nothing, an error, or the request with the counterpart of its entry. */
export function planSend(state: ComposeState, contacts: readonly CaseContact[]): SendPlan {
  const body = state.body.trim();
  if (body === "" || state.saving) return { kind: "nothing" };
  if (state.mode === "reply" && hasUnfilledSlots(state.subject, state.body))
    return { kind: "error", message: FILL_SLOTS };
  if (state.mode === "note" && hasUnfilledSlots(state.body))
    return { kind: "error", message: FILL_SLOTS };
  const status = state.thenStatus === "" ? undefined : state.thenStatus;
  if (state.mode === "note") {
    const request: ComposeRequest = {
      endpoint: "notes",
      body: { body, isPrivate: true, ...(status ? { status } : {}) },
    };
    return { kind: "send", request, counterpart: null };
  }
  if (state.recipient === NEW_CONTACT && state.newContact.name.trim() === "")
    return { kind: "nothing" };

  let externalContactId: string | undefined;
  let newContact: NewContact | undefined;
  let counterpart: string | null = null;
  if (state.recipient === NEW_CONTACT) {
    const fields = state.newContact;
    newContact = { name: fields.name.trim() };
    const organizationName = blankToAbsent(fields.organization);
    const email = blankToAbsent(fields.email);
    const phone = blankToAbsent(fields.phone);
    if (organizationName) newContact.organizationName = organizationName;
    if (email) newContact.email = email;
    if (phone) newContact.phone = phone;
    counterpart = newContact.name;
  } else if (state.recipient.startsWith("contact:")) {
    const contact = contacts.find((c) => contactValue(c.id) === state.recipient);
    if (contact) {
      externalContactId = contact.id;
      counterpart = contact.name;
    }
  }
  const subject = state.mode === "reply" ? state.subject.trim() : "";
  const text = subject === "" ? body : `${subject}\n\n${body}`;
  const request: ComposeRequest = {
    endpoint: "interactions",
    body: {
      type: state.mode === "reply" ? "email" : "phone_call",
      body: text,
      ...(status ? { status } : {}),
      ...(externalContactId ? { externalContactId } : {}),
      ...(newContact ? { newContact } : {}),
    },
  };
  return { kind: "send", request, counterpart };
}

/** The entry shown while a send is under way. */
export function pendingEntry(
  mode: ComposerMode,
  counterpart: string | null,
  userName: string,
): TimelineEntry {
  return {
    kind: mode === "note" ? "note" : mode === "log_call" ? "call" : "email",
    id: `optimistic-${randomId()}`,
    at: new Date().toISOString(),
    author: userName.trim() || "You",
    counterpart,
    pending: true,
  };
}

/** A tiny store for the draft, so that typing re-renders only what shows the draft. */
export interface ComposeStore {
  get: () => ComposeState;
  set: (change: Partial<ComposeState> | ((state: ComposeState) => Partial<ComposeState>)) => void;
  subscribe: (listener: () => void) => () => void;
}

export function createComposeStore(initial: ComposeState = initialCompose): ComposeStore {
  const store = createValueStore(initial);
  return {
    get: store.get,
    set: (change) => {
      const state = store.get();
      const patch = typeof change === "function" ? change(state) : change;
      const next = { ...state, ...patch };
      if (
        Object.keys(patch).every((key) =>
          Object.is(next[key as keyof ComposeState], state[key as keyof ComposeState]),
        )
      )
        return;
      store.set(next);
    },
    subscribe: store.subscribe,
  };
}

/** A part of the draft; the component re-renders only when that part changes. */
export function useCompose<T>(store: ComposeStore, select: (state: ComposeState) => T): T {
  return useStoreValue(store, select);
}
