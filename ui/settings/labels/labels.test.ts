import { describe, expect, it } from "vitest";
import { chipColours, chipParts, chipTextShare } from "./LabelChip";
import { deleteQuestion, filterLabels, groupLabels, labelCountLine, usageText } from "./grouping";
import { fullLabelName, isValidLabelName, normalizeLabelName, parseGroupNames } from "./names";
import { labelPalette, neutralLabelInk } from "./palette";
import { readLabelList, type LabelRecord } from "./record";

// color-mix(in srgb, a p%, b) and the contrast ratio of two colours, as the engine and the
// accessibility checks compute them.
const rgb = (hex: string) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
const mix = (a: string, share: number, b: string) => {
  const [x, y] = [rgb(a), rgb(b)];
  return x.map((v, i) => v * share + y[i]! * (1 - share));
};
const luminance = (c: number[]) => {
  const [r, g, b] = c.map((v) => {
    const s = v / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
};
const contrast = (a: number[], b: number[]) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (hi! + 0.05) / (lo! + 0.05);
};
const share = (mixText: string) => Number(/ (\d+)%/.exec(mixText)![1]) / 100;

describe("label names", () => {
  it.each([
    ["  Housing /  Eviction ", "Housing/Eviction"],
    [" Urgent ", "Urgent"],
    ["a / b / c", "a/b/c"],
    ["/x", "/x"],
  ])("normalizeLabelName(%j) is %j", (name, normal) => {
    expect(normalizeLabelName(name)).toBe(normal);
  });

  it.each([
    ["Housing/Eviction", true],
    ["Urgent", true],
    [" Housing / Urgent ", true],
    ["a/b/c", false],
    ["/Eviction", false],
    ["Housing/", false],
    ["Housing//Eviction", false],
    ["   ", false],
    ["", false],
    [" / ", false],
    ["x".repeat(80), true],
    ["x".repeat(81), false],
    [`  ${"x".repeat(39)} / ${"y".repeat(40)}  `, true],
    [`${"x".repeat(40)}/${"y".repeat(40)}`, false],
  ])("isValidLabelName(%j) is %s", (name, valid) => {
    expect(isValidLabelName(name)).toBe(valid);
  });

  it.each([
    [" Housing ", " Eviction ", "Housing/Eviction"],
    ["   ", " Urgent ", "Urgent"],
    ["", "Urgent", "Urgent"],
  ])("fullLabelName(%j, %j) is %j", (group, name, full) => {
    expect(fullLabelName(group, name)).toBe(full);
  });

  it.each([
    ["Eviction, Repairs, Subsidy", ["Eviction", "Repairs", "Subsidy"]],
    ["Eviction\nrepairs, EVICTION,,\r\nRepairs ,  ,", ["Eviction", "repairs"]],
    [" , \n ", []],
  ])("names of a new group from %j", (text, names) => {
    expect(parseGroupNames(text)).toEqual(names);
  });
});

describe("chip parts", () => {
  it.each([
    [{ name: "Housing/Eviction" }, { group: "Housing", tag: "Eviction" }],
    [
      { name: "Housing/Eviction", group: null },
      { group: null, tag: "Eviction" },
    ],
    [
      { name: "Housing/Eviction", group: null, tag: "Eviction" },
      { group: null, tag: "Eviction" },
    ],
    [{ name: "/Eviction" }, { group: null, tag: "/Eviction" }],
    [{ name: "Urgent" }, { group: null, tag: "Urgent" }],
    [{ name: "a/b/c" }, { group: "a", tag: "b/c" }],
    [
      { name: "Benefits/CPP", group: "Benefits", tag: "CPP" },
      { group: "Benefits", tag: "CPP" },
    ],
  ])("%j shows %j", (label, parts) => {
    expect(chipParts(label)).toEqual(parts);
  });

  it("mixes a coloured chip from its colour and a plain one from kraft paper", () => {
    expect(chipColours("#7B3FC4")).toEqual({
      ink: "#7B3FC4",
      background: "color-mix(in srgb, #7B3FC4 16%, #FFFDF8)",
      text: "color-mix(in srgb, #7B3FC4 72%, #1C1917)",
      outline: "color-mix(in srgb, #7B3FC4 45%, transparent)",
    });
    expect(chipColours(null)).toEqual({
      ink: "#A8957D",
      background: "#F3E7D3",
      text: `color-mix(in srgb, #A8957D ${chipTextShare(null)}%, #1C1917)`,
      outline: "color-mix(in srgb, #A8957D 45%, transparent)",
    });
  });
});

const label = (over: Partial<LabelRecord> & { name: string }): LabelRecord => {
  const slash = over.name.indexOf("/");
  return {
    id: over.name,
    group: slash > 0 ? over.name.slice(0, slash) : null,
    tag: slash > 0 ? over.name.slice(slash + 1) : over.name,
    color: null,
    description: null,
    caseCount: 0,
    constituentCount: 0,
    ...over,
  };
};

describe("chip contrast", () => {
  const textOn = (color: string | null) => {
    const ink = color ?? neutralLabelInk;
    const text = mix(ink, share(chipColours(color).text), "#1C1917");
    const background = color ? mix(color, 0.16, "#FFFDF8") : rgb("#F3E7D3");
    return contrast(text, background);
  };

  it.each([...labelPalette, null, "#FFFF00", "#FFFFFF", "#00FFFF", "#000000", "#777777"])(
    "the text of a %s chip reads at 4.5:1 or better",
    (color) => {
      expect(textOn(color)).toBeGreaterThanOrEqual(4.5);
    },
  );

  // The text keeps 72 % of the ink where that reads well, and leans no further to the dark
  // base than it must where it does not.
  it.each([
    ["#7B3FC4", 72],
    ["#9D6FE0", 72],
    ["#B0367A", 72],
    ["#8A6A55", 72],
    ["#000000", 72],
  ])("a %s chip's text keeps %i %% of its ink", (color, kept) => {
    expect(chipTextShare(color)).toBe(kept);
  });

  it.each([...labelPalette, null, "#FFFF00"])(
    "a %s chip's text takes the largest share of its ink that reads well",
    (color) => {
      const kept = chipTextShare(color);
      if (kept === 72) return;
      const ink = color ?? neutralLabelInk;
      const background = color ? mix(color, 0.16, "#FFFDF8") : rgb("#F3E7D3");
      // Counted both as mixed and with the channels rounded to whole values, as an engine may.
      const next = mix(ink, (kept + 1) / 100, "#1C1917");
      const worst = Math.min(
        contrast(next, background),
        contrast(next.map(Math.round), background.map(Math.round)),
      );
      expect(worst).toBeLessThan(4.5);
    },
  );
});

describe("grouping", () => {
  it("gathers groups ignoring case, spelled as the first label, loose labels last", () => {
    const labels = [
      label({ name: "Urgent" }),
      label({ name: "housing/Repairs" }),
      label({ name: "Benefits/CPP" }),
      label({ name: "Housing/Eviction" }),
      label({ name: "VIP" }),
    ];
    expect(groupLabels(labels).map((g) => [g.name, g.labels.map((l) => l.name)])).toEqual([
      ["Benefits", ["Benefits/CPP"]],
      ["housing", ["housing/Repairs", "Housing/Eviction"]],
      [null, ["Urgent", "VIP"]],
    ]);
  });

  it("has no loose group when every label is grouped, and nothing for no labels", () => {
    expect(groupLabels([label({ name: "A/b" })]).map((g) => g.name)).toEqual(["A"]);
    expect(groupLabels([])).toEqual([]);
  });

  it("filters on the name or the description, trimmed and ignoring case", () => {
    const labels = [
      label({ name: "Housing/Eviction" }),
      label({ name: "Urgent", description: "Same-day EVICTION notices" }),
      label({ name: "VIP" }),
    ];
    expect(filterLabels(labels, "  eviction ").map((l) => l.name)).toEqual([
      "Housing/Eviction",
      "Urgent",
    ]);
    expect(filterLabels(labels, "   ")).toHaveLength(3);
  });

  it.each([
    [0, 0, "Not used yet"],
    [1, 0, "1 case"],
    [3, 1, "3 cases · 1 constituent"],
    [0, 2, "2 constituents"],
  ])("usage of %i cases and %i constituents reads %j", (caseCount, constituentCount, text) => {
    expect(usageText({ caseCount, constituentCount })).toBe(text);
  });

  it.each([
    [0, 0, 'Delete "Housing/Eviction"?'],
    [1, 0, 'Delete "Housing/Eviction"? It will be removed from 1 record.'],
    [2, 1, 'Delete "Housing/Eviction"? It will be removed from 3 records.'],
  ])("deleting a label on %i cases and %i people asks %j", (caseCount, constituentCount, q) => {
    expect(deleteQuestion({ name: "Housing/Eviction", caseCount, constituentCount })).toBe(q);
  });

  it.each([
    [[], ""],
    [["Urgent"], "1 label"],
    [["A/x", "a/y", "B/z", "Urgent"], "4 labels in 2 groups"],
    [["A/x"], "1 label in 1 group"],
  ])("the count line of %j is %j", (names, line) => {
    expect(labelCountLine(names.map((name) => label({ name })))).toBe(line);
  });
});

describe("reading the list", () => {
  it("drops elements without id or name and reads the rest defensively", () => {
    const labels = readLabelList({
      labels: [
        {
          id: "1",
          name: " Housing/Eviction ",
          group: "Housing",
          tag: "Eviction",
          color: "#7B3FC4",
          caseCount: 2,
          constituentCount: -1,
        },
        { id: "2", name: "  " },
        { name: "no id" },
        "text",
        { id: "3", name: "Urgent", group: null, color: "red", caseCount: "4", description: " " },
      ],
    });
    expect(labels).toEqual([
      {
        id: "1",
        name: "Housing/Eviction",
        group: "Housing",
        tag: "Eviction",
        color: "#7B3FC4",
        description: null,
        caseCount: 2,
        constituentCount: 0,
      },
      {
        id: "3",
        name: "Urgent",
        group: null,
        tag: "Urgent",
        color: null,
        description: null,
        caseCount: 0,
        constituentCount: 0,
      },
    ]);
    expect(readLabelList({ labels: "x" })).toEqual([]);
    expect(readLabelList(null)).toEqual([]);
  });
});
