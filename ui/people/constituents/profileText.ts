// How the constituent page words and orders what the record client reads: the title line,
// the breadcrumb tail, dates, consent, the audit log's fields and values, and the timeline
// entries made from activity items.
import {
  contactMethodLabel,
  normalizeContactMethod,
  type TimelineEntry,
} from "../../casework/index";
import { formatDate } from "../../foundation/vocabulary/format";
import { normalizeStatus } from "../../foundation/vocabulary/status";
import { tabLabel, type RecordTab } from "../../foundation/workspace/paths";
import {
  timeOrLast,
  type ActivityItem,
  type AuditAction,
  type ConstituentAppointment,
  type ConstituentDocument,
  type ConstituentPerson,
  type ConstituentProfile,
  type RecordAuditEntry,
} from "./records";

const joinParts = (parts: ReadonlyArray<string | null | undefined>, separator: string) =>
  parts.filter((part): part is string => typeof part === "string" && part !== "").join(separator);

/** "Prefers phone", "Prefers walk-in"; any other value after "Prefers " as sent. */
export function preferredContactText(value: string): string {
  const method = normalizeContactMethod(value);
  return `Prefers ${method ? contactMethodLabel(method).toLowerCase() : value}`;
}

/** The address: the profile's line, then city and province, then the postal code. */
export function addressText(person: ConstituentPerson, profile: ConstituentProfile | null): string {
  return joinParts(
    [profile?.addressLine, joinParts([person.city, person.province], " "), person.postalCode],
    ", ",
  );
}

/** Phone, email, address, preferred contact and language joined by " · ". */
export function titleLine(person: ConstituentPerson, profile: ConstituentProfile | null): string {
  return joinParts(
    [
      person.phone,
      person.email,
      addressText(person, profile),
      profile?.preferredContact ? preferredContactText(profile.preferredContact) : null,
      profile?.language,
    ],
    " · ",
  );
}

/** The riding, else the city, else "Record". */
export function breadcrumbTail(
  person: ConstituentPerson,
  profile: ConstituentProfile | null,
): string {
  return profile?.riding ?? person.city ?? "Record";
}

/** A tab's label, with its count where one is known and above 0. */
export function recordTabText(
  tab: RecordTab,
  counts: { cases: number; documents: number | null; appointments: number | null },
): string {
  const label = tabLabel(tab);
  const count =
    tab === "cases"
      ? counts.cases
      : tab === "documents"
        ? counts.documents
        : tab === "appointments"
          ? counts.appointments
          : null;
  return count !== null && count > 0 ? `${label} ${count}` : label;
}

// --- Dates -----------------------------------------------------------------------------------

function parsed(value: string | null | undefined): Date | null {
  if (!value) return null;
  const time = Date.parse(value);
  return Number.isFinite(time) ? new Date(time) : null;
}

const formats = new Map<string, Intl.DateTimeFormat>();
function formatWith(key: string, options: Intl.DateTimeFormatOptions, date: Date): string {
  let format = formats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(undefined, options);
    formats.set(key, format);
  }
  return format.format(date);
}

/** "Mar 2024": month and year of the record's start, or the text as sent when it is no date. */
export function memberSinceText(value: string | null): string {
  if (value === null) return "—";
  const date = parsed(value);
  return date ? formatWith("since", { month: "short", year: "numeric" }, date) : value;
}

const clock = (date: Date) => formatWith("clock", { hour: "numeric", minute: "2-digit" }, date);

/** "Tue, Mar 4 · 10:30 AM"; "—" when it is no date. */
export function appointmentTime(value: string): string {
  const date = parsed(value);
  if (!date) return "—";
  return `${formatWith("day", { weekday: "short", month: "short", day: "numeric" }, date)} · ${clock(date)}`;
}

/** "Mar 4, 2025 · 10:30 AM"; "—" when it is no date. */
export function auditTime(value: string): string {
  const date = parsed(value);
  if (!date) return "—";
  return `${formatWith("audit", { month: "short", day: "numeric", year: "numeric" }, date)} · ${clock(date)}`;
}

/** "—"; "No"; "Yes"; "Yes · Mar 4, 2025". */
export function consentText(profile: ConstituentProfile): string {
  if (profile.consentOnFile === null) return "—";
  if (!profile.consentOnFile) return "No";
  return profile.consentAt ? `Yes · ${formatDate(profile.consentAt)}` : "Yes";
}

// --- Orders ----------------------------------------------------------------------------------

/** Newest first; a document without a date counts as time zero and comes last. */
export function documentsInOrder(documents: readonly ConstituentDocument[]): ConstituentDocument[] {
  const time = (d: ConstituentDocument) => {
    const t = d.createdAt ? Date.parse(d.createdAt) : Number.NaN;
    return Number.isFinite(t) ? t : 0;
  };
  return [...documents].sort((a, b) => time(b) - time(a));
}

/** Oldest first, past visits included; a time that does not parse comes last. */
export function appointmentsInOrder(
  appointments: readonly ConstituentAppointment[],
): ConstituentAppointment[] {
  return [...appointments].sort((a, b) => {
    const ta = timeOrLast(a.at);
    const tb = timeOrLast(b.at);
    return ta === tb ? 0 : ta < tb ? -1 : 1;
  });
}

/** Newest first; entries whose time does not parse after all others. */
export function auditInOrder(entries: readonly RecordAuditEntry[]): RecordAuditEntry[] {
  const time = (e: RecordAuditEntry) => {
    const t = Date.parse(e.at);
    return Number.isFinite(t) ? t : Number.NEGATIVE_INFINITY;
  };
  return [...entries].sort((a, b) => {
    const ta = time(a);
    const tb = time(b);
    return ta === tb ? 0 : ta > tb ? -1 : 1;
  });
}

// --- Audit log -------------------------------------------------------------------------------

/** "postalCode" and "postal-code" are "postal_code". */
export function auditFieldKey(field: string): string {
  return field
    .trim()
    .replace(/([a-z0-9])([A-Z])/g, "$1_$2")
    .replace(/[\s-]+/g, "_")
    .toLowerCase();
}

const fieldLabels: Readonly<Record<string, string>> = {
  phone: "Phone",
  email: "Email",
  contact_method: "Preferred contact",
  preferred_contact: "Preferred contact",
  address: "Address",
  address_line: "Address",
  language: "Language",
  record: "Record",
  constituent: "Record",
  household: "Household",
  riding: "Riding",
  city: "City",
  province: "Province",
  postal_code: "Postal code",
  consent: "Consent",
  consent_on_file: "Consent",
  labels: "Labels",
  first_name: "First name",
  last_name: "Last name",
  name: "Name",
};

/** The field's label; a field outside the table as sent, underscores as blanks. */
export function auditFieldLabel(field: string): string {
  return fieldLabels[auditFieldKey(field)] ?? field.replace(/_/g, " ");
}

export const auditActionLabels: Readonly<Record<AuditAction, string>> = {
  created: "Created",
  deleted: "Deleted",
  archived: "Archived",
  merged: "Merged",
  updated: "Updated",
};

/**
 * A value as shown, split where a line may break: a contact method by its label, an e-mail
 * address with a break opportunity just before its at sign, "—" for none.
 */
export function auditValueParts(field: string, value: string | null): string[] {
  if (value === null) return ["—"];
  const key = auditFieldKey(field);
  if (key === "contact_method" || key === "preferred_contact") {
    const method = normalizeContactMethod(value);
    if (method) return [contactMethodLabel(method)];
  }
  const at = value.indexOf("@", 1);
  return at > 0 ? [value.slice(0, at), value.slice(at)] : [value];
}

// --- Timeline --------------------------------------------------------------------------------

/** The timeline entry of one activity item. */
export function timelineEntry(item: ActivityItem): TimelineEntry {
  const base = {
    id: item.id,
    at: item.at,
    ...(item.title !== "" ? { caseTitle: item.title } : {}),
  };
  const author = item.actor ?? "Staff";
  switch (item.kind) {
    case "case":
      return { kind: "opened", ...base, ...(item.actor !== null ? { author: item.actor } : {}) };
    case "call":
    case "email":
      return {
        kind: item.kind,
        ...base,
        author,
        ...(item.counterparty !== null ? { counterpart: item.counterparty } : {}),
        body: item.body ?? "",
      };
    case "interaction":
      return item.status !== null
        ? { kind: "status", ...base, author, to: item.status }
        : { kind: "note", ...base, author, body: item.body ?? "" };
  }
}

export const timelineEntries = (items: readonly ActivityItem[]) => items.map(timelineEntry);

// --- Status pills ----------------------------------------------------------------------------

type PillFamily = "stone" | "violet" | "amber" | "orange" | "blue" | "teal" | "red" | "green";

const pillFamilies: Readonly<Record<string, PillFamily>> = {
  need_more_info: "stone",
  call: "violet",
  review: "violet",
  waiting_on_client: "amber",
  waiting_on_constituent: "amber",
  waiting_on_department: "orange",
  waiting_on_external: "orange",
  submit_to_department: "blue",
  send_update: "teal",
  hold: "red",
  closed: "green",
};

/** The pill colours of a status: by the value as sent, then normalised, then "need more info". */
export function pillFamily(status: string): PillFamily {
  return pillFamilies[status] ?? pillFamilies[normalizeStatus(status)] ?? "stone";
}
