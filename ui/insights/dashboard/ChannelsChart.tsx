import { memo } from "react";
import { ChartFrame, type ChartLabel } from "./ChartFrame";
import { barChart, barY, bucketTotal, channelBars, formatNumber } from "./charts";
import { channels, type ChannelsReport } from "./reports";

const TITLE = "Inbound cases by contact method";

/** The legend, the stacked bar chart, its table for screen readers and the insight. */
export const ChannelsChart = memo(function ChannelsChart({ report }: { report: ChannelsReport }) {
  const { scale, bars } = channelBars(report.buckets);
  const total = report.buckets.reduce((sum, bucket) => sum + bucketTotal(bucket), 0);
  const busiest = report.buckets.reduce(
    (best, bucket) => (bucketTotal(bucket) > bucketTotal(best) ? bucket : best),
    report.buckets[0]!,
  );
  const labels: ChartLabel[] = [
    ...scale.ticks.map((tick) => ({
      key: `tick-${tick}`,
      x: 28,
      y: barY(tick, scale.top),
      text: formatNumber(tick),
      anchor: "end" as const,
    })),
    ...bars.flatMap((bar, index) =>
      bar.showLabel
        ? [
            {
              key: `bar-${index}`,
              x: bar.centre,
              y: barChart.baseline + 18,
              text: bar.label,
              anchor: "middle" as const,
            },
          ]
        : [],
    ),
  ];
  return (
    <div className="flex flex-col gap-3">
      <ul aria-hidden className="flex flex-wrap gap-x-4 gap-y-1 text-xs text-secondary-text">
        {channels.map((channel) => (
          <li key={channel.id} className="flex items-center gap-1.5">
            <svg viewBox="0 0 10 10" className="size-2.5" aria-hidden>
              <rect width="10" height="10" rx="2" fill={channel.color} />
            </svg>
            {channel.label}
          </li>
        ))}
      </ul>
      <ChartFrame
        name={TITLE}
        chart="channels"
        width={barChart.width}
        height={barChart.height}
        maxHeightRem={22}
        fontSize={10}
        labels={labels}
      >
        {scale.ticks.map((tick) => {
          const y = barY(tick, scale.top);
          return (
            <g key={tick} data-tick={tick}>
              <line x1={32} x2={barChart.right} y1={y} y2={y} stroke="#E9E1D4" strokeWidth={1} />
            </g>
          );
        })}
        {bars.map((bar, index) => (
          <g key={index} data-bucket={bar.label}>
            {bar.segments.map((segment) => (
              <rect
                key={segment.channel.id}
                data-channel={segment.channel.id}
                x={bar.x}
                y={segment.y}
                width={bar.width}
                height={segment.height}
                fill={segment.channel.color}
              >
                <title>{`${bar.label} ${segment.channel.label}: ${formatNumber(segment.count)}`}</title>
              </rect>
            ))}
          </g>
        ))}
      </ChartFrame>
      <p className="sr-only">
        {`${formatNumber(total)} inbound cases over ${report.buckets.length} ${
          report.buckets.length === 1 ? "period" : "periods"
        }; the busiest was ${busiest.label} with ${formatNumber(bucketTotal(busiest))}.`}
      </p>
      <table className="sr-only">
        <caption>{TITLE}</caption>
        <thead>
          <tr>
            <th scope="col">Period</th>
            {channels.map((channel) => (
              <th key={channel.id} scope="col">
                {channel.label}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {report.buckets.map((bucket, index) => (
            <tr key={index}>
              <th scope="row">{bucket.label}</th>
              {channels.map((channel) => (
                <td key={channel.id}>{formatNumber(bucket.counts[channel.id])}</td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
      {report.insight ? <p className="text-sm text-secondary-text">{report.insight}</p> : null}
    </div>
  );
});
