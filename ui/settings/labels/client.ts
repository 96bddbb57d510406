// Requests of the labels screen: the list through the loaders' JSON routine, and the writes,
// whose statuses the dialog turns into messages.
import { requestJson } from "../../foundation/data/request";
import { apiFetch } from "../../foundation/transport/api";
import { readLabelList, type LabelRecord } from "./record";

const office = (organizationId: string) => `organizationId=${encodeURIComponent(organizationId)}`;

/** The office's labels; 401 and 403 throw the sign-in redirect, other failures LoadFailed. */
export async function loadLabels(organizationId: string): Promise<LabelRecord[]> {
  return readLabelList(await requestJson(`/api/crm/labels?${office(organizationId)}`));
}

export interface LabelFields {
  /** The normalised full name. */
  name: string;
  color: string | null;
  description: string | null;
}

/** The status of a write, or null when no answer came. */
export type WriteOutcome = number | null;

async function write(path: string, method: string, fields?: LabelFields): Promise<WriteOutcome> {
  try {
    const response = await apiFetch(
      path,
      fields
        ? {
            method,
            headers: { "Content-Type": "application/json" },
            body: JSON.stringify({
              name: fields.name,
              color: fields.color,
              description: fields.description,
            }),
          }
        : { method },
    );
    return response.status;
  } catch {
    return null;
  }
}

export function createLabel(organizationId: string, fields: LabelFields): Promise<WriteOutcome> {
  return write(`/api/crm/labels?${office(organizationId)}`, "POST", fields);
}

export function updateLabel(
  organizationId: string,
  labelId: string,
  fields: LabelFields,
): Promise<WriteOutcome> {
  return write(
    `/api/crm/labels/${encodeURIComponent(labelId)}?${office(organizationId)}`,
    "PATCH",
    fields,
  );
}

export function deleteLabel(organizationId: string, labelId: string): Promise<WriteOutcome> {
  return write(
    `/api/crm/labels/${encodeURIComponent(labelId)}?${office(organizationId)}`,
    "DELETE",
  );
}

export const succeeded = (outcome: WriteOutcome) =>
  outcome !== null && outcome >= 200 && outcome <= 299;

/** The dialog's message for a failed save of one label. */
export function saveError(outcome: WriteOutcome, group: string): string {
  if (outcome === null) return "Couldn't save the label. Check the connection.";
  if (outcome === 409) return "A label with that name already exists.";
  if (outcome === 422)
    return `Some records already have another “${group.trim()}” label. A record can carry only one label per group, so tidy those up first.`;
  return "Couldn't save the label. Try again.";
}
