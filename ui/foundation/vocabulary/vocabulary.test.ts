import { afterEach, describe, expect, it, vi } from "vitest";
import { formatDate, relativeTime } from "./format";
import { constituentDisplayName, type PersonNames } from "./names";
import {
  caseStatuses,
  normalizeStatus,
  priorityTone,
  statusFamily,
  statusLabel,
  statusTone,
} from "./status";

const NOW = Date.parse("2026-06-15T12:00:00Z");
const SEC = 1000;
const MIN = 60 * SEC;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;
const ago = (ms: number) => new Date(NOW - ms).toISOString();

describe("relativeTime", () => {
  it.each([
    ["30 seconds ago", ago(30 * SEC), "now"],
    ["59.9 seconds ago", ago(59_900), "now"],
    ["5 minutes in the future", ago(-5 * MIN), "now"],
    ["exactly one minute", ago(MIN), "1m"],
    ["90 seconds (half rounds up)", ago(90 * SEC), "2m"],
    ["89 seconds", ago(89 * SEC), "1m"],
    ["59 minutes 29 seconds", ago(59 * MIN + 29 * SEC), "59m"],
    ["59 minutes 40 seconds", ago(59 * MIN + 40 * SEC), "1h"],
    ["23 hours 29 minutes", ago(23 * HOUR + 29 * MIN), "23h"],
    ["23 hours 40 minutes", ago(23 * HOUR + 40 * MIN), "1d"],
    ["13 days", ago(13 * DAY), "13d"],
    ["13.6 days", ago(13.6 * DAY), "2w"],
    ["14 days", ago(14 * DAY), "2w"],
    ["52 days", ago(52 * DAY), "7w"],
    ["55 days", ago(55 * DAY), "2mo"],
    ["520 days", ago(520 * DAY), "17mo"],
    ["540 days", ago(540 * DAY), "1y"],
    ["2000 days", ago(2000 * DAY), "5y"],
    ["a time stamp number", NOW - 3 * HOUR, "3h"],
  ])("%s gives %s", (_label, value, expected) => {
    expect(relativeTime(value, NOW)).toBe(expected);
  });

  it.each([["not a date"], [""], [null], [undefined], [{}]])("gives empty text for %j", (value) => {
    expect(relativeTime(value, NOW)).toBe("");
  });

  it("measures against the clock when no time is given", () => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
    expect(relativeTime(ago(2 * DAY))).toBe("2d");
    vi.useRealTimers();
  });
});

describe("formatDate", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([[undefined], [null], [""], ["no date at all"], ["2026-13-45"]])(
    "gives — for %j",
    (value) => {
      expect(formatDate(value)).toBe("—");
    },
  );

  it("writes the medium date style of the user's locale, without the time", () => {
    const value = "2026-03-04T10:20:00";
    const expected = new Intl.DateTimeFormat(undefined, { dateStyle: "medium" }).format(
      new Date(value),
    );
    expect(formatDate(value)).toBe(expected);
    expect(formatDate(value)).toMatch(/2026/);
    expect(formatDate(value)).not.toMatch(/10:20/);
  });
});

describe("constituentDisplayName", () => {
  it.each<[string, PersonNames | null | undefined, string]>([
    [
      "preferred name trimmed",
      { preferredName: "  Bea ", firstName: "Beatrice", lastName: "Okafor" },
      "Bea",
    ],
    [
      "prefixed preferred name",
      { preferredName: "  ", constituentPreferredName: " Sam ", firstName: "Samuel" },
      "Sam",
    ],
    ["blank preferred name falls to first name", { preferredName: "   ", firstName: "Ana" }, "Ana"],
    ["last name alone", { lastName: "Okafor" }, "Okafor"],
    ["first and last joined by one space", { firstName: "Ana", lastName: "Silva" }, "Ana Silva"],
    [
      "prefixed first and last",
      { constituentFirstName: "Lee", constituentLastName: "Chan" },
      "Lee Chan",
    ],
    [
      "plain first wins over prefixed",
      { firstName: "Ana", constituentFirstName: "X", constituentLastName: "Silva" },
      "Ana Silva",
    ],
    [
      "an empty plain first name is not missing",
      { firstName: "", constituentFirstName: "X", lastName: "Silva" },
      "Silva",
    ],
    ["first and last are not trimmed", { firstName: " Ana", lastName: "Silva " }, " Ana Silva "],
    ["no names", {}, "Unnamed constituent"],
    ["nothing at all", null, "Unnamed constituent"],
  ])("%s", (_label, person, expected) => {
    expect(constituentDisplayName(person)).toBe(expected);
  });
});

describe("status vocabulary", () => {
  it.each([
    ["resolved", "closed", "Closed", "emerald"],
    ["complete", "closed", "Closed", "emerald"],
    ["archived", "closed", "Closed", "emerald"],
    ["in_progress", "call", "Call", "violet"],
    ["open", "need_more_info", "Need more info", "slate"],
    ["backlog", "need_more_info", "Need more info", "slate"],
    ["blocked", "hold", "Hold", "rose"],
    ["waiting_on_constituent", "waiting_on_client", "Waiting on client", "amber"],
    ["waiting_on_external", "waiting_on_department", "Waiting on department", "orange"],
    ["review", "review", "Review", "indigo"],
    ["something_new", "need_more_info", "Need more info", "slate"],
    ["", "need_more_info", "Need more info", "slate"],
    [undefined, "need_more_info", "Need more info", "slate"],
    ["toString", "need_more_info", "Need more info", "slate"],
  ])("%j shows as %s", (value, normal, label, family) => {
    expect(normalizeStatus(value)).toBe(normal);
    expect(statusLabel(value)).toBe(label);
    expect(statusFamily(value)).toBe(family);
  });

  it("keeps the catalogue order", () => {
    expect(caseStatuses.map((s) => s.value)).toEqual([
      "need_more_info",
      "call",
      "waiting_on_client",
      "waiting_on_department",
      "submit_to_department",
      "send_update",
      "review",
      "hold",
      "closed",
    ]);
  });

  it("draws tones from the 50 (slate 100), 700 and 200 shades of the family", () => {
    expect(statusTone("closed").split(" ")).toEqual(
      expect.arrayContaining(["bg-emerald-50", "text-emerald-700", "ring-emerald-200"]),
    );
    expect(statusTone("bogus").split(" ")).toEqual(
      expect.arrayContaining(["bg-slate-100", "text-slate-700", "ring-slate-200"]),
    );
  });

  it.each([
    ["urgent", "rose"],
    ["high", "orange"],
    ["normal", "slate"],
    ["low", "slate"],
    [undefined, "slate"],
  ])("priority %j uses the %s tone", (priority, family) => {
    expect(priorityTone(priority)).toContain(`text-${family}-700`);
  });
});
