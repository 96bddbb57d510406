import { constituentDisplayName } from "../../foundation/vocabulary/names";
import { normalizeContactMethod, type ContactMethod } from "./contactMethods";
import { isObject, nowIso, readText, type JsonObject } from "./text";

/** A case as the inbox screens use it, normalised from the service's case record. */
export interface CaseItem {
  id: string;
  reference: string;
  title: string;
  summary: string | null;
  /** As sent; older values are mapped only when shown or compared. */
  status: string;
  priority: string;
  contactMethod: ContactMethod | null;
  category: string | null;
  openedAt: string;
  assignedToUserId: string | null;
  assignedToName: string | null;
  constituentName: string;
}

/** "O-" and the last six ASCII letters and digits of the id, upper-cased. */
export function caseReference(id: string): string {
  return `O-${id
    .replace(/[^A-Za-z0-9]/g, "")
    .slice(-6)
    .toUpperCase()}`;
}

function personName(record: JsonObject): string {
  const person: { preferredName?: string; firstName?: string; lastName?: string } = {};
  const preferred = readText(record.constituentPreferredName) ?? readText(record.preferredName);
  const first = readText(record.constituentFirstName) ?? readText(record.firstName);
  const last = readText(record.constituentLastName) ?? readText(record.lastName);
  if (preferred !== null) person.preferredName = preferred;
  if (first !== null) person.firstName = first;
  if (last !== null) person.lastName = last;
  return constituentDisplayName(person);
}

/** Normalises one service case record; null when it has no usable id or title. */
export function normalizeCase(value: unknown): CaseItem | null {
  if (!isObject(value)) return null;
  const id = readText(value.id);
  const title = readText(value.title);
  if (id === null || title === null) return null;
  return {
    id,
    reference: readText(value.reference) ?? caseReference(id),
    title,
    summary: readText(value.summary) ?? readText(value.description),
    status: readText(value.status) ?? "need_more_info",
    priority: readText(value.priority) ?? "normal",
    contactMethod: normalizeContactMethod(value.contactMethod),
    category: readText(value.category),
    openedAt: readText(value.openedAt) ?? readText(value.createdAt) ?? nowIso(),
    assignedToUserId: readText(value.assignedToUserId),
    assignedToName: readText(value.assignedToName),
    constituentName: personName(value),
  };
}
