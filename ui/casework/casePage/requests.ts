// The writes and lookups of the case page. Each answers the HTTP status (null when no answer
// came) and leaves the meaning of the status to the page.
import { apiFetch } from "../../foundation/transport/api";
import { readLabelList, type LabelRecord } from "../../settings/index";
import { isObject, readText } from "../records/text";

const officeQuery = (office: string) => `organizationId=${encodeURIComponent(office)}`;
const casePath = (office: string, caseId: string, rest = "") =>
  `/api/crm/cases/${encodeURIComponent(caseId)}${rest}?${officeQuery(office)}`;

/** The status of an answer, or null when none came. */
export type Outcome = number | null;

export const succeeded = (outcome: Outcome): boolean =>
  outcome !== null && outcome >= 200 && outcome <= 299;

async function send(path: string, method: string, body?: unknown): Promise<Outcome> {
  try {
    const response = await apiFetch(
      path,
      body === undefined
        ? { method }
        : { method, headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) },
    );
    return response.status;
  } catch {
    return null;
  }
}

export function changeStatus(office: string, caseId: string, status: string): Promise<Outcome> {
  return send(casePath(office, caseId), "PATCH", { status });
}

export function changeAssignee(
  office: string,
  caseId: string,
  userId: string | null,
): Promise<Outcome> {
  return send(casePath(office, caseId), "PATCH", { assignedToUserId: userId });
}

export function attachLabel(
  office: string,
  caseId: string,
  label: { labelId: string } | { name: string },
): Promise<Outcome> {
  return send(casePath(office, caseId, "/labels"), "POST", label);
}

export function detachLabel(office: string, caseId: string, labelId: string): Promise<Outcome> {
  return send(casePath(office, caseId, `/labels/${encodeURIComponent(labelId)}`), "DELETE");
}

export interface NoteRequest {
  body: string;
  isPrivate: true;
  status?: string;
}

export interface NewContact {
  name: string;
  organizationName?: string;
  email?: string;
  phone?: string;
}

export interface InteractionRequest {
  type: "phone_call" | "email";
  body: string;
  status?: string;
  externalContactId?: string;
  newContact?: NewContact;
}

export type ComposeRequest =
  { endpoint: "notes"; body: NoteRequest } | { endpoint: "interactions"; body: InteractionRequest };

export function sendCompose(
  office: string,
  caseId: string,
  request: ComposeRequest,
): Promise<Outcome> {
  return send(casePath(office, caseId, `/${request.endpoint}`), "POST", request.body);
}

export interface Member {
  id: string;
  name: string;
}

/** The office's staff; throws when the answer is missing or not a success. */
export async function loadMembers(office: string): Promise<Member[]> {
  const response = await apiFetch(`/api/crm/members?${officeQuery(office)}`);
  if (response.status < 200 || response.status > 299) throw new Error("Request failed.");
  let body: unknown = null;
  try {
    body = JSON.parse(await response.text());
  } catch {
    body = null;
  }
  if (!Array.isArray(body)) return [];
  const members: Member[] = [];
  for (const raw of body) {
    if (!isObject(raw)) continue;
    const id = readText(raw.id);
    if (id === null) continue;
    members.push({ id, name: readText(raw.name) ?? "Staff" });
  }
  return members;
}

/** The office's labels; throws when the answer is missing or not a success. */
export async function loadOfficeLabels(office: string): Promise<LabelRecord[]> {
  const response = await apiFetch(`/api/crm/labels?${officeQuery(office)}`);
  if (response.status < 200 || response.status > 299) throw new Error("Request failed.");
  let body: unknown = null;
  try {
    body = JSON.parse(await response.text());
  } catch {
    body = null;
  }
  return readLabelList(body);
}
