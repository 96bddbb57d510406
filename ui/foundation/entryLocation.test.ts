import { afterEach, describe, expect, it } from "vitest";
import { normalizeEntryLocation } from "./entryLocation";

afterEach(() => window.history.replaceState(null, "", "/"));

describe("normalizeEntryLocation", () => {
  it.each([
    ["/index.html", "/"],
    ["/index.html?x=1#top", "/?x=1#top"],
    ["/login", "/login"],
    ["/dashboard/index.html", "/dashboard/index.html"],
  ])("%s becomes %s", (start, expected) => {
    window.history.replaceState(null, "", start);
    normalizeEntryLocation();
    expect(window.location.pathname + window.location.search + window.location.hash).toBe(expected);
  });
});
