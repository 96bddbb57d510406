import { describe, expect, it } from "vitest";
import {
  casePath,
  constituentPath,
  isAdminRole,
  normalizeQueue,
  recordTabFrom,
  tabLabel,
  viewForQueue,
  viewRoute,
} from "./paths";

describe("path builders", () => {
  it.each([
    ["all", "/dashboard/cases"],
    ["my_queue", "/dashboard/cases?queue=mine"],
    ["unassigned", "/dashboard/cases?queue=unassigned"],
    ["all_open", "/dashboard/cases?queue=open"],
    ["email", "/dashboard/cases?queue=open&contactMethod=email"],
    ["walk_in", "/dashboard/cases?queue=open&contactMethod=walk_in"],
  ])("viewRoute(%j) is %j", (view, path) => {
    expect(viewRoute(view)).toBe(path);
  });

  it.each([
    ["mine", "mine"],
    ["unassigned", "unassigned"],
    ["open", "open"],
    ["all", "all"],
    ["Mine", "all"],
    [null, "all"],
    [undefined, "all"],
  ])("normalizeQueue(%j) is %j", (queue, expected) => {
    expect(normalizeQueue(queue)).toBe(expected);
  });

  it.each([
    ["mine", undefined, "my_queue"],
    ["unassigned", null, "unassigned"],
    ["open", undefined, "all_open"],
    ["all", undefined, "all_open"],
    ["mine", "email", "email"],
  ])("viewForQueue(%j, %j) is %j", (queue, view, expected) => {
    expect(viewForQueue(queue, view)).toBe(expected);
  });

  it.each([
    ["c1", "/dashboard/cases/c1"],
    ["a/b c?", "/dashboard/cases/a%2Fb%20c%3F"],
  ])("casePath(%j) is %j", (id, path) => {
    expect(casePath(id)).toBe(path);
  });

  it.each([
    ["p 1", "cases", "/dashboard/constituents/p%201"],
    ["p 1", undefined, "/dashboard/constituents/p%201"],
    ["p 1", "documents", "/dashboard/constituents/p%201?tab=documents"],
    ["p#2", "audit", "/dashboard/constituents/p%232?tab=audit"],
  ])("constituentPath(%j, %j) is %j", (id, tab, path) => {
    expect(constituentPath(id, tab)).toBe(path);
  });

  it.each([
    ["audit", "Audit log"],
    ["overview", "Overview"],
    ["timeline", "timeline"],
  ])("tabLabel(%j) is %j", (tab, label) => {
    expect(tabLabel(tab)).toBe(label);
  });

  it.each([
    ["documents", "documents"],
    ["Documents", "cases"],
    [null, "cases"],
  ])("the tab parameter %j opens %j", (value, tab) => {
    expect(recordTabFrom(value)).toBe(tab);
  });

  it.each([
    ["admin", true],
    ["platform_admin", true],
    ["Admin", false],
    ["member", false],
    [undefined, false],
  ])("isAdminRole(%j) is %j", (role, admin) => {
    expect(isAdminRole(role)).toBe(admin);
  });
});
