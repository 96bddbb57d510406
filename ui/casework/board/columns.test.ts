import { describe, expect, it } from "vitest";
import type { CaseItem } from "../records/caseItem";
import { testCase } from "../records/testCase";
import { groupColumns } from "./columns";

const item = testCase;

const ids = (list: readonly CaseItem[] | undefined) => list?.map((c) => c.id);

describe("groupColumns", () => {
  it("puts each case in its column in the given order, older statuses under their new names", () => {
    const items = [
      item("a", "call"),
      item("b", "in_progress"),
      item("c", "resolved"),
      item("d", "no-such-status"),
      item("e", "call"),
    ];
    const { columns, openCount } = groupColumns(items);
    expect(ids(columns.get("call"))).toEqual(["a", "b", "e"]);
    expect(ids(columns.get("closed"))).toEqual(["c"]);
    expect(ids(columns.get("need_more_info"))).toEqual(["d"]);
    expect(columns.get("hold")).toEqual([]);
    expect(columns.size).toBe(9);
    expect(openCount).toBe(4);
  });

  it("keeps the lists of the columns a status change leaves alone", () => {
    const items = [item("a", "call"), item("b", "hold"), item("c", "review"), item("d", "call")];
    const before = groupColumns(items);
    const moved = items.map((c) => (c.id === "a" ? { ...c, status: "hold" } : c));
    const after = groupColumns(moved, before);
    expect(after.columns.get("review")).toBe(before.columns.get("review"));
    expect(after.columns.get("closed")).toBe(before.columns.get("closed"));
    expect(after.columns.get("call")).not.toBe(before.columns.get("call"));
    expect(after.columns.get("hold")).not.toBe(before.columns.get("hold"));
    expect(ids(after.columns.get("call"))).toEqual(["d"]);
    expect(ids(after.columns.get("hold"))).toEqual(["a", "b"]);
  });

  it("renews a column whose cases changed in place or in order", () => {
    const items = [item("a", "call"), item("b", "call")];
    const before = groupColumns(items);
    const edited = groupColumns([{ ...items[0]!, title: "new" }, items[1]!], before);
    expect(edited.columns.get("call")).not.toBe(before.columns.get("call"));
    expect(edited.columns.get("call")![0]!.title).toBe("new");
    const reordered = groupColumns([items[1]!, items[0]!], before);
    expect(ids(reordered.columns.get("call"))).toEqual(["b", "a"]);
  });
});
