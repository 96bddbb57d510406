import { useSyncExternalStore } from "react";
import { isInboxView, type InboxView } from "./inboxViews";
import { readStoredJson, writeStoredJson } from "./storage";
import { isObject } from "./text";

// What the case screens, the sidebar and the palette share: the selected case, the inbox
// view, the board's search text and the chosen layout. Kept in memory, mirrored to session
// storage so a reload keeps it.

export const CASE_BROWSER_KEY = "ombrel-case-browser";

export type CaseLayout = "list" | "board";

export interface CaseBrowserSnapshot {
  selectedCaseId: string | null;
  view: InboxView;
  search: string;
  layout: CaseLayout;
}

export interface CaseBrowserUpdate {
  selectedCaseId?: string | null;
  view?: InboxView | null;
  search?: string | null;
  layout?: CaseLayout | null;
}

export function readCaseBrowserSnapshot(stored: unknown): CaseBrowserSnapshot {
  const value = isObject(stored) ? stored : {};
  return {
    selectedCaseId: typeof value.selectedCaseId === "string" ? value.selectedCaseId : null,
    view: isInboxView(value.view) ? value.view : "my_queue",
    search: typeof value.search === "string" ? value.search : "",
    layout: value.layout === "board" ? "board" : "list",
  };
}

export interface CaseBrowserStore {
  getSnapshot(): CaseBrowserSnapshot;
  subscribe(listener: () => void): () => void;
  update(change: CaseBrowserUpdate): void;
  selectCase(caseId: string | null): void;
}

export function createCaseBrowserStore(
  load: () => unknown = () => readStoredJson(CASE_BROWSER_KEY),
  save: (snapshot: CaseBrowserSnapshot) => void = (snapshot) =>
    writeStoredJson(CASE_BROWSER_KEY, snapshot),
): CaseBrowserStore {
  let snapshot: CaseBrowserSnapshot | null = null;
  const listeners = new Set<() => void>();

  const current = (): CaseBrowserSnapshot => {
    if (snapshot === null) snapshot = readCaseBrowserSnapshot(load());
    return snapshot;
  };

  const update = (change: CaseBrowserUpdate): void => {
    const before = current();
    const next: CaseBrowserSnapshot = {
      selectedCaseId:
        change.selectedCaseId !== undefined ? change.selectedCaseId : before.selectedCaseId,
      view: change.view ?? before.view,
      search: change.search ?? before.search,
      layout: change.layout ?? before.layout,
    };
    if (
      next.selectedCaseId === before.selectedCaseId &&
      next.view === before.view &&
      next.search === before.search &&
      next.layout === before.layout
    ) {
      return;
    }
    snapshot = next;
    save(next);
    for (const listener of [...listeners]) listener();
  };

  return {
    getSnapshot: current,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    update,
    selectCase(caseId) {
      update({ selectedCaseId: caseId });
    },
  };
}

/** The one store of the running UI, read from session storage on first use. */
export const caseBrowserStore: CaseBrowserStore = createCaseBrowserStore();

export function useCaseBrowser(store: CaseBrowserStore = caseBrowserStore): CaseBrowserSnapshot {
  return useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
}
