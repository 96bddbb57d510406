import { normalizeContactMethod } from "../records/contactMethods";
import { CaseRequestError, type RequestReason } from "../records/errors";
import { caseworkRequest, isSuccess, jsonRequest } from "../records/request";
import { isObject, readText } from "../records/text";

/** A constituent entered in the dialog; blank members are left out when sent. */
export interface NewConstituent {
  firstName?: string;
  lastName?: string;
  email?: string;
  phone?: string;
  addressLine1?: string;
  city?: string;
  province?: string;
  postalCode?: string;
  country?: string;
}

export interface NewCaseFields {
  title: string;
  summary?: string;
  category?: string;
  priority: string;
  status: string;
  contactMethod: string | null;
  constituentId?: string;
  constituent?: NewConstituent;
  assignedToUserId?: string;
}

const constituentKeys: ReadonlyArray<keyof NewConstituent> = [
  "firstName",
  "lastName",
  "email",
  "phone",
  "addressLine1",
  "city",
  "province",
  "postalCode",
  "country",
];

/** The new constituent as sent: every member trimmed, blank ones left out. */
export function constituentBody(person: NewConstituent): NewConstituent {
  const body: NewConstituent = {};
  for (const key of constituentKeys) {
    const value = person[key];
    if (typeof value === "string" && value.trim() !== "") body[key] = value.trim();
  }
  return body;
}

const caseError = (reason: RequestReason): Error => new CaseRequestError(reason);

/**
 * Creates a case and answers its id. Raises CaseRequestError: without a known contact
 * method before any request ("failed", field "contactMethod"); "offline" and
 * "unauthorized" from the request step; 400 and 422 "failed" (field "contactMethod" when
 * the answer mentions a contact); 404 "missing"; any other failure, or an answer without
 * an id, "failed".
 */
export async function createCase(organizationId: string, fields: NewCaseFields): Promise<string> {
  const contactMethod = normalizeContactMethod(fields.contactMethod);
  if (contactMethod === null) throw new CaseRequestError("failed", "contactMethod");
  const body: Record<string, unknown> = { title: fields.title };
  if (fields.summary) body.summary = fields.summary;
  if (fields.category) body.category = fields.category;
  body.priority = fields.priority;
  body.status = fields.status;
  body.contactMethod = contactMethod;
  if (fields.constituentId) body.constituentId = fields.constituentId;
  if (fields.constituent) body.constituent = fields.constituent;
  if (fields.assignedToUserId) body.assignedToUserId = fields.assignedToUserId;

  const query = new URLSearchParams([["organizationId", organizationId]]).toString();
  const answer = await caseworkRequest(
    `/api/crm/cases?${query}`,
    jsonRequest("POST", body),
    caseError,
  );
  if (answer.status === 400 || answer.status === 422) {
    const text = JSON.stringify(answer.body) ?? "";
    throw new CaseRequestError(
      "failed",
      text.toLowerCase().includes("contact") ? "contactMethod" : undefined,
    );
  }
  if (answer.status === 404) throw new CaseRequestError("missing");
  if (!isSuccess(answer.status)) throw new CaseRequestError("failed");
  const id = isObject(answer.body) ? readText(answer.body.id) : null;
  if (id === null) throw new CaseRequestError("failed");
  return id;
}
