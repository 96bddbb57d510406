import { CASE_STATUS_KEY } from "../../foundation/stores/sessionStore";
import { normalizeStatus } from "../../foundation/vocabulary/status";
import type { CaseItem } from "./caseItem";
import { readStoredJson, writeStoredJson } from "./storage";
import { isObject } from "./text";

// Status changes the service could not save (it has no route for them) are kept here per
// office and case, so the board keeps showing them until the service reports the same status.

export const STATUS_OVERRIDE_KEY = CASE_STATUS_KEY;

type OverrideMap = Record<string, Record<string, string>>;

function readOverrides(): OverrideMap {
  const stored = readStoredJson(STATUS_OVERRIDE_KEY);
  const overrides: OverrideMap = {};
  if (!isObject(stored)) return overrides;
  for (const [office, cases] of Object.entries(stored)) {
    if (!isObject(cases)) continue;
    const entries: Record<string, string> = {};
    for (const [caseId, status] of Object.entries(cases)) {
      if (typeof status === "string") entries[caseId] = status;
    }
    overrides[office] = entries;
  }
  return overrides;
}

export function recordStatusOverride(office: string, caseId: string, status: string): void {
  const overrides = readOverrides();
  const cases = overrides[office] ?? {};
  cases[caseId] = status;
  overrides[office] = cases;
  writeStoredJson(STATUS_OVERRIDE_KEY, overrides);
}

export function clearStatusOverride(office: string, caseId: string): void {
  const overrides = readOverrides();
  const cases = overrides[office];
  if (!cases || !Object.prototype.hasOwnProperty.call(cases, caseId)) return;
  delete cases[caseId];
  if (Object.keys(cases).length === 0) delete overrides[office];
  writeStoredJson(STATUS_OVERRIDE_KEY, overrides);
}

/**
 * Overlays the office's kept statuses on the items. An entry whose status the service now
 * reports itself (compared after mapping older values) has done its job and is dropped.
 */
export function applyStatusOverrides(office: string, items: readonly CaseItem[]): CaseItem[] {
  const overrides = readOverrides();
  const cases = overrides[office];
  if (!cases) return [...items];
  let dropped = false;
  const result = items.map((item) => {
    if (!Object.prototype.hasOwnProperty.call(cases, item.id)) return item;
    const kept = cases[item.id] as string;
    if (normalizeStatus(item.status) === normalizeStatus(kept)) {
      delete cases[item.id];
      dropped = true;
      return item;
    }
    return { ...item, status: kept };
  });
  if (dropped) {
    if (Object.keys(cases).length === 0) delete overrides[office];
    writeStoredJson(STATUS_OVERRIDE_KEY, overrides);
  }
  return result;
}
