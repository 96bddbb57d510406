import { describe, expect, it } from "vitest";
import type { CaseItem } from "../records/caseItem";
import { testCase } from "../records/testCase";
import { arrivalSelection, boardOrder, stepSelection } from "./selection";

const item = (id: string, status: string) => testCase(id, status);

// Newest first as the list gives them; the board shows them column by column. The first
// column ("Need more info") is empty, legacy "in_progress" sits with "Call".
const items = [
  item("a", "hold"),
  item("b", "call"),
  item("c", "waiting_on_client"),
  item("d", "in_progress"),
  item("e", "closed"),
];

describe("board order", () => {
  it("walks the columns in catalogue order, keeping the list order within one", () => {
    expect(boardOrder(items).map((i) => i.id)).toEqual(["b", "d", "c", "a", "e"]);
  });
});

describe("stepping the selection", () => {
  const ordered = boardOrder(items);
  it.each<[string, string | null, 1 | -1, string | null]>([
    ["next with nothing selected starts in the first non-empty column", null, 1, "b"],
    ["previous with nothing selected takes the last card", null, -1, "e"],
    ["next with a case that is not shown starts at the first", "gone", 1, "b"],
    ["previous with a case that is not shown takes the last", "gone", -1, "e"],
    ["next moves within a column", "b", 1, "d"],
    ["next crosses into the next column", "d", 1, "c"],
    ["previous crosses back", "c", -1, "d"],
    ["next stops at the last card", "e", 1, "e"],
    ["previous stops at the first card", "b", -1, "b"],
  ])("%s", (_name, selected, step, expected) => {
    expect(stepSelection(ordered, selected, step)).toBe(expected);
  });

  it("selects nothing on an empty board", () => {
    expect(stepSelection([], null, 1)).toBeNull();
    expect(stepSelection([], "a", -1)).toBeNull();
  });
});

describe("selection when a list arrives", () => {
  const shown = [item("h1", "call"), item("h2", "hold")];
  it.each<[string, boolean, CaseItem[], string | null, string | null]>([
    ["cases with nothing selected: the first case", false, shown, null, "h1"],
    ["cases with a selection: kept, even one not listed", false, shown, "other", null],
    ["hits without the selected case: the first hit", true, shown, "other", "h1"],
    ["hits with nothing selected: the first hit", true, shown, null, "h1"],
    ["hits holding the selected case: kept", true, shown, "h2", null],
    ["no hits: nothing happens", true, [], "other", null],
    ["no cases: nothing happens", false, [], null, null],
  ])("%s", (_name, searching, list, selected, expected) => {
    expect(arrivalSelection(searching, list, selected)).toBe(expected);
  });
});
