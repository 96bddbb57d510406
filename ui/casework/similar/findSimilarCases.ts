import { CaseRequestError, type RequestReason } from "../records/errors";
import { caseworkRequest, isSuccess, jsonRequest } from "../records/request";
import { readSuggestions, type SuggestionsResult } from "../records/similar";

/** What the service compares: an existing case, or the fields of a case being written. */
export type SimilarQuery =
  { caseId: string } | { title: string; summary?: string; category?: string };

const caseError = (reason: RequestReason): Error => new CaseRequestError(reason);

/**
 * Past cases that resemble a case or a draft. Raises CaseRequestError: "offline",
 * "unauthorized", "missing" on 404 and "failed" on any other status outside 200–299.
 */
export async function findSimilarCases(
  organizationId: string,
  body: SimilarQuery,
): Promise<SuggestionsResult> {
  const query = new URLSearchParams([["organizationId", organizationId]]).toString();
  const answer = await caseworkRequest(
    `/api/crm/cases/suggestions?${query}`,
    jsonRequest("POST", body),
    caseError,
  );
  if (answer.status === 404) throw new CaseRequestError("missing");
  if (!isSuccess(answer.status)) throw new CaseRequestError("failed");
  return readSuggestions(answer.body);
}

/** The draft body of the new-case dialog: blank summary and category are left out. */
export function draftQuery(title: string, summary: string, category: string): SimilarQuery {
  const query: { title: string; summary?: string; category?: string } = { title: title.trim() };
  if (summary.trim() !== "") query.summary = summary.trim();
  if (category.trim() !== "") query.category = category.trim();
  return query;
}

/** The similarity as a whole percentage: 0.876 is 88. */
export function similarityPercent(similarity: number): number {
  return Math.round(similarity * 100);
}
