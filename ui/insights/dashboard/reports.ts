// The five reports of the overview dashboard and their strict readers. Unlike every other
// record of the program, a dashboard answer is taken whole or not at all: any element that
// breaks a rule makes the whole answer wrong, and the panel shows its error.

export type Bucket = "day" | "week" | "month";
export type Range = "7d" | "8w" | "6m";

export const buckets: ReadonlyArray<{ id: Bucket; label: string }> = [
  { id: "day", label: "Day" },
  { id: "week", label: "Week" },
  { id: "month", label: "Month" },
];

export const ranges: ReadonlyArray<{ id: Range; label: string }> = [
  { id: "7d", label: "Last 7 days" },
  { id: "8w", label: "Last 8 weeks" },
  { id: "6m", label: "Last 6 months" },
];

/** The window's label; an unknown id reads as the default window. */
export function rangeLabel(id: string): string {
  return ranges.find((range) => range.id === id)?.label ?? "Last 8 weeks";
}

export type ChannelId = "email" | "phone" | "walk_in" | "mail" | "other";

/** The contact methods counted by the channels panel, in stacking and legend order. */
export const channels: ReadonlyArray<{ id: ChannelId; label: string; color: string }> = [
  { id: "email", label: "Email", color: "#7B3FC4" },
  { id: "phone", label: "Phone", color: "#9A6B3F" },
  { id: "walk_in", label: "Walk-in", color: "#2A8C7E" },
  { id: "mail", label: "Mail", color: "#C98A1E" },
  { id: "other", label: "Other", color: "#A8A29E" },
];

export interface ChannelBucket {
  label: string;
  counts: Record<ChannelId, number>;
}

export interface ChannelsReport {
  insight: string | null;
  buckets: ChannelBucket[];
}

export interface KeywordTrend {
  id: string;
  term: string;
  series: number[];
  count: number;
  delta: number;
  comparison: string;
}

export interface KeywordReport {
  terms: KeywordTrend[];
}

export interface AgeBucket {
  id: string;
  label: string;
  count: number;
}

export interface AgeReport {
  buckets: AgeBucket[];
  openTotal: number;
}

export interface IssueReport {
  issues: Array<{ label: string; count: number }>;
}

export interface StafferRow {
  id: string;
  name: string;
  open: number;
  olderThan30: number | null;
  medianAgeDays: number | null;
}

export interface StafferReport {
  staff: StafferRow[];
}

/** Raised inside a reader when an answer breaks a rule. */
export class MalformedReport extends Error {
  constructor(what: string) {
    super(`malformed dashboard answer: ${what}`);
    this.name = "MalformedReport";
  }
}

type Obj = Record<string, unknown>;

const isObject = (value: unknown): value is Obj =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const has = (obj: Obj, key: string) =>
  Object.prototype.hasOwnProperty.call(obj, key) && obj[key] !== undefined;

/** A string, trimmed; empty and anything else count as absent. */
export function readText(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const text = value.trim();
  return text === "" ? null : text;
}

/** A finite number not below 0, or null. */
export function readCount(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : null;
}

/** Any finite number, or null. */
export function readNumber(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

/** The first of `keys` the object holds (present and not undefined). */
function firstPresent(obj: Obj, keys: readonly string[]): unknown {
  for (const key of keys) if (has(obj, key)) return obj[key];
  return undefined;
}

/** The first of `keys` that reads as a text; a required field fails the answer without one. */
function requiredText(obj: Obj, keys: readonly string[], what: string): string {
  for (const key of keys) {
    const text = readText(obj[key]);
    if (text !== null) return text;
  }
  throw new MalformedReport(`${what} without a text`);
}

/** A required count taken from the first of `keys` that is present. */
function requiredCount(obj: Obj, keys: readonly string[], what: string): number {
  const count = readCount(firstPresent(obj, keys));
  if (count === null) throw new MalformedReport(`${what} is not a count`);
  return count;
}

/**
 * An optional count: the first of `keys` that is present and not null; null when none is.
 * A value that is there must be a count.
 */
function optionalCount(obj: Obj, keys: readonly string[], what: string): number | null {
  for (const key of keys) {
    if (!has(obj, key) || obj[key] === null) continue;
    const count = readCount(obj[key]);
    if (count === null) throw new MalformedReport(`${what} is not a count`);
    return count;
  }
  return null;
}

/** The list of an answer: the answer itself when it is an array, else the first listed member. */
function listOf(answer: unknown, keys: readonly string[], what: string): unknown[] {
  if (Array.isArray(answer)) return answer;
  if (isObject(answer)) {
    for (const key of keys) {
      if (Array.isArray(answer[key])) return answer[key] as unknown[];
    }
  }
  throw new MalformedReport(`${what} without a list`);
}

function element(value: unknown, what: string): Obj {
  if (!isObject(value)) throw new MalformedReport(`${what} is not an object`);
  return value;
}

export function normalizeChannels(answer: unknown): ChannelsReport {
  const list = listOf(answer, ["buckets"], "channels");
  const result = list.map((item) => {
    const bucket = element(item, "channel bucket");
    const label = requiredText(bucket, ["label", "name"], "channel bucket");
    const source = isObject(bucket.counts) ? bucket.counts : bucket;
    const counts = {} as Record<ChannelId, number>;
    for (const channel of channels) {
      const keys = channel.id === "walk_in" ? ["walk_in", "walkIn"] : [channel.id];
      counts[channel.id] = requiredCount(source, keys, `channel ${channel.id}`);
    }
    return { label, counts };
  });
  const insight = isObject(answer) ? readText(answer.insight) : null;
  return { insight, buckets: result };
}

export function normalizeKeywords(answer: unknown): KeywordReport {
  const list = listOf(answer, ["terms", "keywords"], "keywords");
  const terms = list.map((item, index) => {
    const trend = element(item, "keyword trend");
    const term = requiredText(trend, ["term", "keyword", "name"], "keyword");
    const rawSeries = firstPresent(trend, ["series", "points", "values"]);
    if (!Array.isArray(rawSeries) || rawSeries.length === 0) {
      throw new MalformedReport("keyword series is not a non-empty list");
    }
    const series = rawSeries.map((point) => {
      const count = readCount(point);
      if (count === null) throw new MalformedReport("keyword point is not a count");
      return count;
    });
    const rawCount = firstPresent(trend, ["count", "total"]);
    const count = readCount(rawCount === undefined ? series[series.length - 1] : rawCount);
    if (count === null) throw new MalformedReport("keyword count is not a count");
    const delta = readNumber(firstPresent(trend, ["delta", "change"]));
    if (delta === null) throw new MalformedReport("keyword delta is not a number");
    const id = readText(trend.id) ?? `keyword-${index}`;
    const comparison = readText(trend.comparison) ?? readText(trend.deltaLabel) ?? "vs 4 wk";
    return { id, term, series, count, delta, comparison };
  });
  return { terms };
}

export function normalizeAge(answer: unknown): AgeReport {
  const list = listOf(answer, ["buckets", "ages"], "ages");
  const result = list.map((item) => {
    const bucket = element(item, "age bucket");
    const label = requiredText(bucket, ["label", "name"], "age bucket");
    const count = requiredCount(bucket, ["count", "total", "open"], "age count");
    const id = readText(bucket.id) ?? label;
    return { id, label, count };
  });
  let openTotal: number | null = null;
  if (isObject(answer)) {
    for (const key of ["openTotal", "open_total", "open", "total"]) {
      if (!has(answer, key) || answer[key] === null) continue;
      openTotal = readCount(answer[key]);
      break;
    }
  }
  if (openTotal === null) openTotal = result.reduce((sum, bucket) => sum + bucket.count, 0);
  return { buckets: result, openTotal };
}

export function normalizeIssues(answer: unknown): IssueReport {
  const list = listOf(answer, ["issues", "buckets"], "issues");
  return {
    issues: list.map((item) => {
      const row = element(item, "issue");
      return {
        label: requiredText(row, ["label", "name", "issue"], "issue"),
        count: requiredCount(row, ["count", "total", "open"], "issue count"),
      };
    }),
  };
}

export function normalizeStaffers(answer: unknown): StafferReport {
  const list = listOf(answer, ["staff", "staffers"], "staffers");
  return {
    staff: list.map((item) => {
      const row = element(item, "staffer");
      const name = requiredText(row, ["name", "staffer"], "staffer");
      return {
        name,
        open: requiredCount(row, ["open", "openCount", "count"], "staffer open count"),
        olderThan30: optionalCount(
          row,
          ["olderThan30", "older_than_30", "over30", "olderThan30Days"],
          "older than 30 days",
        ),
        medianAgeDays: optionalCount(
          row,
          ["medianAgeDays", "median_age_days", "medianDays", "medianAge"],
          "median age",
        ),
        id: readText(row.id) ?? name,
      };
    }),
  };
}

/** Whether a ready report has nothing to draw. */
export const isEmpty = {
  channels: (r: ChannelsReport) =>
    r.buckets.every((b) => channels.every((channel) => b.counts[channel.id] === 0)),
  keywords: (r: KeywordReport) => r.terms.length === 0,
  age: (r: AgeReport) => r.buckets.every((b) => b.count === 0),
  issues: (r: IssueReport) => r.issues.every((i) => i.count === 0),
  staffers: (r: StafferReport) => r.staff.length === 0,
};
