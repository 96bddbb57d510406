// Session-storage entries shared between screens. Every access is guarded:
// when storage is unavailable or refuses, reads give nothing and writes and
// removals are skipped.

export const ACTIVE_ORG_KEY = "crm-active-org-id";
export const CASE_STATUS_KEY = "ombrel-case-status";
export const CASE_AUDIT_KEY = "ombrel-case-audit";
export const NEW_CASE_PENDING_KEY = "ombrel-open-new-case";
export const CASE_SEARCH_FOCUS_KEY = "ombrel-focus-case-search";

function storage(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.sessionStorage;
  } catch {
    return null;
  }
}

export function readSession(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeSession(key: string, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    // Full or refused: the value is simply not kept.
  }
}

export function removeSession(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // Nothing to undo.
  }
}

export function getActiveOrgId(): string | null {
  const id = readSession(ACTIVE_ORG_KEY);
  return id ? id : null;
}

export function setActiveOrgId(id: string): void {
  writeSession(ACTIVE_ORG_KEY, id);
}

export function clearActiveOrgId(): void {
  removeSession(ACTIVE_ORG_KEY);
}

/** Forgets the locally kept case changes (status overrides and the case audit). */
export function clearLocalActivity(): void {
  removeSession(CASE_STATUS_KEY);
  removeSession(CASE_AUDIT_KEY);
}

function takeFlag(key: string): boolean {
  if (readSession(key) !== "1") return false;
  removeSession(key);
  // A storage that refuses the removal would hand the flag out again.
  return readSession(key) !== "1";
}

export function markNewCasePending(): void {
  writeSession(NEW_CASE_PENDING_KEY, "1");
}

/** True once per mark. */
export function takeNewCasePending(): boolean {
  return takeFlag(NEW_CASE_PENDING_KEY);
}

export function markCaseSearchFocus(): void {
  writeSession(CASE_SEARCH_FOCUS_KEY, "1");
}

/** True once per mark. */
export function takeCaseSearchFocus(): boolean {
  return takeFlag(CASE_SEARCH_FOCUS_KEY);
}
