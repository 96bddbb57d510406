import { describe, expect, it } from "vitest";
import { highlightSegments, readRanges, searchSnippet, type TextRange } from "./highlight";

const r = (start: number, end: number): TextRange => ({ start, end });

describe("readRanges", () => {
  const valid = Array.from({ length: 60 }, (_, i) => r(i, i + 1));

  it.each([
    ["not an array", { start: 0, end: 1 }, 0],
    ["60 valid ranges keep the first 50", valid, 50],
    ["an invalid first element still counts toward the 50", [{ start: -1, end: 2 }, ...valid], 49],
    ["fractional and reversed elements are skipped", [r(1.5, 3), r(4, 4), r(5, 2), r(0, 2)], 1],
    ["strings and non-objects are skipped", ["0-2", null, { start: "0", end: "2" }, r(3, 4)], 1],
  ])("%s", (_name, value, count) => {
    expect(readRanges(value)).toHaveLength(count);
  });
});

describe("highlightSegments", () => {
  it.each<[string, string, TextRange[], Array<[string, boolean]>]>([
    [
      "merges touching ranges in any order",
      "abcdef",
      [r(2, 4), r(4, 5), r(0, 1)],
      [
        ["a", true],
        ["b", false],
        ["cde", true],
        ["f", false],
      ],
    ],
    ["gives one unmatched segment without ranges", "abc", [], [["abc", false]]],
    ["gives one empty segment for empty text", "", [r(0, 1)], [["", false]]],
    [
      "merges overlapping ranges",
      "abcdef",
      [r(1, 4), r(2, 3), r(3, 5)],
      [
        ["a", false],
        ["bcde", true],
        ["f", false],
      ],
    ],
    [
      "clamps an end past the text",
      "abc",
      [r(1, 99)],
      [
        ["a", false],
        ["bc", true],
      ],
    ],
    [
      "ignores ranges starting at or past the end",
      "abc",
      [r(3, 5), r(-1, 2), r(2.5, 3)],
      [["abc", false]],
    ],
    ["covers a full match", "abc", [r(0, 3)], [["abc", true]]],
    [
      "counts UTF-16 code units",
      "a😀b",
      [r(1, 3)],
      [
        ["a", false],
        ["😀", true],
        ["b", false],
      ],
    ],
  ])("%s", (_name, text, ranges, expected) => {
    const segments = highlightSegments(text, ranges);
    expect(segments.map((s) => [s.text, s.match])).toEqual(expected);
    expect(segments.map((s) => s.text).join("")).toBe(text);
  });
});

describe("searchSnippet", () => {
  const long = Array.from({ length: 400 }, (_, i) => String.fromCharCode(97 + (i % 26))).join("");

  it("cuts 40 characters around a match in a long text", () => {
    expect(searchSnippet(long, [r(200, 205)])).toEqual({
      text: long.slice(160, 245),
      ranges: [r(40, 45)],
    });
  });

  it("keeps a text of up to 160 characters whole", () => {
    const text = long.slice(0, 150);
    expect(searchSnippet(text, [r(10, 12), r(200, 210)])).toEqual({ text, ranges: [r(10, 12)] });
  });

  it("spans from the first to the last match, not before 0 nor past the end", () => {
    const result = searchSnippet(long, [r(390, 400), r(5, 8)]);
    expect(result).toEqual({ text: long, ranges: [r(5, 8), r(390, 400)] });
  });

  it("clamps a range that reaches beyond the window", () => {
    const result = searchSnippet(long, [r(100, 300), r(110, 120)]);
    // Window: 60 .. 160 (40 after the end of the last range after sorting).
    expect(result).toEqual({ text: long.slice(60, 160), ranges: [r(40, 100), r(50, 60)] });
  });

  it.each([
    ["empty text", "", [r(0, 1)]],
    ["no ranges", long, []],
    ["only invalid ranges", long, [r(500, 510), r(3, 3)]],
  ])("gives no snippet for %s", (_name, text, ranges) => {
    expect(searchSnippet(text, ranges)).toBeNull();
  });
});
