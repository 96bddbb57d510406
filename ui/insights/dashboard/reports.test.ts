import { describe, expect, it } from "vitest";
import {
  normalizeAge,
  normalizeChannels,
  normalizeIssues,
  normalizeKeywords,
  normalizeStaffers,
  rangeLabel,
} from "./reports";

const counts = { email: 1, phone: 2, walk_in: 3, mail: 4, other: 0 };

describe("channels report", () => {
  it.each([
    ["a bare array", [{ label: "Dec 1", counts }], null],
    [
      "an object with buckets and insight",
      { buckets: [{ label: "Dec 1", counts }], insight: "  Email leads  " },
      "Email leads",
    ],
    [
      "counts on the bucket itself, walkIn, name",
      { buckets: [{ name: "Dec 1", email: 1, phone: 2, walkIn: 3, mail: 4, other: 0 }] },
      null,
    ],
  ])("accepts %s", (_, answer, insight) => {
    const report = normalizeChannels(answer);
    expect(report.insight).toBe(insight);
    expect(report.buckets).toEqual([{ label: "Dec 1", counts }]);
  });

  it.each([
    ["no list", { items: [] }],
    ["null", null],
    [
      "a bucket without mail",
      [{ label: "Dec 1", counts: { email: 1, phone: 2, walk_in: 3, other: 0 } }],
    ],
    ["a blank label", [{ label: "  ", counts }]],
    ["a negative count", [{ label: "Dec 1", counts: { ...counts, phone: -1 } }]],
    ["a count that is not finite", [{ label: "Dec 1", counts: { ...counts, email: Infinity } }]],
    ["a count given as text", [{ label: "Dec 1", counts: { ...counts, email: "3" } }]],
    ["an element that is no object", [{ label: "Dec 1", counts }, 7]],
  ])("rejects %s", (_, answer) => {
    expect(() => normalizeChannels(answer)).toThrow();
  });
});

describe("keyword report", () => {
  it("reads the fallbacks: series [2, 5, 3] without a count gives count 3", () => {
    expect(
      normalizeKeywords({ keywords: [{ keyword: " housing ", points: [2, 5, 3], change: -1 }] }),
    ).toEqual({
      terms: [
        {
          id: "keyword-0",
          term: "housing",
          series: [2, 5, 3],
          count: 3,
          delta: -1,
          comparison: "vs 4 wk",
        },
      ],
    });
  });

  it("takes id, total and deltaLabel when given", () => {
    const [trend] = normalizeKeywords([
      {
        id: "k9",
        name: "pension",
        values: [1],
        total: 12,
        delta: 2.5,
        deltaLabel: "vs prior 8 wk",
      },
    ]).terms;
    expect(trend).toMatchObject({ id: "k9", count: 12, delta: 2.5, comparison: "vs prior 8 wk" });
  });

  it.each([
    ["an empty series", { terms: [{ term: "a", series: [], delta: 0 }] }],
    ["no delta", { terms: [{ term: "a", series: [1] }] }],
    ["a delta that is not finite", { terms: [{ term: "a", series: [1], delta: NaN }] }],
    ["a negative point", { terms: [{ term: "a", series: [1, -2], delta: 0 }] }],
    ["a negative count", { terms: [{ term: "a", series: [1], count: -1, delta: 0 }] }],
    ["no term", { terms: [{ series: [1], delta: 0 }] }],
    ["no list", { terms: "housing" }],
  ])("rejects %s", (_, answer) => {
    expect(() => normalizeKeywords(answer)).toThrow();
  });
});

describe("age report", () => {
  it("takes the open total of a bare array as the sum of its counts", () => {
    expect(
      normalizeAge([
        { label: "< 7 days", count: 3 },
        { name: "7–30", total: 4, id: "d7_30" },
      ]),
    ).toEqual({
      buckets: [
        { id: "< 7 days", label: "< 7 days", count: 3 },
        { id: "d7_30", label: "7–30", count: 4 },
      ],
      openTotal: 7,
    });
  });

  it.each([
    [{ ages: [{ label: "a", open: 2 }], open_total: 9 }, 9],
    [{ buckets: [{ label: "a", count: 2 }], openTotal: null, total: 5 }, 5],
    [{ buckets: [{ label: "a", count: 2 }], openTotal: "many" }, 2],
    [{ buckets: [{ label: "a", count: 2 }] }, 2],
  ])("open total of %j is %d", (answer, total) => {
    expect(normalizeAge(answer).openTotal).toBe(total);
  });

  it.each([[[{ label: "a" }]], [[{ label: "a", count: -3 }]], [{ buckets: [{ count: 1 }] }]])(
    "rejects %j",
    (answer) => {
      expect(() => normalizeAge(answer)).toThrow();
    },
  );
});

describe("issue report", () => {
  it("reads label and count fallbacks", () => {
    expect(normalizeIssues({ buckets: [{ issue: "Housing", open: 4 }] })).toEqual({
      issues: [{ label: "Housing", count: 4 }],
    });
  });
  it.each([[[{ label: "Housing" }]], [[{ label: "Housing", count: 1.5e400 }]], [{}]])(
    "rejects %j",
    (answer) => {
      expect(() => normalizeIssues(answer)).toThrow();
    },
  );
});

describe("staffer report", () => {
  it("reads a row without any older-than-30 key as null, and the other keys' fallbacks", () => {
    expect(
      normalizeStaffers({ staffers: [{ staffer: "Ana Lopez", openCount: 3, medianDays: 4.5 }] }),
    ).toEqual({
      staff: [
        { id: "Ana Lopez", name: "Ana Lopez", open: 3, olderThan30: null, medianAgeDays: 4.5 },
      ],
    });
  });

  it("skips keys that are null and takes the next one", () => {
    const [row] = normalizeStaffers([
      { id: "u1", name: "Ana", open: 1, olderThan30: null, over30: 2, median_age_days: 0 },
    ]).staff;
    expect(row).toMatchObject({ id: "u1", olderThan30: 2, medianAgeDays: 0 });
  });

  it.each([
    ["over30 given as text", [{ name: "Ana", open: 1, over30: "2" }]],
    ["a negative median", [{ name: "Ana", open: 1, medianAge: -1 }]],
    ["no open count", [{ name: "Ana" }]],
    ["no name", [{ open: 1 }]],
  ])("rejects %s", (_, answer) => {
    expect(() => normalizeStaffers(answer)).toThrow();
  });
});

it.each([
  ["7d", "Last 7 days"],
  ["6m", "Last 6 months"],
  ["1y", "Last 8 weeks"],
])("the window %s reads %s", (id, label) => {
  expect(rangeLabel(id)).toBe(label);
});
