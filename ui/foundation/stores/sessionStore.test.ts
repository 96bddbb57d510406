import { afterEach, describe, expect, it, vi } from "vitest";
import { requestNewCase } from "./events";
import {
  clearActiveOrgId,
  clearLocalActivity,
  getActiveOrgId,
  markCaseSearchFocus,
  markNewCasePending,
  setActiveOrgId,
  takeCaseSearchFocus,
  takeNewCasePending,
} from "./sessionStore";

afterEach(() => vi.restoreAllMocks());

describe("session-storage entries", () => {
  it("keeps, reads and clears the active office id", () => {
    expect(getActiveOrgId()).toBeNull();
    setActiveOrgId("org-7");
    expect(sessionStorage.getItem("crm-active-org-id")).toBe("org-7");
    expect(getActiveOrgId()).toBe("org-7");
    clearActiveOrgId();
    expect(getActiveOrgId()).toBeNull();
  });

  it("clearLocalActivity removes the case changes and nothing else", () => {
    sessionStorage.setItem("ombrel-case-status", "{}");
    sessionStorage.setItem("ombrel-case-audit", "{}");
    sessionStorage.setItem("ombrel-case-browser", "{}");
    sessionStorage.setItem("crm-active-org-id", "org-1");
    clearLocalActivity();
    expect(sessionStorage.getItem("ombrel-case-status")).toBeNull();
    expect(sessionStorage.getItem("ombrel-case-audit")).toBeNull();
    expect(sessionStorage.getItem("ombrel-case-browser")).toBe("{}");
    expect(sessionStorage.getItem("crm-active-org-id")).toBe("org-1");
  });

  it.each([
    ["new case", markNewCasePending, takeNewCasePending, "ombrel-open-new-case"],
    ["case search focus", markCaseSearchFocus, takeCaseSearchFocus, "ombrel-focus-case-search"],
  ])(
    "the %s flag is taken once per mark; other stored values give false and stay",
    (_l, mark, take, key) => {
      expect(take()).toBe(false);
      mark();
      expect(take()).toBe(true);
      expect(take()).toBe(false);
      sessionStorage.setItem(key, "yes");
      expect(take()).toBe(false);
      expect(sessionStorage.getItem(key)).toBe("yes");
    },
  );
});

describe("a storage that refuses", () => {
  function refuseStorage(...methods: Array<"getItem" | "setItem" | "removeItem">) {
    for (const method of methods) {
      vi.spyOn(Storage.prototype, method).mockImplementation(() => {
        throw new DOMException("refused", "SecurityError");
      });
    }
  }

  it("reads as empty and skips writes and removals without raising", () => {
    refuseStorage("getItem", "setItem", "removeItem");
    expect(() => setActiveOrgId("org-1")).not.toThrow();
    expect(getActiveOrgId()).toBeNull();
    expect(() => clearLocalActivity()).not.toThrow();
    expect(() => markNewCasePending()).not.toThrow();
    expect(takeNewCasePending()).toBe(false);
    expect(takeCaseSearchFocus()).toBe(false);
  });

  it("does not hand out a flag again when its removal is refused", () => {
    sessionStorage.setItem("ombrel-open-new-case", "1");
    refuseStorage("removeItem");
    expect(takeNewCasePending()).toBe(false);
  });

  it("removes each case key on its own when one removal fails", () => {
    sessionStorage.setItem("ombrel-case-status", "{}");
    sessionStorage.setItem("ombrel-case-audit", "{}");
    const original = Storage.prototype.removeItem;
    vi.spyOn(Storage.prototype, "removeItem").mockImplementation(function (
      this: Storage,
      key: string,
    ) {
      if (key === "ombrel-case-status") throw new Error("refused");
      original.call(this, key);
    });
    clearLocalActivity();
    expect(sessionStorage.getItem("ombrel-case-audit")).toBeNull();
  });

  it("reads as empty when the storage itself is out of reach", () => {
    vi.spyOn(window, "sessionStorage", "get").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(getActiveOrgId()).toBeNull();
    expect(() => setActiveOrgId("x")).not.toThrow();
  });
});

describe("requestNewCase", () => {
  it("is true only when a listener cancels the event", () => {
    expect(requestNewCase()).toBe(false);
    const take = (event: Event) => event.preventDefault();
    window.addEventListener("ombrel-open-new-case", take);
    expect(requestNewCase()).toBe(true);
    window.removeEventListener("ombrel-open-new-case", take);
  });
});
