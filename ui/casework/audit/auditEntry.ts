// Case audit entries as the service sends them and as the client keeps them, and the
// sentence that tells one.
import { statusLabel } from "../../foundation/vocabulary/status";
import { contactMethodLabel } from "../records/contactMethods";

export interface AuditEntry {
  id: string;
  at: string;
  actorName: string;
  field: string;
  oldValue: string | null;
  newValue: string | null;
  /** True only for an entry the client waits to see confirmed by the service. */
  pending: boolean;
}

function text(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  return trimmed === "" ? null : trimmed;
}

/** One entry read from the service (or the store); null without an id or a time. */
export function readAuditEntry(value: unknown, pending = false): AuditEntry | null {
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  const raw = value as Record<string, unknown>;
  const id = text(raw.id);
  const at = text(raw.at) ?? text(raw.createdAt);
  if (id === null || at === null) return null;
  return {
    id,
    at,
    actorName: text(raw.actorName) ?? text(raw.actor) ?? "Staff",
    field: text(raw.field) ?? "contact_method",
    oldValue: text(raw.oldValue),
    newValue: text(raw.newValue),
    pending,
  };
}

/** Every readable entry of a list; the others are dropped. */
export function readAuditEntries(values: readonly unknown[]): AuditEntry[] {
  return values
    .map((value) => readAuditEntry(value))
    .filter((entry): entry is AuditEntry => entry !== null);
}

/** Two entries match when they change the same field to the same value. */
export function entriesMatch(
  a: Pick<AuditEntry, "field" | "newValue">,
  b: Pick<AuditEntry, "field" | "newValue">,
): boolean {
  return a.field === b.field && a.newValue === b.newValue;
}

function timeOf(entry: AuditEntry): number | null {
  const time = Date.parse(entry.at);
  return Number.isFinite(time) ? time : null;
}

/** Newest first; stable, and a time that does not parse compares equal to every other. */
export function newestFirst(entries: readonly AuditEntry[]): AuditEntry[] {
  return [...entries].sort((a, b) => {
    const ta = timeOf(a);
    const tb = timeOf(b);
    if (ta === null || tb === null) return 0;
    return tb - ta;
  });
}

function fieldName(field: string): string {
  return field === "contact_method" ? "contact method" : field.split("_").join(" ");
}

function valueText(field: string, value: string): string {
  if (field === "contact_method") return contactMethodLabel(value);
  if (field === "status") return statusLabel(value);
  return value;
}

/** "Ana changed contact method from Phone to Email", or "Staff set due date to empty". */
export function auditSentence(
  entry: Pick<AuditEntry, "actorName" | "field" | "oldValue" | "newValue">,
): string {
  const actor = entry.actorName.trim() || "Staff";
  const field = fieldName(entry.field);
  const next = entry.newValue === null ? "empty" : valueText(entry.field, entry.newValue);
  if (entry.oldValue !== null)
    return `${actor} changed ${field} from ${valueText(entry.field, entry.oldValue)} to ${next}`;
  return `${actor} set ${field} to ${next}`;
}
