import { describe, expect, it } from "vitest";
import { entryAge } from "./entryAge";

const now = Date.parse("2026-03-10T12:00:00Z");
const ago = (ms: number) => new Date(now - ms).toISOString();
const minute = 60000;
const hour = 60 * minute;
const day = 24 * hour;

describe("age of a Latest entry", () => {
  it.each<[string, string, string]>([
    ["10 seconds", ago(10000), "just now"],
    ["29 seconds (under half a minute)", ago(29000), "just now"],
    ["a future date", ago(-3 * hour), "just now"],
    ["31 seconds (rounds to a minute)", ago(31000), "1m ago"],
    ["59 minutes", ago(59 * minute), "59m ago"],
    ["59 minutes 40 seconds (rounds to 60 minutes)", ago(59 * minute + 40000), "1h ago"],
    ["1 hour", ago(hour), "1h ago"],
    ["23 hours 20 minutes", ago(23 * hour + 20 * minute), "23h ago"],
    ["23 hours 40 minutes (rounds to 24 hours)", ago(23 * hour + 40 * minute), "yesterday"],
    ["36 hours (a day and a half rounds to 2)", ago(36 * hour), "2d ago"],
    ["3 days", ago(3 * day), "3d ago"],
    ["40 days", ago(40 * day), "40d ago"],
    ["an unparsable date", "last Tuesday-ish", ""],
    ["an empty date", "", ""],
  ])("%s", (_name, value, expected) => {
    expect(entryAge(value, now)).toBe(expected);
  });
});
