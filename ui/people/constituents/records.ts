// The constituent record client: one constituent and the parts of their record (profile,
// activity, documents, appointments, audit log), each answer read defensively into a fixed
// shape, and the orderings the profile page uses.
import { caseReference, normalizeContactMethod, type ContactMethod } from "../../casework/index";
import { redirectToLogin } from "../../foundation/data/request";
import { apiFetch } from "../../foundation/transport/api";
import { normalizeStatus } from "../../foundation/vocabulary/status";

// --- Readers -------------------------------------------------------------------------------

export type JsonObject = Record<string, unknown>;

/** A plain object: not null, not an array, not a scalar. */
export function isPlainObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Text: a string, trimmed; blank or anything else is absent (null). */
export function readText(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  return trimmed === "" ? null : trimmed;
}

/** A count: a finite number that is not negative, else absent (null). */
export function readCount(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : null;
}

/** A flag: a boolean, else null. */
export function readFlag(value: unknown): boolean | null {
  return typeof value === "boolean" ? value : null;
}

/** The first of the members that reads as text. */
function firstText(source: JsonObject, ...keys: string[]): string | null {
  for (const key of keys) {
    const value = readText(source[key]);
    if (value !== null) return value;
  }
  return null;
}

/** A contact method only when it is one of the five (after trimming). */
function readMethod(value: unknown): ContactMethod | null {
  return normalizeContactMethod(readText(value));
}

// --- Errors and requests ---------------------------------------------------------------------

export type RecordRequestReason = "offline" | "missing" | "failed";

/** A failed record read; the reason is also the message. */
export class RecordRequestError extends Error {
  readonly reason: RecordRequestReason;

  constructor(reason: RecordRequestReason) {
    super(reason);
    this.name = "RecordRequestError";
    this.reason = reason;
  }
}

interface Answer {
  status: number;
  body: unknown;
}

/**
 * The one request step: no answer is "offline", 401 and 403 throw the sign-in redirect, and
 * the body is parsed as JSON (none for 204 and 205; one that does not parse reads as null).
 */
async function send(path: string): Promise<Answer> {
  let response: Response;
  try {
    response = await apiFetch(path);
  } catch {
    throw new RecordRequestError("offline");
  }
  if (response.status === 401 || response.status === 403) throw redirectToLogin();
  let body: unknown = null;
  if (response.status !== 204 && response.status !== 205) {
    try {
      body = JSON.parse(await response.text()) as unknown;
    } catch {
      body = null;
    }
  }
  return { status: response.status, body };
}

/** The request step, then 404 is "missing" and any other status outside 200–299 "failed". */
async function readJson(path: string): Promise<unknown> {
  const { status, body } = await send(path);
  if (status === 404) throw new RecordRequestError("missing");
  if (status < 200 || status > 299) throw new RecordRequestError("failed");
  return body;
}

const officeQuery = (officeId: string) =>
  new URLSearchParams([["organizationId", officeId]]).toString();

/** The service path of a constituent, or of one part of their record. */
export function constituentApiPath(officeId: string, constituentId: string, part = ""): string {
  return `/api/crm/constituents/${encodeURIComponent(constituentId)}${part}?${officeQuery(officeId)}`;
}

// --- Shapes ----------------------------------------------------------------------------------

export interface ConstituentPerson {
  id: string;
  /** Read too, so that the person is named alike in the directory and on the record. */
  preferredName: string | null;
  firstName: string | null;
  lastName: string | null;
  email: string | null;
  phone: string | null;
  city: string | null;
  province: string | null;
  postalCode: string | null;
}

export interface ConstituentCase {
  id: string;
  title: string;
  reference: string;
  /** As sent; not normalised. */
  status: string;
  priority: string;
  category: string | null;
  contactMethod: ContactMethod | null;
  assignedToName: string | null;
  /** Empty text when the service sent no time. */
  openedAt: string;
}

export interface ConstituentRecord {
  person: ConstituentPerson;
  openCaseCount: number;
  closedCaseCount: number;
  cases: ConstituentCase[];
}

export interface ConstituentProfile {
  addressLine: string | null;
  preferredContact: string | null;
  language: string | null;
  riding: string | null;
  memberSince: string | null;
  consentOnFile: boolean | null;
  consentAt: string | null;
  household: string | null;
  /** Label names. */
  labels: string[];
}

export type ActivityKind = "case" | "interaction" | "email" | "call";

export interface ActivityItem {
  id: string;
  at: string;
  kind: ActivityKind;
  caseId: string | null;
  caseReference: string | null;
  title: string;
  body: string | null;
  actor: string | null;
  counterparty: string | null;
  direction: "in" | "out" | null;
  attachment: string | null;
  status: string | null;
}

export interface ConstituentDocument {
  id: string;
  filename: string;
  caseId: string | null;
  caseReference: string | null;
  createdAt: string | null;
}

export interface ConstituentAppointment {
  id: string;
  at: string;
  withName: string | null;
  summary: string | null;
}

export type AuditAction = "created" | "deleted" | "archived" | "merged" | "updated";

export interface RecordAuditEntry {
  id: string;
  at: string;
  field: string;
  actor: string;
  action: AuditAction;
  oldValue: string | null;
  newValue: string | null;
}

// --- Normalisation ---------------------------------------------------------------------------

export function readPerson(value: unknown): ConstituentPerson | null {
  if (!isPlainObject(value)) return null;
  const id = readText(value.id);
  if (id === null) return null;
  return {
    id,
    preferredName: readText(value.preferredName),
    firstName: readText(value.firstName),
    lastName: readText(value.lastName),
    email: readText(value.email),
    phone: readText(value.phone),
    city: readText(value.city),
    province: readText(value.province),
    postalCode: readText(value.postalCode),
  };
}

export function readConstituentCase(value: unknown): ConstituentCase | null {
  if (!isPlainObject(value)) return null;
  const id = readText(value.id);
  const title = readText(value.title);
  if (id === null || title === null) return null;
  return {
    id,
    title,
    reference: readText(value.reference) ?? caseReference(id),
    status: readText(value.status) ?? "need_more_info",
    priority: readText(value.priority) ?? "normal",
    category: readText(value.category),
    contactMethod: readMethod(value.contactMethod),
    assignedToName: readText(value.assignedToName),
    openedAt: firstText(value, "openedAt", "createdAt") ?? "",
  };
}

export function readProfile(value: unknown): ConstituentProfile | null {
  if (!isPlainObject(value)) return null;
  const source = isPlainObject(value.profile) ? value.profile : value;
  const labels: string[] = [];
  if (Array.isArray(source.labels)) {
    for (const label of source.labels) {
      const name = isPlainObject(label) ? readText(label.name) : readText(label);
      if (name !== null) labels.push(name);
    }
  }
  return {
    addressLine: readText(source.addressLine),
    preferredContact: readText(source.preferredContact),
    language: readText(source.language),
    riding: readText(source.riding),
    memberSince: firstText(source, "memberSince", "createdAt"),
    consentOnFile: readFlag(source.consentOnFile),
    consentAt: readText(source.consentAt),
    household: readText(source.household),
    labels,
  };
}

const activityKinds: ReadonlySet<string> = new Set(["case", "interaction", "email", "call"]);

export function readActivityItem(value: unknown): ActivityItem | null {
  if (!isPlainObject(value)) return null;
  const id = readText(value.id);
  const at = firstText(value, "at", "occurredAt", "createdAt");
  const kind = readText(value.kind) ?? readText(value.type);
  if (id === null || at === null || kind === null || !activityKinds.has(kind)) return null;
  const direction = readText(value.direction);
  return {
    id,
    at,
    kind: kind as ActivityKind,
    caseId: readText(value.caseId),
    caseReference: readText(value.caseReference),
    title: firstText(value, "title", "subject") ?? "",
    body: readText(value.body),
    actor: firstText(value, "actor", "actorName", "staffName"),
    counterparty: firstText(value, "counterparty", "externalContactName"),
    direction: direction === "in" || direction === "out" ? direction : null,
    attachment: firstText(value, "attachment", "filename"),
    status: readText(value.status),
  };
}

export function readDocument(value: unknown): ConstituentDocument | null {
  if (!isPlainObject(value)) return null;
  const id = readText(value.id);
  const filename = firstText(value, "filename", "name");
  if (id === null || filename === null) return null;
  return {
    id,
    filename,
    caseId: readText(value.caseId),
    caseReference: readText(value.caseReference),
    createdAt: firstText(value, "createdAt", "uploadedAt"),
  };
}

export function readAppointment(value: unknown): ConstituentAppointment | null {
  if (!isPlainObject(value)) return null;
  const id = readText(value.id);
  const at = firstText(value, "at", "startsAt");
  if (id === null || at === null) return null;
  return {
    id,
    at,
    withName: firstText(value, "withName", "assigneeName"),
    summary: firstText(value, "summary", "title"),
  };
}

/** Trimmed, lower-cased, hyphens as underscores. */
const actionKey = (value: string) => value.trim().toLowerCase().replace(/-/g, "_");

const actionWords: Readonly<Record<string, AuditAction>> = {
  created: "created",
  create: "created",
  deleted: "deleted",
  delete: "deleted",
  archived: "archived",
  archive: "archived",
  merged: "merged",
  merge: "merged",
  updated: "updated",
  update: "updated",
};

/** The action of an audit entry from the sent action, its field and its old value. */
export function auditAction(action: unknown, field: string, oldValue: string | null): AuditAction {
  if (typeof action === "string") {
    const known = actionWords[actionKey(action)];
    if (known) return known;
  }
  const key = actionKey(field);
  return (key === "record" || key === "constituent") && oldValue === null ? "created" : "updated";
}

/** An audit value as text: strings trimmed, JSON values as their JSON text, anything else null. */
export function auditValue(value: unknown): string | null {
  if (typeof value === "string") return readText(value);
  if (value === null || value === undefined) return null;
  if (typeof value === "boolean" || Array.isArray(value) || isPlainObject(value)) {
    try {
      return JSON.stringify(value);
    } catch {
      return null;
    }
  }
  if (typeof value === "number" && Number.isFinite(value)) return JSON.stringify(value);
  return null;
}

export function readAuditEntry(value: unknown): RecordAuditEntry | null {
  if (!isPlainObject(value)) return null;
  const id = readText(value.id);
  const at = firstText(value, "at", "createdAt");
  const field = readText(value.field);
  if (id === null || at === null || field === null) return null;
  const oldValue = auditValue(value.oldValue);
  return {
    id,
    at,
    field,
    actor: firstText(value, "actor", "actorName") ?? "Staff",
    action: auditAction(value.action, field, oldValue),
    oldValue,
    newValue: auditValue(value.newValue),
  };
}

/** The list of an answer: the answer itself when it is an array, else its member `key`. */
function listOf(body: unknown, key: string): unknown[] {
  if (Array.isArray(body)) return body;
  if (isPlainObject(body) && Array.isArray(body[key])) return body[key] as unknown[];
  throw new RecordRequestError("failed");
}

function readAll<T>(values: unknown[], read: (value: unknown) => T | null): T[] {
  const out: T[] = [];
  for (const value of values) {
    const item = read(value);
    if (item !== null) out.push(item);
  }
  return out;
}

// --- Operations ------------------------------------------------------------------------------

/** The contact method of one case from its detail; null when it cannot be had. */
async function caseContactMethod(officeId: string, caseId: string): Promise<ContactMethod | null> {
  let answer: Answer;
  try {
    answer = await send(`/api/crm/cases/${encodeURIComponent(caseId)}?${officeQuery(officeId)}`);
  } catch (error) {
    // Only the sign-in redirect fails the record; every other failure leaves the case as is.
    if (error instanceof Response) throw error;
    return null;
  }
  if (answer.status < 200 || answer.status > 299) return null;
  const body = answer.body;
  if (!isPlainObject(body) || !isPlainObject(body.case)) return null;
  return readMethod(body.case.contactMethod);
}

/**
 * One constituent with their cases. Cases without a contact method are filled from their
 * case records, all requested together; the list keeps the service's order.
 */
export async function loadConstituentRecord(
  officeId: string,
  constituentId: string,
): Promise<ConstituentRecord> {
  const body = await readJson(constituentApiPath(officeId, constituentId));
  if (!isPlainObject(body) || !Array.isArray(body.cases)) throw new RecordRequestError("failed");
  const person = readPerson(body.constituent);
  if (person === null) throw new RecordRequestError("failed");
  const cases = readAll(body.cases as unknown[], readConstituentCase);

  const closed = cases.filter((c) => normalizeStatus(c.status) === "closed").length;
  const openCaseCount = readCount(body.openCaseCount) ?? cases.length - closed;
  const closedCaseCount = readCount(body.closedCaseCount) ?? closed;

  const missing = cases.filter((c) => c.contactMethod === null);
  const results = await Promise.allSettled(missing.map((c) => caseContactMethod(officeId, c.id)));
  const methods = new Map<string, ContactMethod>();
  results.forEach((result, index) => {
    if (result.status === "rejected") throw result.reason;
    if (result.value !== null) methods.set(missing[index]!.id, result.value);
  });
  const filled = cases.map((c) =>
    c.contactMethod === null && methods.has(c.id) ? { ...c, contactMethod: methods.get(c.id)! } : c,
  );
  return { person, openCaseCount, closedCaseCount, cases: filled };
}

export async function loadConstituentProfile(
  officeId: string,
  constituentId: string,
): Promise<ConstituentProfile> {
  const profile = readProfile(
    await readJson(constituentApiPath(officeId, constituentId, "/profile")),
  );
  if (profile === null) throw new RecordRequestError("failed");
  return profile;
}

export async function loadConstituentActivity(
  officeId: string,
  constituentId: string,
): Promise<ActivityItem[]> {
  const body = await readJson(constituentApiPath(officeId, constituentId, "/activity"));
  return readAll(listOf(body, "items"), readActivityItem);
}

export async function loadConstituentDocuments(
  officeId: string,
  constituentId: string,
): Promise<ConstituentDocument[]> {
  const body = await readJson(constituentApiPath(officeId, constituentId, "/documents"));
  return readAll(listOf(body, "documents"), readDocument);
}

export async function loadConstituentAppointments(
  officeId: string,
  constituentId: string,
): Promise<ConstituentAppointment[]> {
  const body = await readJson(constituentApiPath(officeId, constituentId, "/appointments"));
  return readAll(listOf(body, "appointments"), readAppointment);
}

export async function loadConstituentAudit(
  officeId: string,
  constituentId: string,
): Promise<RecordAuditEntry[]> {
  const body = await readJson(constituentApiPath(officeId, constituentId, "/audit"));
  return readAll(listOf(body, "entries"), readAuditEntry);
}

// --- Helpers ---------------------------------------------------------------------------------

/** The time a text parses to; a text that does not parse counts as later than every time. */
export function timeOrLast(value: string | null | undefined): number {
  if (!value) return Number.POSITIVE_INFINITY;
  const time = Date.parse(value);
  return Number.isFinite(time) ? time : Number.POSITIVE_INFINITY;
}

/** A new list, oldest first; equal times by id; times that do not parse last. */
export function sortActivity(items: readonly ActivityItem[]): ActivityItem[] {
  const keyed = items.map((item) => ({ item, time: timeOrLast(item.at) }));
  keyed.sort((a, b) => {
    if (a.time !== b.time) return a.time < b.time ? -1 : 1;
    return a.item.id.localeCompare(b.item.id);
  });
  return keyed.map((entry) => entry.item);
}

/**
 * The first appointment at or after now (a time that does not parse counts as infinitely late,
 * so it stays in); null when there is none.
 */
export function nextAppointment(
  appointments: readonly ConstituentAppointment[],
  now: number | Date = Date.now(),
): ConstituentAppointment | null {
  const reference = typeof now === "number" ? now : now.getTime();
  let best: { appointment: ConstituentAppointment; time: number } | null = null;
  for (const appointment of appointments) {
    const time = timeOrLast(appointment.at);
    if (time < reference) continue;
    if (best === null || time < best.time) best = { appointment, time };
  }
  return best?.appointment ?? null;
}

export function isProfileEmpty(profile: ConstituentProfile): boolean {
  return (
    profile.addressLine === null &&
    profile.preferredContact === null &&
    profile.language === null &&
    profile.riding === null &&
    profile.memberSince === null &&
    profile.household === null &&
    profile.consentOnFile === null &&
    profile.labels.length === 0
  );
}
