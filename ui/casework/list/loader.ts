import { redirect, type LoaderFunctionArgs } from "react-router";
import { LoadFailed, requestJson } from "../../foundation/data/request";
import { getActiveOrgId } from "../../foundation/stores/sessionStore";
import { normalizeQueue, type CaseQueue } from "../../foundation/workspace/paths";
import { normalizeContactMethod, type ContactMethod } from "../records/contactMethods";
import { isObject, readText, type JsonObject } from "../records/text";

/** A service case record as the list shows it: as sent, once it has a usable id and title. */
export type CaseRecord = JsonObject & { id: string; title: string };

export interface CaseListFilters {
  search: string;
  status: string;
  queue: CaseQueue;
  contactMethod: ContactMethod | null;
}

export interface CaseListData {
  filters: CaseListFilters;
  records: CaseRecord[];
  /** The address asked for the board: nothing was loaded. */
  kanban: boolean;
}

export function readFilters(params: URLSearchParams): CaseListFilters {
  return {
    search: params.get("search") ?? "",
    status: params.get("status") || "all",
    queue: normalizeQueue(params.get("queue")),
    contactMethod: normalizeContactMethod(params.get("contactMethod")),
  };
}

/** The case list query: office and status always, then search, queue and method when set. */
export function caseListPath(office: string, filters: CaseListFilters): string {
  const params: Array<[string, string]> = [
    ["organizationId", office],
    ["status", filters.status],
  ];
  if (filters.search !== "") params.push(["search", filters.search]);
  if (filters.queue !== "all") params.push(["queue", filters.queue]);
  if (filters.contactMethod) params.push(["contactMethod", filters.contactMethod]);
  return `/api/crm/cases?${new URLSearchParams(params).toString()}`;
}

/** Keeps the records that have a usable id and title; an answer that is no list fails. */
export function readCaseRecords(body: unknown, status = 200): CaseRecord[] {
  if (!Array.isArray(body)) throw new LoadFailed(status);
  const records: CaseRecord[] = [];
  for (const element of body) {
    if (!isObject(element)) continue;
    const id = readText(element.id);
    const title = readText(element.title);
    if (id === null || title === null) continue;
    records.push({ ...element, id, title });
  }
  return records;
}

/** Loader of "/dashboard/cases": the office's cases for the address's filters. */
export async function caseListLoader({ request }: LoaderFunctionArgs): Promise<CaseListData> {
  const office = getActiveOrgId();
  if (office === null) throw redirect("/dashboard");
  const params = new URL(request.url).searchParams;
  const filters = readFilters(params);
  if (params.get("view") === "kanban") return { filters, records: [], kanban: true };
  const body = await requestJson<unknown>(caseListPath(office, filters));
  return { filters, records: readCaseRecords(body), kanban: false };
}
