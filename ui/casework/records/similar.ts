import { isObject, readText } from "./text";

/** A past case that resembles the one being looked at. */
export interface SimilarCase {
  caseId: string;
  title: string;
  status: string;
  /** A fraction: 1 is a full match. */
  similarity: number;
  resolvedAt: string | null;
  externalContactName: string | null;
}

export interface SuggestionsResult {
  similarCases: SimilarCase[];
  suggestion?: string;
}

export function normalizeSimilarCase(value: unknown): SimilarCase | null {
  if (!isObject(value)) return null;
  const caseId = readText(value.caseId);
  const title = readText(value.title);
  if (caseId === null || title === null) return null;
  return {
    caseId,
    title,
    status: readText(value.status) ?? "closed",
    similarity:
      typeof value.similarity === "number" && Number.isFinite(value.similarity)
        ? value.similarity
        : 0,
    resolvedAt: readText(value.resolvedAt),
    externalContactName: readText(value.externalContactName),
  };
}

/** Reads the suggestions answer; a missing or malformed list reads as empty. */
export function readSuggestions(body: unknown): SuggestionsResult {
  const value = isObject(body) ? body : {};
  const list = Array.isArray(value.similarCases) ? value.similarCases : [];
  const similarCases: SimilarCase[] = [];
  for (const element of list) {
    const similar = normalizeSimilarCase(element);
    if (similar) similarCases.push(similar);
  }
  const suggestion = readText(value.suggestion);
  return suggestion === null ? { similarCases } : { similarCases, suggestion };
}
