// The workspace's one window key handler: key presses become the palette and the shortcut
// sheet, navigation, cross-screen requests, and named commands that the screen in front answers.
import { useEffect, useRef } from "react";
import type { InboxView } from "../../casework/records";
import { runCommand, type CommandName } from "../../foundation/commands/registry";
import { isBlockingDialogOpen } from "../../foundation/commands/dialogs";
import { directedNavigate } from "../../foundation/navigation/navigate";
import { hasModifier, isTypingTarget } from "../../foundation/ui/keyboard";
import { goToInboxView, newCaseRequest, searchRequest } from "./requests";

export interface KeyPress {
  key: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  /** The focused element the key went to. */
  target: EventTarget | null;
}

export interface KeyContext {
  /** The palette or the shortcut sheet is open. */
  overlayOpen: boolean;
  /** A dialog other than the command surfaces and the compose sheet is open. */
  blockingDialog: boolean;
}

/** What a key press does. Commands take the key from the page only when a handler ran. */
export type KeyDecision =
  | { kind: "toggle-palette" }
  | { kind: "open-sheet" }
  | { kind: "command"; name: CommandName; take: "always" | "if-ran" }
  | { kind: "search" }
  | { kind: "new-case" }
  | { kind: "view"; view: InboxView }
  | { kind: "navigate"; path: string };

const letterCommands: Readonly<Record<string, CommandName>> = {
  j: "next",
  k: "previous",
  r: "reply",
  n: "note",
  l: "call",
  s: "status",
  a: "assign",
  x: "select",
  "/": "templates",
};

const viewDigits: Readonly<Record<string, InboxView>> = {
  "1": "my_queue",
  "2": "unassigned",
  "3": "all_open",
};

/** Elements that answer Enter themselves. */
function handlesEnter(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).closest !== "function") return false;
  const element = target as Element;
  const tag = element.tagName.toLowerCase();
  if (tag === "button" || tag === "summary") return true;
  if (tag === "a" && element.hasAttribute("href")) return true;
  const role = element.getAttribute("role");
  return role === "button" || role === "link";
}

/** The decision for one key press, in the handler's fixed order; null leaves the key alone. */
export function decideKey(press: KeyPress, context: KeyContext): KeyDecision | null {
  if (press.altKey) return null;
  const modifier = hasModifier(press);
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;

  if (modifier && key === "k" && !press.shiftKey) {
    return context.blockingDialog ? null : { kind: "toggle-palette" };
  }
  if (context.overlayOpen || context.blockingDialog) return null;

  if (modifier && key === "Enter") return { kind: "command", name: "send", take: "if-ran" };

  if (modifier && !press.shiftKey) {
    switch (key) {
      case "f":
        return { kind: "search" };
      case ",":
        return { kind: "navigate", path: "/dashboard/settings/labels" };
      case "n":
        return { kind: "new-case" };
      case "a":
        return isTypingTarget(press.target)
          ? null
          : { kind: "command", name: "select-all", take: "always" };
      case "4":
        return { kind: "navigate", path: "/dashboard/constituents" };
      case "5":
        return { kind: "navigate", path: "/dashboard/overview" };
    }
    const view = viewDigits[key];
    return view ? { kind: "view", view } : null;
  }

  if (isTypingTarget(press.target)) return null;
  if (key === "?") return { kind: "open-sheet" };
  if (press.shiftKey) return null;
  if (key === "Enter") {
    return handlesEnter(press.target) ? null : { kind: "command", name: "open", take: "if-ran" };
  }
  const name = letterCommands[key];
  return name ? { kind: "command", name, take: "if-ran" } : null;
}

export interface OverlayControls {
  isOverlayOpen(): boolean;
  togglePalette(): void;
  openSheet(): void;
}

/** Carries out a decision; true when the key was taken from the page. */
export function performKey(decision: KeyDecision, overlays: OverlayControls): boolean {
  switch (decision.kind) {
    case "toggle-palette":
      overlays.togglePalette();
      return true;
    case "open-sheet":
      overlays.openSheet();
      return true;
    case "command": {
      const ran = runCommand(decision.name);
      return ran || decision.take === "always";
    }
    case "search":
      searchRequest();
      return true;
    case "new-case":
      newCaseRequest();
      return true;
    case "view":
      goToInboxView(decision.view);
      return true;
    case "navigate":
      void directedNavigate(decision.path);
      return true;
  }
}

/** Installs the window key handler while the calling component (the workspace) is mounted. */
export function useWorkspaceKeys(overlays: OverlayControls): void {
  const latest = useRef(overlays);
  latest.current = overlays;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // A key the page has already handled is not handled twice.
      if (event.defaultPrevented) return;
      const decision = decideKey(event, {
        overlayOpen: latest.current.isOverlayOpen(),
        blockingDialog: isBlockingDialogOpen(),
      });
      if (decision && performKey(decision, latest.current)) event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
