import type { ReactNode } from "react";
import { cx } from "../../foundation/ui/cx";

/**
 * A word or number written on a chart, placed in the chart's own units: `x`, `y` on its view box.
 * "end" ends the text at x with its middle at y (an axis value left of its line); "middle"
 * centres it on x with its baseline at y (a label under a bar).
 */
export interface ChartLabel {
  key: string | number;
  x: number;
  y: number;
  text: string;
  anchor: "end" | "middle";
}

const ANCHOR = {
  end: "-translate-x-full -translate-y-1/2",
  // The line box is one em high and its baseline sits about 0.8 em down.
  middle: "-translate-x-1/2 -translate-y-[80%]",
} as const;

/**
 * A chart drawn at the shape of its view box (`width` by `height`), as wide as its place and no
 * higher than `maxHeightRem`, with its labels written over the drawing in the page's own text
 * rather than as text inside the drawing, so that every screen's words are laid out, found and
 * styled the same way. The labels scale with the chart, as the drawing's text did; screen
 * readers read the chart's table instead.
 */
export function ChartFrame({
  name,
  chart,
  width,
  height,
  maxHeightRem,
  fontSize,
  labels,
  children,
}: {
  /** The drawing's accessible name. */
  name: string;
  /** The drawing's `data-chart`. */
  chart: string;
  width: number;
  height: number;
  maxHeightRem: number;
  /** The labels' size in the view box's units. */
  fontSize: number;
  labels: readonly ChartLabel[];
  /** What is drawn, in the view box's units. */
  children: ReactNode;
}) {
  return (
    <div
      className="@container relative mx-auto w-full"
      style={{
        aspectRatio: `${width} / ${height}`,
        maxWidth: `${(maxHeightRem * width) / height}rem`,
      }}
    >
      <svg
        role="img"
        aria-label={name}
        viewBox={`0 0 ${width} ${height}`}
        className="absolute inset-0 size-full overflow-visible"
        data-chart={chart}
      >
        {children}
      </svg>
      <div
        aria-hidden
        data-chart-labels
        className="pointer-events-none absolute inset-0 text-[#57534E] select-none"
        style={{ fontSize: `${(fontSize / width) * 100}cqw` }}
      >
        {labels.map((label) => (
          <span
            key={label.key}
            className={cx("absolute leading-none whitespace-nowrap", ANCHOR[label.anchor])}
            style={{ left: `${(label.x / width) * 100}%`, top: `${(label.y / height) * 100}%` }}
          >
            {label.text}
          </span>
        ))}
      </div>
    </div>
  );
}
