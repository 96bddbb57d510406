// The directory's page request and the small rules of its screen: the page number from the
// address, the range text, the rows' initials and counts.
import { redirect } from "react-router";
import { LoadFailed, requestJson } from "../../foundation/data/request";
import { getActiveOrgId } from "../../foundation/stores/sessionStore";
import { isPlainObject, readCount } from "./records";

/** Rows a page as the range text counts them; the service decides the real page size. */
export const ROWS_PER_PAGE = 25;

/** A constituent of a directory page, read as sent. */
export interface ConstituentSummary {
  id: string;
  preferredName?: unknown;
  firstName?: unknown;
  lastName?: unknown;
  email?: unknown;
  phone?: unknown;
  city?: unknown;
  province?: unknown;
  openCaseCount?: unknown;
  closedCaseCount?: unknown;
}

export interface DirectoryPage {
  rows: ConstituentSummary[];
  /** Constituents that match. */
  total: number;
  pageCount: number;
}

/** The `page` parameter as a page number: anything that is not a whole number of 1 or more is 1. */
export function pageNumber(value: string | null | undefined): number {
  if (value === null || value === undefined) return 1;
  const parsed = Number.parseInt(value, 10);
  return Number.isFinite(parsed) && parsed >= 1 ? parsed : 1;
}

/** The office of the directory routes; without one they send the user to the workspace. */
export function officeOrRedirect(): string {
  const office = getActiveOrgId();
  if (!office) throw redirect("/dashboard");
  return office;
}

export function directoryLoader(): { organizationId: string } {
  return { organizationId: officeOrRedirect() };
}

/** The path of one directory page; the search is sent as typed. */
export function directoryPath(officeId: string, page: number, search: string | null): string {
  const params = new URLSearchParams([
    ["organizationId", officeId],
    ["page", String(page)],
  ]);
  if (search) params.set("search", search);
  return `/api/crm/constituents/list?${params.toString()}`;
}

/**
 * Reads a directory answer. An answer that is not an object with a `data` list is a failed
 * load (showing it as an empty directory would claim the office has no one); elements without
 * a usable id are left out (a row must open a record). A total that is not a count falls back
 * to what the page itself shows, so no number on screen is ever invalid.
 */
export function readDirectoryPage(body: unknown, page: number): DirectoryPage {
  if (!isPlainObject(body) || !Array.isArray(body.data)) throw new LoadFailed(200);
  const source = body;
  const rows = (source.data as unknown[]).filter(
    (row): row is ConstituentSummary =>
      isPlainObject(row) && typeof row.id === "string" && row.id.trim() !== "",
  );
  const sentTotal = readCount(source.total);
  const total =
    sentTotal !== null
      ? Math.floor(sentTotal)
      : rows.length > 0
        ? (page - 1) * ROWS_PER_PAGE + rows.length
        : 0;
  const sentPages = readCount(source.pageCount);
  const pageCount = sentPages !== null && sentPages >= 1 ? Math.floor(sentPages) : 1;
  return { rows, total, pageCount };
}

async function requestDirectoryPage(path: string, page: number): Promise<DirectoryPage> {
  return readDirectoryPage(await requestJson<unknown>(path), page);
}

/** A page asked for ahead of the screen's load (see requestDirectoryPageAhead). */
let ahead: { path: string; answer: Promise<DirectoryPage> } | null = null;

/**
 * Sends the request for a page the screen is about to show, at the moment the search is
 * decided: the address change and the render that follow would otherwise hold it up. The
 * screen's next load of that same page takes this request instead of sending its own; any
 * other load drops it.
 */
export function requestDirectoryPageAhead(
  officeId: string,
  page: number,
  search: string | null,
): void {
  const path = directoryPath(officeId, page, search);
  const answer = requestDirectoryPage(path, page);
  // A failure is the screen's to report when it takes the answer.
  answer.catch(() => undefined);
  ahead = { path, answer };
}

export async function loadDirectoryPage(
  officeId: string,
  page: number,
  search: string | null,
): Promise<DirectoryPage> {
  const path = directoryPath(officeId, page, search);
  const early = ahead;
  ahead = null;
  if (early && early.path === path) return early.answer;
  return requestDirectoryPage(path, page);
}

/** "<first>–<last> of <total>" in the locale's numbers. */
export function rangeText(
  page: number,
  rowsOnPage: number,
  total: number,
  locale?: string,
): string {
  const first = (page - 1) * ROWS_PER_PAGE + 1;
  const last = Math.min(total, first + rowsOnPage - 1);
  const format = new Intl.NumberFormat(locale);
  return `${format.format(first)}–${format.format(last)} of ${format.format(total)}`;
}

/** "1 constituent", "12 constituents". */
export function constituentCountText(total: number): string {
  return `${total} ${total === 1 ? "constituent" : "constituents"}`;
}

/** The first letters of the first two words, upper-cased; "?" when there is none. */
export function initials(text: string): string {
  const letters = text
    .trim()
    .split(/\s+/)
    .filter((word) => word !== "")
    .slice(0, 2)
    .map((word) => Array.from(word)[0]!.toUpperCase())
    .join("");
  return letters || "?";
}

/** A summary member shown as text: a non-blank string, else null. */
export function shownText(value: unknown): string | null {
  return typeof value === "string" && value.trim() !== "" ? value : null;
}

/** City and province joined by ", ", or null. */
export function locationText(row: ConstituentSummary): string | null {
  const parts = [shownText(row.city), shownText(row.province)].filter(
    (part): part is string => part !== null,
  );
  return parts.length > 0 ? parts.join(", ") : null;
}

/** A row's case count as a whole number; anything that is not a count reads as 0. */
export function rowCount(value: unknown): number {
  const count = readCount(value);
  return count === null ? 0 : Math.floor(count);
}
