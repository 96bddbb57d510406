import { describe, expect, it } from "vitest";
import { isCurrentItem, matchesQuery, navItemMatches, navItems, type NavItem } from "./navigation";

const item = (id: string): NavItem => navItems.find((entry) => entry.id === id) as NavItem;
const matching = (query: string): string[] =>
  navItems.filter((entry) => navItemMatches(entry, query)).map((entry) => entry.id);

describe("navigation search", () => {
  it.each([
    ["", navItems.map((entry) => entry.id)],
    ["   ", navItems.map((entry) => entry.id)],
    ["open", ["all_open"]],
    ["case", ["my_queue", "unassigned", "all_open", "cases"]],
    ["  CASES   closed ", ["cases"]],
    ["settings", ["labels"]],
    ["rec", ["constituents", "contacts"]],
    ["home", ["dashboard"]],
    ["offer times", ["appointments"]],
    ["zebra", []],
    ["open zebra", []],
  ])("%j matches %j", (query, ids) => {
    expect(matching(query)).toEqual(ids);
  });

  it("matches words as substrings of the whole text", () => {
    expect(matchesQuery("ANA lop", "Case for Ana Lopez")).toBe(true);
    expect(matchesQuery("ana  smith", "Case for Ana Lopez")).toBe(false);
  });
});

describe("current item", () => {
  it.each([
    ["/dashboard/cases", "?queue=mine", "my_queue"],
    ["/dashboard/cases", "", "cases"],
    ["/dashboard/cases", "?queue=bogus", "cases"],
    ["/dashboard/cases", "?queue=open&contactMethod=email", null],
    ["/dashboard/cases/c1", "?queue=mine", null],
    ["/dashboard/constituents/p1", "?tab=audit", "constituents"],
    ["/dashboard/constituents", "", "constituents"],
    ["/dashboard/constituentsx", "", null],
    ["/dashboard/overview", "", "dashboard"],
    ["/dashboard/overview/more", "", null],
    ["/dashboard/settings/labels", "", "labels"],
    ["/dashboard", "", null],
  ])("on %s%s the current item is %j", (path, search, current) => {
    const currentIds = navItems
      .filter((entry) => isCurrentItem(entry, path, search))
      .map((entry) => entry.id);
    expect(currentIds).toEqual(current === null ? [] : [current]);
  });

  it("treats a path-only item as current below its path", () => {
    expect(isCurrentItem(item("contacts"), "/dashboard/contacts/k9", "")).toBe(true);
  });
});
