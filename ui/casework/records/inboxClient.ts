import { normalizeStatus } from "../../foundation/vocabulary/status";
import { normalizeCase, type CaseItem } from "./caseItem";
import { contactMethods } from "./contactMethods";
import { InboxRequestError, type RequestReason } from "./errors";
import { readRanges, searchSnippet, type TextRange } from "./highlight";
import { inboxViewIds, isMethodView, type InboxView } from "./inboxViews";
import { caseworkRequest, isSuccess, jsonRequest, type ServiceAnswer } from "./request";
import { readSuggestions, type SuggestionsResult } from "./similar";
import { applyStatusOverrides, clearStatusOverride, recordStatusOverride } from "./statusOverrides";
import { isObject, nowIso, randomId, readText } from "./text";

/** Who is asking and for which office; every inbox operation takes it. */
export interface InboxScope {
  organizationId: string;
  user: { id: string; name: string };
}

/** View id to its number of cases, or null where it cannot be told. */
export type ViewCounts = Record<InboxView, number | null>;

export interface CaseNote {
  id: string;
  body: string;
  author: string;
  createdAt: string;
}

export interface CaseCall {
  id: string;
  body: string;
  author: string;
  occurredAt: string;
  contactName: string | null;
}

export interface CaseThread {
  case: CaseItem;
  constituent: { name: string; city: string | null; province: string | null };
  notes: CaseNote[];
  calls: CaseCall[];
}

export interface SearchHit {
  item: CaseItem;
  titleRanges: TextRange[];
  snippet: string | null;
  snippetRanges: TextRange[];
}

export interface InboxClient {
  loadViewCounts(scope: InboxScope): Promise<{ counts: ViewCounts }>;
  loadCases(
    scope: InboxScope,
    view: InboxView,
  ): Promise<{ cases: CaseItem[]; unfilterable: boolean }>;
  searchCases(scope: InboxScope, view: InboxView, query: string): Promise<{ hits: SearchHit[] }>;
  loadThread(scope: InboxScope, caseId: string): Promise<CaseThread>;
  addNote(scope: InboxScope, caseId: string, text: string): Promise<CaseNote>;
  logCall(
    scope: InboxScope,
    caseId: string,
    text: string,
    contactName: string | null,
  ): Promise<CaseCall>;
  loadSimilar(scope: InboxScope, caseId: string): Promise<SuggestionsResult>;
  updateStatus(scope: InboxScope, caseId: string, status: string): Promise<{ saved: boolean }>;
}

const inboxError = (reason: RequestReason): Error => new InboxRequestError(reason);

function send(path: string, init?: RequestInit): Promise<ServiceAnswer> {
  return caseworkRequest(path, init, inboxError);
}

function query(params: Array<[string, string]>): string {
  return new URLSearchParams(params).toString();
}

function casePath(caseId: string, office: string, suffix = ""): string {
  return `/api/crm/cases/${encodeURIComponent(caseId)}${suffix}?${query([["organizationId", office]])}`;
}

/** 404 is "missing", any other status outside 200–299 "failed". */
function expectSuccess(answer: ServiceAnswer): void {
  if (answer.status === 404) throw new InboxRequestError("missing");
  if (!isSuccess(answer.status)) throw new InboxRequestError("failed");
}

export function isOpenCase(item: CaseItem): boolean {
  return normalizeStatus(item.status) !== "closed";
}

/** The case is the user's by assignee id, or by assignee name ignoring case and outer blanks. */
export function isUsersCase(item: CaseItem, user: InboxScope["user"]): boolean {
  if (item.assignedToUserId !== null && item.assignedToUserId === user.id) return true;
  const assignee = (item.assignedToName ?? "").trim().toLowerCase();
  const name = (typeof user.name === "string" ? user.name : "").trim().toLowerCase();
  return assignee !== "" && assignee === name;
}

export function isUnassignedCase(item: CaseItem): boolean {
  return item.assignedToUserId === null && item.assignedToName === null;
}

/** Whether a case belongs in a view; queues hold open cases only, method views every status. */
export function caseInView(item: CaseItem, view: InboxView, user: InboxScope["user"]): boolean {
  switch (view) {
    case "my_queue":
      return isOpenCase(item) && isUsersCase(item, user);
    case "unassigned":
      return isOpenCase(item) && isUnassignedCase(item);
    case "all_open":
      return isOpenCase(item);
    default:
      return item.contactMethod === view;
  }
}

/** The counts of every view worked out from the office's cases. */
export function countViews(cases: readonly CaseItem[], user: InboxScope["user"]): ViewCounts {
  const counts = {} as ViewCounts;
  counts.my_queue = cases.filter((c) => caseInView(c, "my_queue", user)).length;
  counts.unassigned = cases.filter((c) => caseInView(c, "unassigned", user)).length;
  counts.all_open = cases.filter((c) => caseInView(c, "all_open", user)).length;
  const anyMethod = cases.some((c) => c.contactMethod !== null);
  for (const method of contactMethods) {
    if (cases.length === 0) counts[method.id] = 0;
    else if (!anyMethod) counts[method.id] = null;
    else counts[method.id] = cases.filter((c) => c.contactMethod === method.id).length;
  }
  return counts;
}

function readCounts(body: unknown): ViewCounts | null {
  if (!isObject(body) || !isObject(body.counts)) return null;
  const counts = {} as ViewCounts;
  for (const view of inboxViewIds) {
    const value = body.counts[view];
    if (typeof value !== "number" || !Number.isFinite(value) || value < 0) return null;
    counts[view] = value;
  }
  return counts;
}

function openedTime(item: CaseItem): number {
  return Date.parse(item.openedAt);
}

/**
 * Newest first; a date that does not parse compares equal to every other. Each date is read
 * once, not at every comparison (an office's list is tens of thousands of cases).
 */
function sortByOpenedDesc(items: CaseItem[]): CaseItem[] {
  const keyed = items.map((item) => ({ item, time: openedTime(item) }));
  keyed.sort((a, b) => (Number.isNaN(a.time) || Number.isNaN(b.time) ? 0 : b.time - a.time));
  return keyed.map(({ item }) => item);
}

/** Every case of the office, normalised; malformed elements are dropped. */
export async function loadAllCases(office: string): Promise<CaseItem[]> {
  const answer = await send(
    `/api/crm/cases?${query([
      ["organizationId", office],
      ["status", "all"],
    ])}`,
  );
  expectSuccess(answer);
  if (!Array.isArray(answer.body)) throw new InboxRequestError("failed");
  const items: CaseItem[] = [];
  for (const element of answer.body) {
    const item = normalizeCase(element);
    if (item) items.push(item);
  }
  return items;
}

async function loadViewCounts(scope: InboxScope): Promise<{ counts: ViewCounts }> {
  const answer = await send(
    `/api/crm/inbox/views?${query([["organizationId", scope.organizationId]])}`,
  );
  if (answer.status !== 404) {
    if (!isSuccess(answer.status)) throw new InboxRequestError("failed");
    const counts = readCounts(answer.body);
    if (counts) return { counts };
  }
  // No counts route, or an answer we cannot use: count the cases ourselves.
  const cases = await loadAllCases(scope.organizationId);
  return { counts: countViews(cases, scope.user) };
}

async function loadCases(
  scope: InboxScope,
  view: InboxView,
): Promise<{ cases: CaseItem[]; unfilterable: boolean }> {
  const all = await loadAllCases(scope.organizationId);
  if (isMethodView(view) && all.length > 0 && all.every((c) => c.contactMethod === null)) {
    return { cases: [], unfilterable: true };
  }
  const inView = sortByOpenedDesc(all.filter((c) => caseInView(c, view, scope.user)));
  return { cases: applyStatusOverrides(scope.organizationId, inView), unfilterable: false };
}

function hitList(body: unknown): unknown[] | null {
  if (Array.isArray(body)) return body;
  if (!isObject(body)) return null;
  for (const key of ["cases", "hits", "results"]) {
    const value = body[key];
    if (Array.isArray(value)) return value;
  }
  return null;
}

function readHit(value: unknown): SearchHit | null {
  const item = normalizeCase(value);
  if (!item || !isObject(value)) return null;
  const highlights = isObject(value.highlights) ? value.highlights : {};
  const titleRanges = readRanges(highlights.title);
  if (typeof value.snippet === "string" && value.snippet.trim() !== "") {
    return {
      item,
      titleRanges,
      snippet: value.snippet,
      snippetRanges: readRanges(highlights.snippet),
    };
  }
  if (item.summary !== null) {
    const source = highlights.description ?? highlights.summary;
    const snippet = searchSnippet(item.summary, readRanges(source));
    if (snippet) return { item, titleRanges, snippet: snippet.text, snippetRanges: snippet.ranges };
  }
  return { item, titleRanges, snippet: null, snippetRanges: [] };
}

async function searchCases(
  scope: InboxScope,
  view: InboxView,
  text: string,
): Promise<{ hits: SearchHit[] }> {
  const q = text.trim();
  if (q === "") return { hits: [] };
  const params: Array<[string, string]> = [
    ["organizationId", scope.organizationId],
    ["q", q],
    ["view", view],
  ];
  if (isMethodView(view)) params.push(["contactMethod", view]);
  else if (view === "my_queue") params.push(["assignee", scope.user.id]);
  else if (view === "unassigned") params.push(["assignee", "unassigned"]);
  const answer = await send(`/api/crm/search/cases?${query(params)}`);
  expectSuccess(answer);
  const list = hitList(answer.body);
  if (!list) throw new InboxRequestError("failed");
  const hits: SearchHit[] = [];
  for (const element of list) {
    const hit = readHit(element);
    if (hit) hits.push(hit);
  }
  const items = applyStatusOverrides(
    scope.organizationId,
    hits.map((h) => h.item),
  );
  return { hits: hits.map((hit, i) => ({ ...hit, item: items[i] ?? hit.item })) };
}

const CALL_TYPES: ReadonlySet<string> = new Set(["phone_call", "call", "log_call"]);

async function loadThread(scope: InboxScope, caseId: string): Promise<CaseThread> {
  const answer = await send(casePath(caseId, scope.organizationId));
  expectSuccess(answer);
  const body = answer.body;
  if (!isObject(body) || !isObject(body.case)) throw new InboxRequestError("failed");
  const item = normalizeCase(body.case);
  if (!item) throw new InboxRequestError("failed");

  const notes: CaseNote[] = [];
  for (const element of Array.isArray(body.notes) ? body.notes : []) {
    if (!isObject(element)) continue;
    const id = readText(element.id);
    const text = readText(element.body);
    if (id === null || text === null) continue;
    notes.push({
      id,
      body: text,
      author: readText(element.createdByName) ?? readText(element.author) ?? "Staff",
      createdAt: readText(element.createdAt) ?? nowIso(),
    });
  }

  const calls: CaseCall[] = [];
  for (const element of Array.isArray(body.interactions) ? body.interactions : []) {
    if (!isObject(element) || typeof element.type !== "string" || !CALL_TYPES.has(element.type))
      continue;
    const id = readText(element.id);
    const text = readText(element.body);
    if (id === null || text === null) continue;
    calls.push({
      id,
      body: text,
      author: readText(element.staffName) ?? "Staff",
      occurredAt: readText(element.occurredAt) ?? nowIso(),
      contactName: readText(element.externalContactName),
    });
  }

  return {
    case: item,
    constituent: {
      name: item.constituentName,
      city: readText(body.case.constituentCity),
      province: readText(body.case.constituentProvince),
    },
    notes,
    calls,
  };
}

function authorFallback(scope: InboxScope): string {
  return readText(scope.user.name) ?? "You";
}

async function addNote(scope: InboxScope, caseId: string, text: string): Promise<CaseNote> {
  const answer = await send(
    casePath(caseId, scope.organizationId, "/notes"),
    jsonRequest("POST", { body: text, isPrivate: true }),
  );
  expectSuccess(answer);
  const note = isObject(answer.body) ? answer.body : {};
  return {
    id: readText(note.id) ?? `note-${randomId()}`,
    body: readText(note.body) ?? text,
    author: readText(note.createdByName) ?? authorFallback(scope),
    createdAt: readText(note.createdAt) ?? nowIso(),
  };
}

async function logCall(
  scope: InboxScope,
  caseId: string,
  text: string,
  contactName: string | null,
): Promise<CaseCall> {
  const payload: Record<string, string> = { type: "phone_call", body: text };
  if (contactName !== null) payload.externalContactName = contactName;
  const answer = await send(
    casePath(caseId, scope.organizationId, "/interactions"),
    jsonRequest("POST", payload),
  );
  expectSuccess(answer);
  const call = isObject(answer.body) ? answer.body : {};
  return {
    id: readText(call.id) ?? `call-${randomId()}`,
    body: readText(call.body) ?? text,
    author: readText(call.staffName) ?? authorFallback(scope),
    occurredAt: readText(call.occurredAt) ?? nowIso(),
    contactName: readText(call.externalContactName) ?? contactName,
  };
}

async function loadSimilar(scope: InboxScope, caseId: string): Promise<SuggestionsResult> {
  const answer = await send(
    `/api/crm/cases/suggestions?${query([["organizationId", scope.organizationId]])}`,
    jsonRequest("POST", { caseId }),
  );
  expectSuccess(answer);
  return readSuggestions(answer.body);
}

async function updateStatus(
  scope: InboxScope,
  caseId: string,
  status: string,
): Promise<{ saved: boolean }> {
  const answer = await send(
    casePath(caseId, scope.organizationId),
    jsonRequest("PATCH", { status }),
  );
  if (isSuccess(answer.status)) {
    clearStatusOverride(scope.organizationId, caseId);
    return { saved: true };
  }
  if (answer.status === 404) {
    // The service has no route to save it: keep the change on this board.
    recordStatusOverride(scope.organizationId, caseId, status);
    return { saved: false };
  }
  throw new InboxRequestError("failed");
}

export const inboxClient: InboxClient = {
  loadViewCounts,
  loadCases,
  searchCases,
  loadThread,
  addNote,
  logCall,
  loadSimilar,
  updateStatus,
};
