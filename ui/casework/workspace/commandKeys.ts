// Keys of the board: while the workspace shows, plain keys and the modifier combinations run
// the named commands that the workspace and its peek answer. Only keys that a handler took
// are kept from the page, so an unanswered key keeps its usual effect; a key some other
// handler already took (defaultPrevented) is left alone.
import { useEffect } from "react";
import { runCommand, type CommandName } from "../../foundation/commands/registry";
import { hasModifier, isTypingTarget } from "../../foundation/ui/keyboard";

const plainKeys: Readonly<Record<string, CommandName>> = {
  j: "next",
  k: "previous",
  r: "reply",
  n: "note",
  l: "call",
  s: "status",
  a: "assign",
  "/": "templates",
};

/** A dialog that blocks the page's keys (command surfaces such as the palette do not). */
export function blockingDialogOpen(): boolean {
  return document.querySelector('[role="dialog"]:not([data-command-surface])') !== null;
}

function handlesEnter(element: Element | null): boolean {
  return element !== null && element.closest("button, a[href], summary") !== null;
}

/** The command a key press runs here, or null. */
export function commandForKey(event: KeyboardEvent): CommandName | null {
  if (event.altKey || blockingDialogOpen()) return null;
  const key = event.key.toLowerCase();
  if (hasModifier(event)) {
    if (key === "enter") return "send";
    if (key === "f" && !event.shiftKey) return "search";
    return null;
  }
  if (isTypingTarget(document.activeElement) || event.shiftKey) return null;
  if (key === "enter") return handlesEnter(document.activeElement) ? null : "open";
  return plainKeys[key] ?? null;
}

/** Hook: while `enabled`, the window's key presses run the commands of `commandForKey`. */
export function useCommandKeys(enabled: boolean): void {
  useEffect(() => {
    if (!enabled) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.isComposing) return;
      const name = commandForKey(event);
      if (name !== null && runCommand(name)) event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [enabled]);
}
