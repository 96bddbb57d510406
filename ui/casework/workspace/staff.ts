// The office's staff for the peek's assignment picker, and the assignment itself.
import { CaseRequestError } from "../records/errors";
import { caseworkRequest, isSuccess, jsonRequest } from "../records/request";
import { isObject, readText } from "../records/text";

export interface StaffMember {
  id: string;
  name: string;
}

const fail = (reason: ConstructorParameters<typeof CaseRequestError>[0]) =>
  new CaseRequestError(reason);

/**
 * GET the office's members. Any status outside 200–299 and any body that is not a list fail;
 * elements without an id are left out and a missing name reads "Staff".
 */
export async function loadStaff(office: string): Promise<StaffMember[]> {
  const answer = await caseworkRequest(
    `/api/crm/members?${new URLSearchParams([["organizationId", office]])}`,
    undefined,
    fail,
  );
  if (!isSuccess(answer.status) || !Array.isArray(answer.body)) {
    throw new CaseRequestError(answer.status === 404 ? "missing" : "failed");
  }
  const members: StaffMember[] = [];
  for (const element of answer.body) {
    if (!isObject(element)) continue;
    const id = readText(element.id);
    if (id === null) continue;
    members.push({ id, name: readText(element.name) ?? "Staff" });
  }
  return members;
}

/** PATCH the case's assignee: a member id, or null for nobody. */
export async function assignCase(
  office: string,
  caseId: string,
  memberId: string | null,
): Promise<void> {
  const answer = await caseworkRequest(
    `/api/crm/cases/${encodeURIComponent(caseId)}?${new URLSearchParams([["organizationId", office]])}`,
    jsonRequest("PATCH", { assignedToUserId: memberId }),
    fail,
  );
  if (!isSuccess(answer.status)) {
    throw new CaseRequestError(answer.status === 404 ? "missing" : "failed");
  }
}
