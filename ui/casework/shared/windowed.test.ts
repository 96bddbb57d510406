import { describe, expect, it } from "vitest";
import { rangeWithMarked } from "./windowed";

describe("rangeWithMarked", () => {
  const range = { startIndex: 2, endIndex: 4, overscan: 1, count: 100 };
  it.each([
    { marked: [], drawn: [1, 2, 3, 4, 5] },
    { marked: [3], drawn: [1, 2, 3, 4, 5] },
    { marked: [50], drawn: [1, 2, 3, 4, 5, 50] },
    // Selected and peeked: the same item, drawn once.
    { marked: [50, 50], drawn: [1, 2, 3, 4, 5, 50] },
    { marked: [80, 50, 80, 50], drawn: [1, 2, 3, 4, 5, 50, 80] },
    { marked: [0, 3, 0], drawn: [0, 1, 2, 3, 4, 5] },
    // Not in the list (gone, or beyond its end): nothing more drawn.
    { marked: [-1, 100, 250], drawn: [1, 2, 3, 4, 5] },
  ])("marked $marked draws $drawn", ({ marked, drawn }) => {
    expect(rangeWithMarked(range, marked)).toEqual(drawn);
  });
});
