// Numbers and geometry of the dashboard's charts: the axis scale, label thinning, the bar
// chart of channels and the line chart of keywords, all in view-box units.
import { channels, type ChannelBucket, type KeywordTrend } from "./reports";

/** Every figure on the dashboard: whole numbers as they are, anything else to one decimal. */
export function formatNumber(value: number): string {
  if (Number.isInteger(value)) return String(value);
  const rounded = (Math.sign(value) * Math.round(Math.abs(value) * 10)) / 10;
  return String(Object.is(rounded, -0) ? 0 : rounded);
}

/** Drops the binary noise of a product such as 3 × 0.1. */
const clean = (n: number) => Number(n.toPrecision(12));

export interface AxisScale {
  step: number;
  top: number;
  /** Grid line values from 0 up to the top, each once. */
  ticks: number[];
}

/** The axis of a chart whose largest value is `largest`: at most three steps to the top. */
export function axisScale(largest: number): AxisScale {
  if (!Number.isFinite(largest) || largest <= 0) return { step: 1, top: 1, ticks: [0, 1] };
  const power = 10 ** Math.floor(Math.log10(largest / 3));
  const step =
    [1, 2, 2.5, 5, 10].map((m) => clean(m * power)).find((s) => clean(s * 3) >= largest) ??
    clean(10 * power);
  const top = clean(Math.ceil(clean(largest / step)) * step);
  const ticks: number[] = [];
  for (const value of [0, step, clean(step * 2), top]) {
    if (value <= top && !ticks.includes(value)) ticks.push(value);
  }
  return { step, top, ticks };
}

/** Which bucket labels to write: all of up to ten, else every k-th from the first (k = n / 8 up). */
export function labelEvery(count: number): number {
  return count <= 10 ? 1 : Math.ceil(count / 8);
}

export const barChart = {
  width: 610,
  height: 256,
  left: 36,
  right: 598,
  top: 16,
  baseline: 226,
} as const;

export interface BarSegment {
  channel: (typeof channels)[number];
  count: number;
  y: number;
  height: number;
}

export interface Bar {
  label: string;
  x: number;
  width: number;
  centre: number;
  showLabel: boolean;
  segments: BarSegment[];
}

export const bucketTotal = (bucket: ChannelBucket) =>
  channels.reduce((sum, channel) => sum + bucket.counts[channel.id], 0);

/** The stacked bars of the channels chart and their scale. */
export function channelBars(buckets: readonly ChannelBucket[]): { scale: AxisScale; bars: Bar[] } {
  const scale = axisScale(Math.max(0, ...buckets.map(bucketTotal)));
  const plot = barChart.baseline - barChart.top;
  const slot = (barChart.right - barChart.left) / Math.max(1, buckets.length);
  const width = Math.min(40, 0.62 * slot);
  const every = labelEvery(buckets.length);
  const bars = buckets.map((bucket, index) => {
    const x = barChart.left + slot * index + (slot - width) / 2;
    let y: number = barChart.baseline;
    const segments: BarSegment[] = [];
    for (const channel of channels) {
      const count = bucket.counts[channel.id];
      if (count === 0) continue;
      const height = Math.max(1, (count / scale.top) * plot);
      y -= height;
      segments.push({ channel, count, y, height });
    }
    return {
      label: bucket.label,
      x,
      width,
      centre: x + width / 2,
      showLabel: index % every === 0,
      segments,
    };
  });
  return { scale, bars };
}

/** y of a value on the channels chart. */
export const barY = (value: number, top: number) =>
  barChart.baseline - (value / top) * (barChart.baseline - barChart.top);

export const lineChart = {
  width: 400,
  height: 160,
  left: 28,
  right: 386,
  top: 18,
  baseline: 136,
} as const;

export const keywordColors = ["#7B3FC4", "#9A6B3F", "#2A8C7E", "#C98A1E", "#9D6FE0", "#A8231A"];

export const keywordColor = (index: number) => keywordColors[index % keywordColors.length]!;

export interface KeywordLine {
  trend: KeywordTrend;
  color: string;
  points: Array<{ x: number; y: number }>;
}

/** y of a value on the keyword chart. */
export const lineY = (value: number, top: number) =>
  lineChart.baseline - (value / top) * (lineChart.baseline - lineChart.top);

/** The keyword chart: one line per term, its scale and its longest series. */
export function keywordLines(terms: readonly KeywordTrend[]): {
  scale: AxisScale;
  lines: KeywordLine[];
  longest: number;
} {
  const scale = axisScale(Math.max(0, ...terms.flatMap((t) => t.series)));
  const span = lineChart.right - lineChart.left;
  const lines = terms.map((trend, index) => {
    const n = trend.series.length;
    const points = trend.series.map((value, i) => ({
      x: n === 1 ? lineChart.right : lineChart.left + (span * i) / (n - 1),
      y: lineY(value, scale.top),
    }));
    return { trend, color: keywordColor(index), points };
  });
  return { scale, lines, longest: Math.max(1, ...terms.map((t) => t.series.length)) };
}

/** "▲ 4 vs 4 wk", "▼ 3 vs 4 wk", or "0 vs 4 wk". */
export function keywordChange(delta: number, comparison: string): string {
  const arrow = delta > 0 ? "▲ " : delta < 0 ? "▼ " : "";
  return `${arrow}${formatNumber(Math.abs(delta))} ${comparison}`;
}

const ageColorById: Record<string, string> = {
  under_7: "#7B3FC4",
  lt_7: "#7B3FC4",
  d7_30: "#9D6FE0",
  "7_30": "#9D6FE0",
  d31_90: "#C98A1E",
  "31_90": "#C98A1E",
  over_90: "#B42318",
  gt_90: "#B42318",
};
const ageCycle = ["#7B3FC4", "#9D6FE0", "#C98A1E", "#B42318"];

export function ageColor(id: string, index: number): string {
  return Object.prototype.hasOwnProperty.call(ageColorById, id)
    ? ageColorById[id]!
    : ageCycle[index % ageCycle.length]!;
}

/** A bar's width in percent of the largest count; `cap` keeps it at 100 at most. */
export function barPercent(count: number, largest: number, cap = true): number {
  if (largest <= 0) return 0;
  const percent = (count / largest) * 100;
  return cap ? Math.min(100, percent) : percent;
}
