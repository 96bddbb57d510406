// Window events through which screens ask each other for things.

export const OPEN_NEW_CASE_EVENT = "ombrel-open-new-case";
export const OPEN_SHORTCUTS_EVENT = "ombrel-open-shortcuts";

/** Asks a mounted screen to open the new-case dialog; true when one took the request. */
export function requestNewCase(): boolean {
  if (typeof window === "undefined") return false;
  const event = new CustomEvent(OPEN_NEW_CASE_EVENT, { cancelable: true });
  return !window.dispatchEvent(event);
}

/** Listens for new-case requests; the handler cancels the event when it takes it. */
export function onNewCaseRequest(handler: (event: Event) => void): () => void {
  window.addEventListener(OPEN_NEW_CASE_EVENT, handler);
  return () => window.removeEventListener(OPEN_NEW_CASE_EVENT, handler);
}

export function requestShortcuts(): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(new Event(OPEN_SHORTCUTS_EVENT));
}

export function onShortcutsRequest(handler: () => void): () => void {
  window.addEventListener(OPEN_SHORTCUTS_EVENT, handler);
  return () => window.removeEventListener(OPEN_SHORTCUTS_EVENT, handler);
}
