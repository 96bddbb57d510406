import { describe, expect, it } from "vitest";
import {
  buildPaletteItems,
  constituentOnPage,
  groupPaletteItems,
  moveSelection,
  type PaletteSearchState,
} from "./items";
import type { PaletteResults } from "./search";

const results: PaletteResults = {
  constituents: [
    { id: "p 1", name: "Ana Lopez", email: "ana@example.org", place: "Ottawa, ON" },
    { id: "p2", name: "Luis Lopez", email: null, place: null },
  ],
  cases: [{ id: "c/1", reference: "O-ABC123", title: "Passport renewal" }],
};
const ready: PaletteSearchState = { status: "ready", results };

function build(input: string, search: PaletteSearchState = ready, pathname = "/dashboard") {
  return buildPaletteItems({ input, search, pathname, modifier: "Ctrl" });
}
const ids = (input: string, search?: PaletteSearchState, pathname?: string) =>
  build(input, search, pathname).map((item) => item.id);

const navIds = [
  "nav-dashboard",
  "nav-my_queue",
  "nav-unassigned",
  "nav-all_open",
  "nav-cases",
  "nav-constituents",
  "nav-contacts",
  "nav-templates",
  "nav-appointments",
  "nav-labels",
];
const actionIds = [
  "action-new",
  "action-reply",
  "action-note",
  "action-call",
  "action-assign",
  "action-status",
  "action-offer",
  "action-templates",
  "action-search",
  "action-settings",
];

describe("palette items", () => {
  it("lists the ten navigation items and the ten actions for an empty query", () => {
    expect(ids("", { status: "idle" })).toEqual([...navIds, ...actionIds]);
  });

  it("puts constituents, then cases, then views and actions, in that order", () => {
    const items = build("lopez");
    expect(items.map((item) => item.id)).toEqual(["person-p 1", "person-p2", "case-c/1"]);
    expect(items[0]).toMatchObject({
      group: "constituents",
      label: "Ana Lopez",
      hint: "Ottawa, ON",
      target: { kind: "path", path: "/dashboard/constituents/p%201" },
    });
    expect(items[1]!.hint).toBeNull();
    expect(items[2]).toMatchObject({
      group: "cases",
      label: "O-ABC123 Passport renewal",
      hint: null,
      target: { kind: "path", path: "/dashboard/cases/c%2F1" },
    });
  });

  it("sends people to the tab named in the query, with the tab as their hint", () => {
    const person = build("documents lopez")[0]!;
    expect(person.hint).toBe("Documents");
    expect(person.target).toEqual({
      kind: "path",
      path: "/dashboard/constituents/p%201?tab=documents",
    });
    // The cases tab is the default: no parameter.
    expect(build("case lopez")[0]!.target).toEqual({
      kind: "path",
      path: "/dashboard/constituents/p%201",
    });
  });

  it.each<[string, PaletteSearchState]>([
    ["idle", { status: "idle" }],
    ["loading", { status: "loading" }],
  ])("shows no results while the search is %s", (_, search) => {
    expect(build("lopez", search).filter((item) => item.group !== "views")).toEqual([]);
  });

  it("shows no results without search text, even from an earlier ready search", () => {
    expect(ids("documents")).not.toContain("person-p 1");
  });

  it("lists the record tabs matching the query on a constituent's page only", () => {
    const idle: PaletteSearchState = { status: "idle" };
    expect(ids("record audit", idle, "/dashboard/constituents/p%201")).toEqual(["record-audit"]);
    const audit = build("record audit", idle, "/dashboard/constituents/p%201")[0]!;
    expect(audit).toMatchObject({
      group: "views",
      label: "Audit log",
      hint: "This constituent",
      target: { kind: "path", path: "/dashboard/constituents/p%201?tab=audit" },
    });
    expect(ids("record audit", idle, "/dashboard/contacts")).toEqual([]);
    expect(ids("record audit", idle, "/dashboard/constituents")).toEqual([]);
    expect(ids("", { status: "idle" }, "/dashboard/constituents/p2").slice(0, 6)).toEqual([
      "record-overview",
      "record-cases",
      "record-activity",
      "record-documents",
      "record-appointments",
      "record-audit",
    ]);
  });

  it("gives navigation items their group caption, shortcut keys and view", () => {
    const items = build("queue", { status: "idle" });
    expect(items[0]).toMatchObject({
      id: "nav-my_queue",
      hint: "Cases",
      keys: ["Ctrl", "1"],
      target: { kind: "path", path: "/dashboard/cases?queue=mine", view: "my_queue" },
    });
    const dashboard = build("dashboard", { status: "idle" })[0]!;
    expect(dashboard).toMatchObject({ id: "nav-dashboard", hint: null, keys: ["Ctrl", "5"] });
    expect(build("contacts", { status: "idle" })[0]!.keys).toEqual([]);
  });

  it.each([
    ["/dashboard/constituents/p%201", "/dashboard/constituents/p%201?tab=appointments"],
    ["/dashboard/contacts", "/dashboard/appointments"],
  ])("offers appointment times on %s by going to %s", (pathname, path) => {
    const offer = build("offer", { status: "idle" }, pathname).find(
      (item) => item.id === "action-offer",
    );
    expect(offer?.target).toEqual({ kind: "path", path });
  });

  it("matches actions by their label, with their keys", () => {
    expect(build("new case", { status: "idle" }).map((item) => [item.id, item.keys])).toEqual([
      ["action-new", ["Ctrl", "N"]],
    ]);
    expect(ids("zzz", { status: "idle" })).toEqual([]);
  });

  it("groups in display order and leaves empty groups out", () => {
    const groups = groupPaletteItems(build("lopez"));
    expect(groups.map((group) => [group.caption, group.items.length])).toEqual([
      ["Constituents", 2],
      ["Cases", 1],
    ]);
  });
});

describe("constituentOnPage", () => {
  it.each([
    ["/dashboard/constituents/p%201", "p 1"],
    ["/dashboard/constituents/%E0%A4%A", "%E0%A4%A"],
    ["/dashboard/constituents", null],
    ["/dashboard/constituents/p1/more", null],
    ["/dashboard/cases/c1", null],
  ])("%s gives %j", (pathname, expected) => {
    expect(constituentOnPage(pathname)).toBe(expected);
  });
});

describe("moveSelection", () => {
  it.each([
    [0, 3, 1, 1],
    [2, 3, 1, 0],
    [0, 3, -1, 2],
    [1, 3, -1, 0],
    [0, 0, 1, 0],
    [0, 0, -1, 0],
    [0, 1, -1, 0],
  ] as const)("from %i of %i by %i gives %i", (index, count, step, expected) => {
    expect(moveSelection(index, count, step)).toBe(expected);
  });
});
