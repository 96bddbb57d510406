import { afterEach, describe, expect, it, vi } from "vitest";
import {
  hasModifier,
  isApplePlatform,
  isTypingTarget,
  modifierLabel,
  platformLabel,
} from "./keyboard";

afterEach(() => vi.restoreAllMocks());

function onPlatform(platform: string, userAgent: string) {
  vi.spyOn(navigator, "platform", "get").mockReturnValue(platform);
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue(userAgent);
}

describe("keyboard labels", () => {
  it.each([
    ["MacIntel", "", true, "⌘", "Mac: ⌘"],
    ["", "Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)", true, "⌘", "Mac: ⌘"],
    ["Win32", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)", false, "Ctrl", "Windows: Ctrl"],
    ["", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)", false, "Ctrl", "Windows: Ctrl"],
    ["Linux x86_64", "Mozilla/5.0 (X11; Linux x86_64)", false, "Ctrl", "Ctrl"],
  ])("platform %j, agent %j", (platform, agent, apple, modifier, label) => {
    onPlatform(platform, agent);
    expect(isApplePlatform()).toBe(apple);
    expect(modifierLabel()).toBe(modifier);
    expect(platformLabel()).toBe(label);
  });

  it.each([
    [{ metaKey: true, ctrlKey: false }, true],
    [{ metaKey: false, ctrlKey: true }, true],
    [{ metaKey: false, ctrlKey: false }, false],
  ])("hasModifier %j", (event, expected) => {
    expect(hasModifier(event)).toBe(expected);
  });

  it("knows where keys belong to typing", () => {
    const editable = document.createElement("div");
    editable.setAttribute("contenteditable", "");
    const cases: Array<[Element | null, boolean]> = [
      [document.createElement("input"), true],
      [document.createElement("textarea"), true],
      [document.createElement("select"), true],
      [editable, true],
      [document.createElement("button"), false],
      [document.createElement("div"), false],
      [null, false],
    ];
    for (const [element, expected] of cases) expect(isTypingTarget(element)).toBe(expected);
  });
});
