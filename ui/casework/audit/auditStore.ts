// The case audit store: per office and case, the audit entries the client keeps in session
// storage, newest first: confirmed ones (shown only while the service has no audit route)
// and pending ones (until the service's log shows a matching entry).
import { CASE_AUDIT_KEY } from "../../foundation/stores/sessionStore";
import { readStoredJson, writeStoredJson } from "../records/storage";
import { entriesMatch, readAuditEntry, type AuditEntry } from "./auditEntry";

export { CASE_AUDIT_KEY };

type Store = Record<string, AuditEntry[]>;

const storeKey = (office: string, caseId: string) => `${office}:${caseId}`;

function readStore(): Store {
  const raw = readStoredJson(CASE_AUDIT_KEY);
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return {};
  const store: Store = {};
  for (const [key, list] of Object.entries(raw as Record<string, unknown>)) {
    if (!Array.isArray(list)) continue;
    store[key] = list
      .map((value) =>
        readAuditEntry(
          value,
          !!(
            value &&
            typeof value === "object" &&
            (value as { pending?: unknown }).pending === true
          ),
        ),
      )
      .filter((entry): entry is AuditEntry => entry !== null);
  }
  return store;
}

function writeEntries(office: string, caseId: string, entries: AuditEntry[]): void {
  const store = readStore();
  if (entries.length === 0) delete store[storeKey(office, caseId)];
  else store[storeKey(office, caseId)] = entries;
  writeStoredJson(CASE_AUDIT_KEY, store);
}

/** The stored entries of one case, newest first. */
export function storedAuditEntries(office: string, caseId: string): AuditEntry[] {
  return readStore()[storeKey(office, caseId)] ?? [];
}

/** Keeps an entry the service confirmed: drops the same id and the pending ones it matches. */
export function keepConfirmed(office: string, caseId: string, entry: AuditEntry): void {
  const rest = storedAuditEntries(office, caseId).filter(
    (stored) => stored.id !== entry.id && !(stored.pending && entriesMatch(stored, entry)),
  );
  writeEntries(office, caseId, [{ ...entry, pending: false }, ...rest]);
}

/** Keeps an entry the client waits for: it replaces the pending ones it matches. */
export function keepPending(office: string, caseId: string, entry: AuditEntry): void {
  const rest = storedAuditEntries(office, caseId).filter(
    (stored) => !(stored.pending && entriesMatch(stored, entry)),
  );
  writeEntries(office, caseId, [{ ...entry, pending: true }, ...rest]);
}

/**
 * Drops the pending entries that an entry of the service matches; confirmed entries stay.
 * Returns the pending entries that stay.
 */
export function reconcileAudit(
  office: string,
  caseId: string,
  fromService: readonly AuditEntry[],
): AuditEntry[] {
  const stored = storedAuditEntries(office, caseId);
  const kept = stored.filter(
    (entry) => !entry.pending || !fromService.some((seen) => entriesMatch(seen, entry)),
  );
  if (kept.length !== stored.length) writeEntries(office, caseId, kept);
  return kept.filter((entry) => entry.pending);
}
