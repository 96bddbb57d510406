import { describe, expect, it } from "vitest";
import { parsePaletteQuery } from "./query";

describe("parsePaletteQuery", () => {
  it.each([
    ["", null, "", false],
    ["   ", null, "", false],
    ["Lopez", null, "lopez", true],
    ["  Ana   LOPEZ ", null, "ana lopez", true],
    ["documents Lopez", "documents", "lopez", true],
    ["Lopez document", "documents", "lopez", true],
    ["case passport", "cases", "passport", true],
    ["cases", "cases", "", false],
    // Every occurrence of the tab word goes; a second tab word is search text.
    ["documents lopez documents", "documents", "lopez", true],
    ["activity documents lopez", "activity", "documents lopez", true],
    ["appointment ana", "appointments", "ana", true],
    ["overview", "overview", "", false],
    // The audit tab has no word; words that only contain a tab word are search text.
    ["audit lopez", null, "audit lopez", true],
    ["casework", null, "casework", true],
    ["constructor", null, "constructor", true],
  ])("%j gives tab %s and search text %j", (input, tab, searchText, hasSearchText) => {
    expect(parsePaletteQuery(input)).toEqual({ tab, searchText, hasSearchText });
  });
});
