// The palette's two searches: constituents through the service's lookup, cases by matching the
// office's full case list.
import { InboxRequestError, loadAllCases, type CaseItem } from "../../casework/records";
import { apiFetch } from "../../foundation/transport/api";
import { constituentDisplayName } from "../../foundation/vocabulary/names";
import { queryWords } from "../workspace/navigation";

export type PaletteRequestReason = "offline" | "unauthorized" | "failed";

/** The error of the palette's searches; the reason doubles as the message. */
export class PaletteRequestError extends Error {
  readonly reason: PaletteRequestReason;

  constructor(reason: PaletteRequestReason) {
    super(reason);
    this.name = "PaletteRequestError";
    this.reason = reason;
  }
}

export interface ConstituentResult {
  id: string;
  name: string;
  email: string | null;
  place: string | null;
}

export interface CaseResult {
  id: string;
  reference: string;
  title: string;
}

/** How many matching cases the palette lists. */
export const CASE_RESULT_LIMIT = 20;

function text(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  return trimmed === "" ? null : trimmed;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** One element of the lookup's answer; null without an id or without any name. */
export function readConstituentResult(value: unknown): ConstituentResult | null {
  if (!isObject(value)) return null;
  const id = text(value.id);
  if (id === null) return null;
  const preferredName = text(value.preferredName);
  const firstName = text(value.firstName);
  const lastName = text(value.lastName);
  if (preferredName === null && firstName === null && lastName === null) return null;
  const place = [text(value.city), text(value.province)].filter((part) => part !== null);
  return {
    id,
    name: constituentDisplayName({ preferredName, firstName, lastName }),
    email: text(value.email),
    place: place.length > 0 ? place.join(", ") : null,
  };
}

/** The answer's results: a body that is not a list gives none. */
export function readConstituentResults(body: unknown): ConstituentResult[] {
  if (!Array.isArray(body)) return [];
  const results: ConstituentResult[] = [];
  for (const element of body) {
    const result = readConstituentResult(element);
    if (result) results.push(result);
  }
  return results;
}

export async function searchConstituents(
  organizationId: string,
  searchText: string,
): Promise<ConstituentResult[]> {
  const query = new URLSearchParams([
    ["organizationId", organizationId],
    ["search", searchText],
  ]);
  let response: Response;
  try {
    response = await apiFetch(`/api/crm/constituents?${query.toString()}`);
  } catch {
    throw new PaletteRequestError("offline");
  }
  if (response.status === 401 || response.status === 403)
    throw new PaletteRequestError("unauthorized");
  if (response.status < 200 || response.status > 299) throw new PaletteRequestError("failed");
  let body: unknown;
  try {
    body = JSON.parse(await response.text());
  } catch {
    throw new PaletteRequestError("failed");
  }
  return readConstituentResults(body);
}

/** A case as the palette matches it: the result and its lower-cased search text. */
export interface MatchableCase {
  result: CaseResult;
  text: string;
}

/** The text a case is matched by, lower-cased: reference, title, summary and constituent name. */
export function matchableCase(item: CaseItem): MatchableCase {
  const text = [item.reference, item.title, item.summary, item.constituentName]
    .filter((part): part is string => !!part)
    .join(" ")
    .toLowerCase();
  return { result: { id: item.id, reference: item.reference, title: item.title }, text };
}

/** The first matching cases of the list, in list order (the navigation's match rule). */
export function matchCases(cases: readonly MatchableCase[], searchText: string): CaseResult[] {
  const words = queryWords(searchText);
  const results: CaseResult[] = [];
  for (const entry of cases) {
    if (!words.every((word) => entry.text.includes(word))) continue;
    results.push(entry.result);
    if (results.length === CASE_RESULT_LIMIT) break;
  }
  return results;
}

/**
 * How long a read of the office's case list serves later searches: as long as the host would
 * answer the same read from its response cache. An office of 50,000 cases is some 45 MiB of
 * answer, which takes seconds to send and to read; reading it for every search would keep
 * the palette (and the page, while it reads) busy for that long at each pause in typing.
 */
export const CASE_LIST_MAX_AGE_MS = 30_000;

export type CaseListReader = (organizationId: string) => Promise<readonly MatchableCase[]>;

/**
 * The office's case list for the palette: read through the inbox client, kept for one office
 * for `maxAge` milliseconds from the read's answer; searches during a read share it.
 */
export function createCaseListReader(
  load: (organizationId: string) => Promise<CaseItem[]> = loadAllCases,
  maxAge = CASE_LIST_MAX_AGE_MS,
  now: () => number = () => Date.now(),
): CaseListReader {
  let kept: { office: string; at: number; cases: readonly MatchableCase[] } | null = null;
  let reading: { office: string; promise: Promise<readonly MatchableCase[]> } | null = null;
  return (office) => {
    if (kept && kept.office === office && now() - kept.at < maxAge)
      return Promise.resolve(kept.cases);
    if (reading && reading.office === office) return reading.promise;
    const promise = load(office).then((items) => {
      const cases = items.map(matchableCase);
      kept = { office, at: now(), cases };
      return cases;
    });
    const current = { office, promise };
    reading = current;
    const done = () => {
      if (reading === current) reading = null;
    };
    promise.then(done, done);
    return promise;
  };
}

export async function searchCases(
  organizationId: string,
  searchText: string,
  read: CaseListReader = (office) => loadAllCases(office).then((items) => items.map(matchableCase)),
): Promise<CaseResult[]> {
  let cases: readonly MatchableCase[];
  try {
    cases = await read(organizationId);
  } catch (error) {
    const reason = error instanceof InboxRequestError ? error.reason : null;
    throw new PaletteRequestError(
      reason === "unauthorized" || reason === "offline" ? reason : "failed",
    );
  }
  return matchCases(cases, searchText);
}

export interface PaletteResults {
  constituents: ConstituentResult[];
  cases: CaseResult[];
}

/**
 * Both searches together. A failure of either fails the run; when one of them found the
 * session gone, that is the failure reported, so the palette leaves for the sign-in screen.
 */
export async function runPaletteSearch(
  organizationId: string,
  searchText: string,
  readCases?: CaseListReader,
): Promise<PaletteResults> {
  const [constituents, cases] = await Promise.allSettled([
    searchConstituents(organizationId, searchText),
    searchCases(organizationId, searchText, readCases),
  ]);
  const failures = [constituents, cases].flatMap((outcome) =>
    outcome.status === "rejected" ? [toPaletteError(outcome.reason)] : [],
  );
  if (failures.length > 0)
    throw failures.find((failure) => failure.reason === "unauthorized") ?? failures[0]!;
  return {
    constituents: constituents.status === "fulfilled" ? constituents.value : [],
    cases: cases.status === "fulfilled" ? cases.value : [],
  };
}

function toPaletteError(error: unknown): PaletteRequestError {
  return error instanceof PaletteRequestError ? error : new PaletteRequestError("failed");
}
