import { memo } from "react";
import { ChartFrame } from "./ChartFrame";
import { formatNumber, keywordChange, keywordLines, lineChart, lineY } from "./charts";
import type { KeywordReport } from "./reports";

/** The line chart of the tracked keywords, one line per term, and the list of terms. */
export const KeywordChart = memo(function KeywordChart({ report }: { report: KeywordReport }) {
  const { scale, lines, longest } = keywordLines(report.terms);
  const labels = scale.ticks.map((tick) => ({
    key: tick,
    x: lineChart.left - 4,
    y: lineY(tick, scale.top),
    text: formatNumber(tick),
    anchor: "end" as const,
  }));
  return (
    <div className="flex flex-col gap-3">
      <ChartFrame
        name="Tracked keyword trends"
        chart="keywords"
        width={lineChart.width}
        height={lineChart.height}
        maxHeightRem={18}
        fontSize={9}
        labels={labels}
      >
        <title>{`Keyword trends across ${longest} points`}</title>
        {scale.ticks.map((tick) => {
          const y = lineY(tick, scale.top);
          return (
            <g key={tick} data-tick={tick}>
              <line
                x1={lineChart.left}
                x2={lineChart.right}
                y1={y}
                y2={y}
                stroke="#E9E1D4"
                strokeWidth={1}
              />
            </g>
          );
        })}
        {lines.map((line) => {
          const last = line.points[line.points.length - 1]!;
          return (
            <g key={line.trend.id} data-term={line.trend.term}>
              {line.points.length > 1 ? (
                <polyline
                  points={line.points.map((p) => `${p.x},${p.y}`).join(" ")}
                  fill="none"
                  stroke={line.color}
                  strokeWidth={2.2}
                  strokeLinejoin="round"
                  strokeLinecap="round"
                />
              ) : null}
              <circle cx={last.x} cy={last.y} r={3} fill={line.color}>
                <title>{`${line.trend.term}: ${formatNumber(line.trend.count)}`}</title>
              </circle>
            </g>
          );
        })}
      </ChartFrame>
      <table className="sr-only">
        <caption>Tracked keyword trends</caption>
        <thead>
          <tr>
            <th scope="col">Keyword</th>
            <th scope="col">Points</th>
            <th scope="col">Count</th>
            <th scope="col">Change</th>
          </tr>
        </thead>
        <tbody>
          {report.terms.map((term) => (
            <tr key={term.id}>
              <th scope="row">{term.term}</th>
              <td>{term.series.map(formatNumber).join(", ")}</td>
              <td>{formatNumber(term.count)}</td>
              <td>{keywordChange(term.delta, term.comparison)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <ul aria-hidden className="flex flex-col gap-1.5">
        {lines.map((line) => (
          <li
            key={line.trend.id}
            data-keyword={line.trend.term}
            className="flex items-center gap-2 text-sm"
          >
            <svg viewBox="0 0 8 8" className="size-2 shrink-0" aria-hidden>
              <circle cx="4" cy="4" r="4" fill={line.color} />
            </svg>
            <span className="min-w-0 flex-1 truncate">{line.trend.term}</span>
            <span className="font-semibold" data-count>
              {formatNumber(line.trend.count)}
            </span>
            <span
              data-change
              className={
                line.trend.delta >= 5 ? "text-xs text-destructive" : "text-xs text-secondary-text"
              }
            >
              {keywordChange(line.trend.delta, line.trend.comparison)}
            </span>
          </li>
        ))}
      </ul>
    </div>
  );
});
