// The case detail as the case page reads it: the service's answer read defensively, the route
// loader, and the timeline entries built from it.
import { redirect, type LoaderFunctionArgs } from "react-router";
import { LoadFailed, requestJson } from "../../foundation/data/request";
import { getActiveOrgId } from "../../foundation/stores/sessionStore";
import { readLabel, type LabelRecord } from "../../settings/index";
import { readCaseDocuments, type CaseDocument } from "../documents/documents";
import { isObject, readText, type JsonObject } from "../records/text";
import type { TimelineEntry } from "../timeline/entries";

export interface DetailNote {
  id: string;
  body: string;
  createdAt: string;
  createdByName: string | null;
}

export interface DetailInteraction {
  id: string;
  type: string;
  body: string;
  occurredAt: string;
  staffName: string | null;
  externalContactName: string | null;
}

export interface DetailStatusEvent {
  id: string;
  createdAt: string;
  actorName: string | null;
  fromStatus: string | null;
  toStatus: string | null;
}

export interface CaseContact {
  id: string;
  name: string;
  title: string | null;
  organizationName: string | null;
  kind: string | null;
  role: string | null;
  email: string | null;
  phone: string | null;
  notes: string | null;
}

export interface RelatedCase {
  id: string;
  title: string;
  status: string | null;
  priority: string | null;
  openedAt: string | null;
}

export interface CaseDetail {
  /** The service's case record, read field by field where shown. */
  case: JsonObject;
  notes: DetailNote[];
  interactions: DetailInteraction[];
  /** Null when the service sends no status events. */
  statusEvents: DetailStatusEvent[] | null;
  documents: CaseDocument[];
  contacts: CaseContact[];
  relatedCases: RelatedCase[];
  labels: LabelRecord[];
}

export interface CasePageData {
  detail: CaseDetail;
  organizationId: string;
  /** The case id of the address. */
  caseId: string;
}

const list = (value: unknown): JsonObject[] =>
  Array.isArray(value) ? value.filter((item): item is JsonObject => isObject(item)) : [];

/** Text as sent (not trimmed), empty when it is no text: bodies keep their line breaks. */
const bodyText = (value: unknown): string => (typeof value === "string" ? value : "");

/** A time as sent, empty when it is no text; the timeline puts what does not parse under "Undated". */
const timeText = (value: unknown): string => readText(value) ?? "";

/** Reads the case detail; null when the answer is no object or carries no case object. */
export function readCaseDetail(body: unknown): CaseDetail | null {
  if (!isObject(body) || !isObject(body.case)) return null;
  const notes: DetailNote[] = [];
  for (const raw of list(body.notes)) {
    const id = readText(raw.id);
    if (id === null) continue;
    notes.push({
      id,
      body: bodyText(raw.body),
      createdAt: timeText(raw.createdAt),
      createdByName: readText(raw.createdByName),
    });
  }
  const interactions: DetailInteraction[] = [];
  for (const raw of list(body.interactions)) {
    const id = readText(raw.id);
    if (id === null) continue;
    interactions.push({
      id,
      type: readText(raw.type) ?? "",
      body: bodyText(raw.body),
      occurredAt: timeText(raw.occurredAt),
      staffName: readText(raw.staffName),
      externalContactName: readText(raw.externalContactName),
    });
  }
  let statusEvents: DetailStatusEvent[] | null = null;
  if (Array.isArray(body.statusEvents)) {
    statusEvents = [];
    for (const raw of list(body.statusEvents)) {
      const id = readText(raw.id);
      if (id === null) continue;
      statusEvents.push({
        id,
        createdAt: timeText(raw.createdAt),
        actorName: readText(raw.actorName),
        fromStatus: readText(raw.fromStatus),
        toStatus: readText(raw.toStatus),
      });
    }
  }
  const contacts: CaseContact[] = [];
  for (const raw of list(body.contacts)) {
    const id = readText(raw.id);
    const name = readText(raw.name);
    if (id === null || name === null) continue;
    contacts.push({
      id,
      name,
      title: readText(raw.title),
      organizationName: readText(raw.organizationName),
      kind: readText(raw.kind),
      role: readText(raw.role),
      email: readText(raw.email),
      phone: readText(raw.phone),
      notes: readText(raw.notes),
    });
  }
  const relatedCases: RelatedCase[] = [];
  for (const raw of list(body.relatedCases)) {
    const id = readText(raw.id);
    const title = readText(raw.title);
    if (id === null || title === null) continue;
    relatedCases.push({
      id,
      title,
      status: readText(raw.status),
      priority: readText(raw.priority),
      openedAt: readText(raw.openedAt),
    });
  }
  const labels = Array.isArray(body.labels)
    ? body.labels.map(readLabel).filter((label): label is LabelRecord => label !== null)
    : [];
  return {
    case: body.case,
    notes,
    interactions,
    statusEvents,
    documents: readCaseDocuments(body.documents),
    contacts,
    relatedCases,
    labels,
  };
}

export const caseDetailPath = (office: string, caseId: string) =>
  `/api/crm/cases/${encodeURIComponent(caseId)}?organizationId=${encodeURIComponent(office)}`;

/** Loader of "/dashboard/cases/:caseId". */
export async function caseDetailLoader({ params }: LoaderFunctionArgs): Promise<CasePageData> {
  const organizationId = getActiveOrgId();
  if (organizationId === null) throw redirect("/dashboard");
  const caseId = params.caseId ?? "";
  const body = await requestJson<unknown>(caseDetailPath(organizationId, caseId));
  const detail = readCaseDetail(body);
  if (detail === null) throw new LoadFailed(200);
  return { detail, organizationId, caseId };
}

/** The timeline of the case page: notes, calls and emails, status changes and files. */
export function caseTimelineEntries(detail: CaseDetail): TimelineEntry[] {
  const entries: TimelineEntry[] = [];
  for (const note of detail.notes) {
    entries.push({
      kind: "note",
      id: note.id,
      at: note.createdAt,
      author: note.createdByName ?? "Staff",
      body: note.body,
    });
  }
  for (const interaction of detail.interactions) {
    entries.push({
      kind: interaction.type === "phone_call" ? "call" : "email",
      id: interaction.id,
      at: interaction.occurredAt,
      author: interaction.staffName ?? "Staff",
      counterpart: interaction.externalContactName,
      body: interaction.body,
    });
  }
  for (const event of detail.statusEvents ?? []) {
    entries.push({
      kind: "status",
      id: event.id,
      at: event.createdAt,
      author: event.actorName,
      from: event.fromStatus,
      to: event.toStatus,
    });
  }
  for (const document of detail.documents) {
    const at = document.uploadedAt ?? document.createdAt;
    if (at === null) continue;
    entries.push({
      kind: "document",
      id: `document-${document.id}`,
      at,
      author: document.uploadedByName,
      filename: document.filename,
    });
  }
  // Ids only need to be unique within the list: a note and a call may share one at the service.
  const seen = new Set<string>();
  return entries.map((entry) => {
    if (!seen.has(entry.id)) {
      seen.add(entry.id);
      return entry;
    }
    let n = 2;
    while (seen.has(`${entry.id}~${n}`)) n += 1;
    const id = `${entry.id}~${n}`;
    seen.add(id);
    return { ...entry, id };
  });
}
