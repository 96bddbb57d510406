// The command registry: screens register handlers under command names while
// they are shown; the newest registration of a name answers.
import { useEffect, useRef } from "react";

export type CommandName =
  | "next"
  | "previous"
  | "open"
  | "select"
  | "select-all"
  | "search"
  | "reply"
  | "note"
  | "call"
  | "status"
  | "assign"
  | "templates"
  | "send";

export type CommandHandler = () => void;

const registry = new Map<string, CommandHandler[]>();

/** Registers a handler; the returned function removes this registration (once). */
export function registerCommand(name: string, handler: CommandHandler): () => void {
  let list = registry.get(name);
  if (!list) {
    list = [];
    registry.set(name, list);
  }
  list.push(handler);
  let removed = false;
  return () => {
    // A second call must not take away another registration of the same handler.
    if (removed) return;
    removed = true;
    const current = registry.get(name);
    if (!current) return;
    const index = current.lastIndexOf(handler);
    if (index >= 0) current.splice(index, 1);
  };
}

/** Runs the newest handler of the name; false when there is none. */
export function runCommand(name: string): boolean {
  const list = registry.get(name);
  const handler = list?.[list.length - 1];
  if (!handler) return false;
  handler();
  return true;
}

/**
 * Hook: while the calling screen is mounted and `enabled`, the name answers
 * with the screen's latest handler. A new handler on a re-render does not
 * re-register.
 */
export function bindCommand(name: string, handler: CommandHandler, enabled = true): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    if (!enabled) return undefined;
    return registerCommand(name, () => latest.current());
  }, [name, enabled]);
}
