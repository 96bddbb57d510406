// What the keys and the palette ask for across screens: a new case, the case search, an inbox
// view, or a path opened here or in a new window.
import { caseBrowserStore, type InboxView } from "../../casework/records";
import { runCommand } from "../../foundation/commands/registry";
import { directedNavigate } from "../../foundation/navigation/navigate";
import { requestNewCase } from "../../foundation/stores/events";
import { markCaseSearchFocus, markNewCasePending } from "../../foundation/stores/sessionStore";
import { viewRoute } from "../../foundation/workspace/paths";
import type { OpenMode, PaletteItem } from "../palette/items";

/** The new-case dialog: opened by the screen shown, or by the case workspace once it shows. */
export function newCaseRequest(): void {
  if (requestNewCase()) return;
  markNewCasePending();
  void directedNavigate("/dashboard");
}

/** The case search: focused by the screen shown, or by the case workspace once it shows. */
export function searchRequest(): void {
  if (runCommand("search")) return;
  markCaseSearchFocus();
  void directedNavigate("/dashboard");
}

export function goToInboxView(view: InboxView): void {
  caseBrowserStore.update({ view });
  void directedNavigate(viewRoute(view));
}

/** Opens a path of the program in a new window, which gets no hold on this one. */
export function openInNewWindow(path: string): void {
  window.open(path, "_blank", "noopener");
}

export function goToPath(path: string, mode: OpenMode): void {
  if (mode === "window") openInNewWindow(path);
  else void directedNavigate(path);
}

/** Runs a palette item; only paths honour the open mode. */
export function runPaletteItem(item: PaletteItem, mode: OpenMode): void {
  const target = item.target;
  switch (target.kind) {
    case "path":
      if (target.view && mode === "here") caseBrowserStore.update({ view: target.view });
      goToPath(target.path, mode);
      return;
    case "command":
      runCommand(target.name);
      return;
    case "new-case":
      newCaseRequest();
      return;
    case "search":
      searchRequest();
      return;
  }
}
