import { describe, expect, it, vi } from "vitest";
import { normalizeCase, type CaseItem } from "./caseItem";
import {
  CASE_BROWSER_KEY,
  createCaseBrowserStore,
  readCaseBrowserSnapshot,
} from "./caseBrowserStore";
import {
  STATUS_OVERRIDE_KEY,
  applyStatusOverrides,
  clearStatusOverride,
  recordStatusOverride,
} from "./statusOverrides";

const item = (id: string, status: string): CaseItem =>
  normalizeCase({ id, title: id, status }) as CaseItem;
const stored = (): unknown => JSON.parse(sessionStorage.getItem(STATUS_OVERRIDE_KEY) ?? "null");

describe("status override store", () => {
  it.each([
    ["nothing stored", null],
    ["text that is not JSON", "{oops"],
    ["an array", "[1]"],
    ["a number", "5"],
    ["an office mapped to text", '{"o1":"hold"}'],
  ])("reads %s as empty", (_name, raw) => {
    if (raw !== null) sessionStorage.setItem(STATUS_OVERRIDE_KEY, raw);
    expect(applyStatusOverrides("o1", [item("c1", "call")])[0]?.status).toBe("call");
  });

  it("records per office and clears one entry at a time", () => {
    recordStatusOverride("o1", "c1", "hold");
    recordStatusOverride("o1", "c2", "review");
    recordStatusOverride("o2", "c1", "call");
    expect(stored()).toEqual({ o1: { c1: "hold", c2: "review" }, o2: { c1: "call" } });
    clearStatusOverride("o1", "c1");
    clearStatusOverride("o1", "missing");
    clearStatusOverride("o3", "c1");
    expect(stored()).toEqual({ o1: { c2: "review" }, o2: { c1: "call" } });
  });

  it("overlays entries and drops those the service has caught up with", () => {
    recordStatusOverride("o1", "c1", "hold");
    recordStatusOverride("o1", "c2", "closed");
    recordStatusOverride("o1", "c3", "call");
    const items = [item("c1", "call"), item("c2", "resolved"), item("c4", "review")];
    expect(applyStatusOverrides("o1", items).map((i) => i.status)).toEqual([
      "hold",
      "resolved",
      "review",
    ]);
    expect(stored()).toEqual({ o1: { c1: "hold", c3: "call" } });
    expect(items[0]?.status).toBe("call");
  });

  it("leaves the stored value alone when nothing was dropped", () => {
    sessionStorage.setItem(STATUS_OVERRIDE_KEY, '{"o1":{"c1":"hold"},"junk":1}');
    applyStatusOverrides("o1", [item("c1", "call")]);
    expect(sessionStorage.getItem(STATUS_OVERRIDE_KEY)).toBe('{"o1":{"c1":"hold"},"junk":1}');
  });

  it("keeps working when storage refuses writes", () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => recordStatusOverride("o1", "c1", "hold")).not.toThrow();
    setItem.mockRestore();
    expect(applyStatusOverrides("o1", [item("c1", "call")])[0]?.status).toBe("call");
  });
});

describe("case browser store", () => {
  it.each([
    ["nothing", null, { selectedCaseId: null, view: "my_queue", search: "", layout: "list" }],
    [
      "a full snapshot",
      { selectedCaseId: "c1", view: "walk_in", search: "rent", layout: "board" },
      { selectedCaseId: "c1", view: "walk_in", search: "rent", layout: "board" },
    ],
    [
      "unknown values",
      { selectedCaseId: 4, view: "archive", search: ["x"], layout: "Board" },
      { selectedCaseId: null, view: "my_queue", search: "", layout: "list" },
    ],
    ["an array", ["board"], { selectedCaseId: null, view: "my_queue", search: "", layout: "list" }],
  ])("reads %s", (_name, value, snapshot) => {
    expect(readCaseBrowserSnapshot(value)).toEqual(snapshot);
  });

  it("starts from session storage and writes every change back", () => {
    sessionStorage.setItem(CASE_BROWSER_KEY, JSON.stringify({ view: "email", layout: "board" }));
    const store = createCaseBrowserStore();
    expect(store.getSnapshot()).toMatchObject({ view: "email", layout: "board" });
    store.update({ search: "passport", view: null });
    expect(JSON.parse(sessionStorage.getItem(CASE_BROWSER_KEY) ?? "null")).toEqual({
      selectedCaseId: null,
      view: "email",
      search: "passport",
      layout: "board",
    });
  });

  it("starts from defaults when the stored value is unreadable", () => {
    sessionStorage.setItem(CASE_BROWSER_KEY, "not json");
    expect(createCaseBrowserStore().getSnapshot().view).toBe("my_queue");
  });

  it("notifies subscribers only for real changes", () => {
    const store = createCaseBrowserStore(() => null);
    const listener = vi.fn();
    const unsubscribe = store.subscribe(listener);

    store.update({ view: "my_queue", search: "", layout: "list", selectedCaseId: null });
    store.update({ view: null, layout: null });
    expect(listener).not.toHaveBeenCalled();

    store.selectCase("c1");
    store.selectCase("c1");
    expect(listener).toHaveBeenCalledTimes(1);
    expect(store.getSnapshot().selectedCaseId).toBe("c1");

    store.update({ view: "phone" });
    expect(store.getSnapshot()).toEqual({
      selectedCaseId: "c1",
      view: "phone",
      search: "",
      layout: "list",
    });
    store.update({ selectedCaseId: null });
    expect(store.getSnapshot().selectedCaseId).toBeNull();
    expect(listener).toHaveBeenCalledTimes(3);

    unsubscribe();
    store.update({ layout: "board" });
    expect(listener).toHaveBeenCalledTimes(3);
  });

  it("replaces the snapshot object on change so readers can compare by identity", () => {
    const store = createCaseBrowserStore(() => null);
    const before = store.getSnapshot();
    store.update({ search: "" });
    expect(store.getSnapshot()).toBe(before);
    store.update({ search: "x" });
    expect(store.getSnapshot()).not.toBe(before);
  });
});
