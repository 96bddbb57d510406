// Outside contacts: their kinds, the records the service answers, the dialog's form, and the
// requests of the contacts screen.
import { redirect, type LoaderFunctionArgs } from "react-router";
import { LoadFailed, requestJson } from "../../foundation/data/request";
import { getActiveOrgId } from "../../foundation/stores/sessionStore";
import { apiFetch } from "../../foundation/transport/api";

export const contactTypes = [
  { value: "government_office", label: "Government office" },
  { value: "ministry", label: "Ministry" },
  { value: "municipality", label: "Municipality" },
  { value: "nonprofit", label: "Nonprofit" },
  { value: "business", label: "Business" },
  { value: "individual", label: "Individual" },
  { value: "other", label: "Other" },
] as const;

/** The label of a kind; a kind outside the table shows as sent. */
export function contactKindLabel(kind: unknown): string {
  const found = contactTypes.find((type) => type.value === kind);
  if (found) return found.label;
  return typeof kind === "string" ? kind : "";
}

export interface ContactSummary {
  id: string;
  kind: string;
  name: string;
  title?: string | null;
  organizationName?: string | null;
  caseCount?: number | null;
  openCaseCount?: number | null;
}

export interface ContactRecord {
  id: string;
  kind: string;
  name: string;
  title?: string | null;
  organizationName?: string | null;
  email?: string | null;
  phone?: string | null;
  website?: string | null;
  addressLine1?: string | null;
  city?: string | null;
  province?: string | null;
  postalCode?: string | null;
  notes?: string | null;
}

export interface ContactCase {
  id: string;
  title?: string | null;
  status?: string | null;
  role?: string | null;
  openedAt?: string | null;
  preferredName?: string | null;
  constituentPreferredName?: string | null;
  firstName?: string | null;
  constituentFirstName?: string | null;
  lastName?: string | null;
  constituentLastName?: string | null;
}

export interface ContactDetail {
  contact: ContactRecord;
  caseCount?: number | null;
  statusCounts?: Record<string, number> | null;
  cases?: ContactCase[] | null;
}

const formKeys = [
  "kind",
  "name",
  "organizationName",
  "title",
  "email",
  "phone",
  "website",
  "addressLine1",
  "city",
  "province",
  "postalCode",
  "notes",
] as const;

type FormKey = (typeof formKeys)[number];

/** The values of the create and edit dialog, all texts; `id` only for a saved contact. */
export type ContactForm = { id?: string } & Record<FormKey, string>;

export function blankContactForm(): ContactForm {
  const form = Object.fromEntries(formKeys.map((key) => [key, ""])) as ContactForm;
  form.kind = "government_office";
  return form;
}

/** The edit form of a saved contact: every text field, a missing one as empty text. */
export function contactFormFrom(contact: ContactRecord): ContactForm {
  const form = blankContactForm();
  for (const key of formKeys) {
    const value = (contact as unknown as Record<string, unknown>)[key];
    form[key] = typeof value === "string" ? value : "";
  }
  form.id = contact.id;
  return form;
}

/** A number the service sent as a count, else 0. */
export function countOf(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : 0;
}

/** "3 cases", "1 case". */
export const plural = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

const text = (value: unknown) => (typeof value === "string" ? value.trim() : "");

/** Title and organization joined by " · ", or "" when both are empty. */
export function titleLine(record: { title?: string | null; organizationName?: string | null }) {
  return [text(record.title), text(record.organizationName)].filter(Boolean).join(" · ");
}

/** The office the contact routes use; without one they send the user to the workspace. */
function officeOrRedirect(): string {
  const office = getActiveOrgId();
  if (!office) throw redirect("/dashboard");
  return office;
}

export function contactsLoader(): { organizationId: string } {
  return { organizationId: officeOrRedirect() };
}

export async function contactDetailLoader({ params }: LoaderFunctionArgs): Promise<ContactDetail> {
  const office = officeOrRedirect();
  const id = params.contactId ?? "";
  const detail = await requestJson<ContactDetail>(
    `/api/crm/contacts/${encodeURIComponent(id)}?organizationId=${encodeURIComponent(office)}`,
  );
  if (
    !detail ||
    typeof detail !== "object" ||
    !detail.contact ||
    typeof detail.contact !== "object"
  ) {
    throw new LoadFailed(200);
  }
  return detail;
}

/** The office's contacts, filtered by the query when it is not empty. */
export async function listContacts(office: string, query: string): Promise<ContactSummary[]> {
  const params = new URLSearchParams({ organizationId: office });
  if (query !== "") params.set("search", query);
  const answer = await requestJson<unknown>(`/api/crm/contacts?${params.toString()}`);
  if (!Array.isArray(answer)) throw new LoadFailed(200);
  return answer.filter(
    (item): item is ContactSummary =>
      typeof item === "object" &&
      item !== null &&
      (typeof item.id === "string" || typeof item.id === "number"),
  );
}

export type SaveResult = { ok: true; id: string | null } | { ok: false };

/** Creates (no id) or updates (with id) a contact; the body holds every field as typed. */
export async function saveContact(office: string, form: ContactForm): Promise<SaveResult> {
  const body = Object.fromEntries(formKeys.map((key) => [key, form[key]]));
  const query = `?organizationId=${encodeURIComponent(office)}`;
  const path =
    form.id === undefined
      ? `/api/crm/contacts${query}`
      : `/api/crm/contacts/${encodeURIComponent(form.id)}${query}`;
  let response: Response;
  try {
    response = await apiFetch(path, {
      method: form.id === undefined ? "POST" : "PATCH",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
  } catch {
    return { ok: false };
  }
  if (response.status < 200 || response.status > 299) return { ok: false };
  let saved: unknown = null;
  try {
    saved = JSON.parse(await response.text());
  } catch {
    saved = null;
  }
  const id =
    typeof saved === "object" && saved !== null ? (saved as { id?: unknown }).id : undefined;
  return { ok: true, id: typeof id === "string" || typeof id === "number" ? String(id) : null };
}
