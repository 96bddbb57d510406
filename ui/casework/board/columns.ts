// The board's cases sorted into status columns, in one pass over an office's cases (tens of
// thousands on a large office).
import { caseStatuses, normalizeStatus } from "../../foundation/vocabulary/status";
import type { CaseItem } from "../records/caseItem";

export interface BoardColumns {
  /** Each status's cases in the given order; every status has a list, maybe empty. */
  columns: ReadonlyMap<string, CaseItem[]>;
  /** Cases in any column but "closed". */
  openCount: number;
}

function sameItems(a: readonly CaseItem[], b: readonly CaseItem[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * Sorts `items` into columns. A column holding the very same cases as in `previous` keeps its
 * earlier list, so that a change to one case (a card moved, a status saved) redraws only the
 * columns it touches.
 */
export function groupColumns(items: readonly CaseItem[], previous?: BoardColumns): BoardColumns {
  const columns = new Map<string, CaseItem[]>(caseStatuses.map((s) => [s.value, []]));
  let openCount = 0;
  for (const item of items) {
    const status = normalizeStatus(item.status);
    columns.get(status)!.push(item);
    if (status !== "closed") openCount++;
  }
  if (previous) {
    for (const [status, list] of columns) {
      const before = previous.columns.get(status);
      if (before && before !== list && sameItems(before, list)) columns.set(status, before);
    }
  }
  return { columns, openCount };
}
