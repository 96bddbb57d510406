import { describe, expect, it } from "vitest";
import {
  ageColor,
  axisScale,
  barPercent,
  channelBars,
  formatNumber,
  keywordChange,
  keywordLines,
  labelEvery,
} from "./charts";
import { csvField, dashboardCsv } from "./csv";
import type { ChannelBucket, KeywordTrend } from "./reports";

describe("axis scale", () => {
  it.each([
    [7, 2.5, 7.5, [0, 2.5, 5, 7.5]],
    [0, 1, 1, [0, 1]],
    [-4, 1, 1, [0, 1]],
    [NaN, 1, 1, [0, 1]],
    [Infinity, 1, 1, [0, 1]],
    [1, 0.5, 1, [0, 0.5, 1]],
    [3, 1, 3, [0, 1, 2, 3]],
    [10, 5, 10, [0, 5, 10]],
    [30, 10, 30, [0, 10, 20, 30]],
    [41, 20, 60, [0, 20, 40, 60]],
    [0.3, 0.1, 0.3, [0, 0.1, 0.2, 0.3]],
    [1234, 500, 1500, [0, 500, 1000, 1500]],
  ])("largest %d: step %d, top %d", (largest, step, top, ticks) => {
    expect(axisScale(largest)).toEqual({ step, top, ticks });
  });
});

it.each([
  [1, 1],
  [9, 1],
  [10, 1],
  [11, 2],
  [12, 2],
  [26, 4],
])("%d buckets label every %d", (count, every) => {
  expect(labelEvery(count)).toBe(every);
});

it.each([
  [3, "3"],
  [0, "0"],
  [2.25, "2.3"],
  [2.04, "2"],
  [-2.25, "-2.3"],
  [-0.04, "0"],
  [12.5, "12.5"],
  [50000, "50000"],
])("%d shows as %s", (value, text) => {
  expect(formatNumber(value)).toBe(text);
});

const bucket = (label: string, email: number, phone = 0): ChannelBucket => ({
  label,
  counts: { email, phone, walk_in: 0, mail: 0, other: 0 },
});

describe("bar chart geometry", () => {
  it("places and stacks the bars in the view box", () => {
    const { scale, bars } = channelBars([bucket("Dec 1", 3, 4), bucket("Dec 8", 0, 0)]);
    expect(scale.top).toBe(7.5);
    const slot = 562 / 2;
    const width = 40; // 0.62 of the slot is wider than 40
    expect(bars[0]!.x).toBeCloseTo(36 + (slot - width) / 2);
    expect(bars[1]!.x).toBeCloseTo(36 + slot + (slot - width) / 2);
    const [email, phone] = bars[0]!.segments;
    expect(email).toMatchObject({ count: 3, height: (3 / 7.5) * 210, y: 226 - (3 / 7.5) * 210 });
    expect(phone!.y).toBeCloseTo(226 - (7 / 7.5) * 210);
    expect(bars[1]!.segments).toEqual([]);
  });

  it("narrows the bars to 0.62 of the slot and draws tiny counts at least 1 high", () => {
    const many = Array.from({ length: 30 }, (_, i) => bucket(`B${i}`, i === 0 ? 1 : 1000));
    const { bars } = channelBars(many);
    expect(bars[0]!.width).toBeCloseTo(0.62 * (562 / 30));
    expect(bars[0]!.segments[0]!.height).toBe(1);
    expect(bars.filter((b) => b.showLabel).map((b) => b.label)).toEqual([
      "B0",
      "B4",
      "B8",
      "B12",
      "B16",
      "B20",
      "B24",
      "B28",
    ]);
  });

  it("labels every second of twelve buckets and all of nine", () => {
    const labelled = (n: number) =>
      channelBars(Array.from({ length: n }, (_, i) => bucket(`${i}`, 1))).bars.filter(
        (b) => b.showLabel,
      ).length;
    expect(labelled(12)).toBe(6);
    expect(labelled(9)).toBe(9);
  });
});

const trend = (term: string, series: number[], delta = 0): KeywordTrend => ({
  id: term,
  term,
  series,
  count: series.at(-1)!,
  delta,
  comparison: "vs 4 wk",
});

describe("line chart geometry", () => {
  it("spreads the points over the plot, a single point at the right edge", () => {
    const { scale, lines, longest } = keywordLines([trend("a", [0, 5, 10]), trend("b", [4])]);
    expect(scale.top).toBe(10);
    expect(longest).toBe(3);
    expect(lines[0]!.points).toEqual([
      { x: 28, y: 136 },
      { x: 28 + 179, y: 136 - 59 },
      { x: 386, y: 18 },
    ]);
    expect(lines[1]!.points).toEqual([{ x: 386, y: 136 - 0.4 * 118 }]);
    expect(lines.map((l) => l.color)).toEqual(["#7B3FC4", "#9A6B3F"]);
  });
});

it.each([
  [-3, "▼ 3 vs 4 wk"],
  [4, "▲ 4 vs 4 wk"],
  [0, "0 vs 4 wk"],
  [1.25, "▲ 1.3 vs 4 wk"],
])("the change text of %d reads %s", (delta, text) => {
  expect(keywordChange(delta, "vs 4 wk")).toBe(text);
});

it.each([
  ["under_7", 3, "#7B3FC4"],
  ["gt_90", 0, "#B42318"],
  ["31_90", 0, "#C98A1E"],
  ["custom", 5, "#9D6FE0"],
])("age bucket %s at %d is %s", (id, index, color) => {
  expect(ageColor(id, index)).toBe(color);
});

it("caps the age bars at 100 % and leaves the issue bars uncapped", () => {
  expect(barPercent(5, 0)).toBe(0);
  expect(barPercent(6, 4)).toBe(100);
  expect(barPercent(6, 4, false)).toBe(150);
});

describe("CSV", () => {
  it.each([
    ["plain", "plain"],
    ["=SUM(A1)", `"'=SUM(A1)"`],
    ["+1", `"'+1"`],
    ["-3 vs 4 wk", `"'-3 vs 4 wk"`],
    ["@cmd", `"'@cmd"`],
    ["\tx", `"'\tx"`],
    ["\rx", `"'\rx"`],
    ["Smith, Jane", `"Smith, Jane"`],
    ['say "hi"', `"say ""hi"""`],
    ["two\nlines", `"two\nlines"`],
    ['=a,"b"', `"'=a,""b"""`],
    ["a=b", "a=b"],
  ])("field %j is written %s", (value, written) => {
    expect(csvField(value)).toBe(written);
  });

  it("writes every panel in order, one line feed between lines and none at the end", () => {
    const text = dashboardCsv({
      channels: { insight: null, buckets: [bucket("Dec 1", 2, 1)] },
      keywords: { terms: [{ ...trend("housing", [1, 4]), delta: -3 }] },
      age: { buckets: [{ id: "under_7", label: "Under 7 days", count: 4 }], openTotal: 9 },
      issues: { issues: [{ label: "Roads, bridges", count: 2.25 }] },
      staffers: {
        staff: [
          { id: "a", name: "Ana", open: 3, olderThan30: 1, medianAgeDays: 12.5 },
          { id: "b", name: "Ben", open: 0, olderThan30: null, medianAgeDays: null },
        ],
      },
    });
    expect(text).toBe(
      [
        "section,label,value,detail",
        "channels,Dec 1,2,Email",
        "channels,Dec 1,1,Phone",
        "channels,Dec 1,0,Walk-in",
        "channels,Dec 1,0,Mail",
        "channels,Dec 1,0,Other",
        `keywords,housing,4,"'-3 vs 4 wk"`,
        "age,Under 7 days,4,9 open",
        `issue,"Roads, bridges",2.3,`,
        "staffer,Ana,3,older than 30 days 1; median days 12.5",
        "staffer,Ben,0,older than 30 days ; median days ",
      ].join("\n"),
    );
  });

  it("has nothing to export without a report, or with only empty lists", () => {
    expect(dashboardCsv({})).toBeNull();
    expect(
      dashboardCsv({ channels: { insight: null, buckets: [] }, keywords: { terms: [] } }),
    ).toBeNull();
  });
});
