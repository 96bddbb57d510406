// The contact-method change with its audit trail, and the case audit log read.
import { CaseRequestError } from "../records/errors";
import { normalizeContactMethod } from "../records/contactMethods";
import { caseworkRequest, isSuccess, jsonRequest } from "../records/request";
import { newestFirst, readAuditEntries, readAuditEntry, type AuditEntry } from "./auditEntry";
import { keepConfirmed, keepPending, reconcileAudit, storedAuditEntries } from "./auditStore";

const caseFailure = (reason: CaseRequestError["reason"]) => new CaseRequestError(reason);

const casePath = (office: string, caseId: string, rest = "") =>
  `/api/crm/cases/${encodeURIComponent(caseId)}${rest}?organizationId=${encodeURIComponent(office)}`;

function randomId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function")
    return crypto.randomUUID();
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

/** The audit entries an answer carries: `entries`, `audit`, a single `audit`/`entry`, or itself. */
function entriesInAnswer(body: unknown): unknown[] {
  if (!body || typeof body !== "object" || Array.isArray(body)) return [];
  const answer = body as Record<string, unknown>;
  if (Array.isArray(answer.entries)) return answer.entries;
  if (Array.isArray(answer.audit)) return answer.audit;
  for (const single of [answer.audit, answer.entry]) {
    if (single && typeof single === "object" && !Array.isArray(single)) return [single];
  }
  return "field" in answer ? [answer] : [];
}

/** The service's audit log of a case: "missing" on 404, "failed" on any other failure. */
export async function fetchCaseAudit(office: string, caseId: string): Promise<AuditEntry[]> {
  const answer = await caseworkRequest(casePath(office, caseId, "/audit"), undefined, caseFailure);
  if (answer.status === 404) throw caseFailure("missing");
  if (!isSuccess(answer.status)) throw caseFailure("failed");
  const body = answer.body;
  const list = Array.isArray(body)
    ? body
    : body && typeof body === "object" && Array.isArray((body as { entries?: unknown }).entries)
      ? (body as { entries: unknown[] }).entries
      : null;
  if (list === null) throw caseFailure("failed");
  return readAuditEntries(list);
}

export interface ContactMethodChange {
  organizationId: string;
  caseId: string;
  contactMethod: string;
  /** The method shown before the change. */
  previous: string | null;
  /** The signed-in user's name. */
  actorName: string;
}

/**
 * Sends the change and records its audit entry: the one the answer carries, else the newest
 * matching one of the service's log, else a pending entry of the client's own.
 */
export async function updateContactMethod(change: ContactMethodChange): Promise<void> {
  const { organizationId: office, caseId, contactMethod, previous, actorName } = change;
  const method = normalizeContactMethod(contactMethod);
  if (method === null) throw new CaseRequestError("failed", "contactMethod");

  const answer = await caseworkRequest(
    casePath(office, caseId),
    jsonRequest("PATCH", { contactMethod: method }),
    caseFailure,
  );
  if (answer.status === 404) throw caseFailure("missing");
  if (!isSuccess(answer.status)) throw caseFailure("failed");

  const isChange = (entry: AuditEntry) =>
    entry.field === "contact_method" && entry.newValue === method;

  const carried = readAuditEntries(entriesInAnswer(answer.body));
  if (carried.length > 0) {
    const entry = carried.find(isChange);
    if (entry) {
      keepConfirmed(office, caseId, {
        ...entry,
        oldValue: entry.oldValue ?? previous,
        actorName: entry.actorName.trim() || "Staff",
      });
    }
    return;
  }

  try {
    const logged = newestFirst((await fetchCaseAudit(office, caseId)).filter(isChange))[0];
    if (logged) {
      keepConfirmed(office, caseId, logged);
      return;
    }
  } catch {
    // The log could not be read: the change is kept as pending below.
  }

  const pending = readAuditEntry({
    id: `pending-audit-${randomId()}`,
    at: new Date().toISOString(),
    actorName: actorName.trim() || "You",
    field: "contact_method",
    oldValue: previous,
    newValue: method,
  });
  if (pending) keepPending(office, caseId, pending);
}

/** The audit entries to show for a case, newest first, with the pending ones still waited for. */
export async function loadCaseAudit(office: string, caseId: string): Promise<AuditEntry[]> {
  let fromService: AuditEntry[];
  try {
    fromService = await fetchCaseAudit(office, caseId);
  } catch (error) {
    if (!(error instanceof CaseRequestError) || error.reason !== "missing") throw error;
    // No audit route: what this window kept, confirmed and pending.
    reconcileAudit(office, caseId, []);
    const stored = storedAuditEntries(office, caseId);
    if (stored.length === 0) throw error;
    return newestFirst(stored);
  }
  const pending = reconcileAudit(office, caseId, fromService);
  return newestFirst([...fromService, ...pending]);
}
