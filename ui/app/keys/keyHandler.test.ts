import { describe, expect, it } from "vitest";
import { decideKey, type KeyDecision, type KeyPress } from "./keyHandler";

type Target = "body" | "input" | "textarea" | "select" | "editable" | "button" | "link" | "summary";
type Open = "none" | "overlay" | "dialog";

function element(target: Target): Element {
  switch (target) {
    case "body":
      return document.body;
    case "editable": {
      const div = document.createElement("div");
      div.setAttribute("contenteditable", "true");
      return div;
    }
    case "link": {
      const a = document.createElement("a");
      a.href = "/dashboard";
      return a;
    }
    default:
      return document.createElement(target);
  }
}

/** "Ctrl+Shift+k": the modifiers held and the key. */
function press(chord: string, target: Target): KeyPress {
  const parts = chord.split("+");
  const key = parts.pop()!;
  return {
    key,
    ctrlKey: parts.includes("Ctrl"),
    metaKey: parts.includes("Meta"),
    shiftKey: parts.includes("Shift"),
    altKey: parts.includes("Alt"),
    target: element(target),
  };
}

const command = (name: string, take: "always" | "if-ran" = "if-ran"): KeyDecision =>
  ({ kind: "command", name, take }) as KeyDecision;

describe("the window key handler", () => {
  it.each<[string, Target, Open, KeyDecision | null]>([
    // Alt first: nothing at all.
    ["Alt+Ctrl+k", "body", "none", null],
    ["Alt+j", "body", "none", null],
    // The palette key: toggles, also from text fields and over the overlays, never over a dialog.
    ["Ctrl+k", "body", "none", { kind: "toggle-palette" }],
    ["Meta+k", "input", "none", { kind: "toggle-palette" }],
    ["Ctrl+K", "body", "none", { kind: "toggle-palette" }],
    ["Ctrl+k", "body", "overlay", { kind: "toggle-palette" }],
    ["Ctrl+k", "body", "dialog", null],
    ["Ctrl+Shift+K", "body", "none", null],
    // With an overlay or a dialog open nothing else runs.
    ["j", "body", "overlay", null],
    ["?", "body", "overlay", null],
    ["Ctrl+n", "body", "overlay", null],
    ["j", "body", "dialog", null],
    ["Ctrl+Enter", "textarea", "dialog", null],
    ["Ctrl+n", "body", "dialog", null],
    // Send, from anywhere, Shift allowed.
    ["Ctrl+Enter", "textarea", "none", command("send")],
    ["Meta+Shift+Enter", "body", "none", command("send")],
    // The modifier keys, from text fields too.
    ["Ctrl+f", "input", "none", { kind: "search" }],
    ["Ctrl+,", "body", "none", { kind: "navigate", path: "/dashboard/settings/labels" }],
    ["Ctrl+n", "input", "none", { kind: "new-case" }],
    ["Meta+N", "body", "none", { kind: "new-case" }],
    ["Ctrl+a", "body", "none", command("select-all", "always")],
    ["Ctrl+a", "input", "none", null],
    ["Ctrl+a", "editable", "none", null],
    ["Ctrl+1", "body", "none", { kind: "view", view: "my_queue" }],
    ["Ctrl+2", "input", "none", { kind: "view", view: "unassigned" }],
    ["Ctrl+3", "body", "none", { kind: "view", view: "all_open" }],
    ["Ctrl+4", "body", "none", { kind: "navigate", path: "/dashboard/constituents" }],
    ["Ctrl+5", "body", "none", { kind: "navigate", path: "/dashboard/overview" }],
    ["Ctrl+6", "body", "none", null],
    ["Ctrl+j", "body", "none", null],
    ["Ctrl+r", "body", "none", null],
    // With the modifier and Shift the modifier keys do not apply.
    ["Ctrl+Shift+N", "body", "none", null],
    ["Ctrl+Shift+1", "body", "none", null],
    // Plain keys, outside text fields only.
    ["j", "body", "none", command("next")],
    ["J", "body", "none", command("next")],
    ["k", "body", "none", command("previous")],
    ["r", "body", "none", command("reply")],
    ["n", "body", "none", command("note")],
    ["l", "body", "none", command("call")],
    ["s", "body", "none", command("status")],
    ["a", "body", "none", command("assign")],
    ["x", "body", "none", command("select")],
    ["/", "body", "none", command("templates")],
    ["Enter", "body", "none", command("open")],
    ["Shift+?", "body", "none", { kind: "open-sheet" }],
    ["?", "body", "none", { kind: "open-sheet" }],
    ["Shift+J", "body", "none", null],
    ["Shift+Enter", "body", "none", null],
    ["q", "body", "none", null],
    ...(["j", "k", "r", "n", "l", "s", "a", "x", "/", "?", "Enter"].flatMap((key) =>
      (["input", "textarea", "select", "editable"] as const).map(
        (target) => [key, target, "none", null] as [string, Target, Open, null],
      ),
    ) as Array<[string, Target, Open, null]>),
    // Enter belongs to buttons, links and disclosure summaries.
    ["Enter", "button", "none", null],
    ["Enter", "link", "none", null],
    ["Enter", "summary", "none", null],
    ["j", "button", "none", command("next")],
  ])("%s on %s with %s open gives %j", (chord, target, open, expected) => {
    const decision = decideKey(press(chord, target), {
      overlayOpen: open === "overlay",
      blockingDialog: open === "dialog",
    });
    expect(decision).toEqual(expected);
  });
});
