// Which case the workspace selects: the first one when the cases or hits arrive, and the
// next or previous one in the order the board shows them (column by column).
import { caseStatuses, normalizeStatus } from "../../foundation/vocabulary/status";
import type { CaseItem } from "../records/caseItem";

const statusOrder = new Map<string, number>(caseStatuses.map((s, index) => [s.value, index]));

/** The items in board order: by the catalogue position of their status, stable within one. */
export function boardOrder(items: readonly CaseItem[]): CaseItem[] {
  return items
    .map((item, index) => ({ item, index, rank: statusOrder.get(normalizeStatus(item.status))! }))
    .sort((a, b) => a.rank - b.rank || a.index - b.index)
    .map(({ item }) => item);
}

/**
 * The case to select after one step through `ordered`: with nothing selected (or a case that
 * is not shown) the first for a step forward and the last for a step back; otherwise the
 * neighbour, stopping at the ends. Null when nothing is shown.
 */
export function stepSelection(
  ordered: readonly CaseItem[],
  selected: string | null,
  step: 1 | -1,
): string | null {
  if (ordered.length === 0) return null;
  const index = selected === null ? -1 : ordered.findIndex((item) => item.id === selected);
  const next =
    index < 0
      ? step === 1
        ? 0
        : ordered.length - 1
      : Math.min(ordered.length - 1, Math.max(0, index + step));
  return ordered[next]!.id;
}

/**
 * The case to select once a list has arrived, or null to keep the selection: while searching,
 * the first hit unless the selected case is among the hits; otherwise the first case when
 * nothing is selected.
 */
export function arrivalSelection(
  searching: boolean,
  shown: readonly CaseItem[],
  selected: string | null,
): string | null {
  if (shown.length === 0) return null;
  if (searching) return shown.some((item) => item.id === selected) ? null : shown[0]!.id;
  return selected === null ? shown[0]!.id : null;
}
