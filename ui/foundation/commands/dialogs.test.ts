import { afterEach, describe, expect, it } from "vitest";
import { isBlockingDialogOpen } from "./dialogs";

afterEach(() => {
  document.body.innerHTML = "";
});

describe("isBlockingDialogOpen", () => {
  it.each([
    ["no dialog", "<main><button>Go</button></main>", false],
    ["a modal dialog", '<div role="dialog" aria-modal="true"></div>', true],
    ["an alert dialog", '<div role="alertdialog"></div>', true],
    ["an open dialog element", "<dialog open></dialog>", true],
    ["a closed dialog element", "<dialog></dialog>", false],
    ["a command surface", '<div role="dialog" data-command-surface="true"></div>', false],
    [
      "the compose sheet, hidden",
      '<div role="dialog" data-compose-sheet="true" hidden></div>',
      false,
    ],
    [
      "the compose sheet and another dialog",
      '<div role="dialog" data-compose-sheet="true"></div><div role="dialog"></div>',
      true,
    ],
  ])("%s: %s", (_, html, expected) => {
    document.body.innerHTML = html;
    expect(isBlockingDialogOpen()).toBe(expected);
  });
});
