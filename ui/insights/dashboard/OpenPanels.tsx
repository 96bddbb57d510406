// The content of the three open-case panels: by age, by issue and by staffer.
import { memo } from "react";
import { ageColor, barPercent, formatNumber } from "./charts";
import type { AgeReport, IssueReport, StafferReport } from "./reports";

export const AgeBars = memo(function AgeBars({ report }: { report: AgeReport }) {
  const largest = Math.max(0, ...report.buckets.map((b) => b.count));
  return (
    <ul className="flex flex-col gap-3">
      {report.buckets.map((bucket, index) => (
        <li key={`${bucket.id}-${index}`} data-age={bucket.id} className="flex flex-col gap-1">
          <div className="flex items-baseline justify-between gap-2 text-sm">
            <span className="truncate">{bucket.label}</span>
            <span className="font-semibold" data-count>
              {formatNumber(bucket.count)}
            </span>
          </div>
          <div aria-hidden className="h-2 w-full overflow-hidden rounded-full bg-muted">
            <div
              className="h-full rounded-full"
              style={{
                width: `${barPercent(bucket.count, largest)}%`,
                backgroundColor: ageColor(bucket.id, index),
              }}
            />
          </div>
        </li>
      ))}
    </ul>
  );
});

export const IssueTable = memo(function IssueTable({ report }: { report: IssueReport }) {
  const largest = Math.max(0, ...report.issues.map((i) => i.count));
  return (
    <table className="w-full text-sm">
      <caption className="sr-only">Open by issue</caption>
      <thead className="sr-only">
        <tr>
          <th scope="col">Issue</th>
          <th scope="col">Open cases</th>
          <th scope="col">Share</th>
        </tr>
      </thead>
      <tbody>
        {report.issues.map((issue, index) => (
          <tr key={`${issue.label}-${index}`} data-issue={issue.label}>
            <th scope="row" className="w-full max-w-0 truncate py-1 pr-2 text-left font-normal">
              {issue.label}
            </th>
            <td className="py-1 pr-3 text-right font-semibold tabular-nums" data-count>
              {formatNumber(issue.count)}
            </td>
            <td className="w-[110px] py-1">
              <div aria-hidden className="h-2 w-[110px] overflow-hidden rounded-full bg-muted">
                <div
                  className="h-full rounded-full bg-primary"
                  style={{ width: `${barPercent(issue.count, largest, false)}%` }}
                />
              </div>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
});

/** The first letters of the first two words, in upper case. */
function initials(name: string): string {
  return name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => word[0]!.toUpperCase())
    .join("");
}

export const StafferTable = memo(function StafferTable({ report }: { report: StafferReport }) {
  return (
    <div className="overflow-x-auto">
      <table className="w-full text-sm">
        <caption className="sr-only">Open by staffer</caption>
        <thead>
          <tr className="border-b border-line text-left text-xs text-secondary-text">
            <th scope="col" className="py-2 pr-2 font-medium">
              Staffer
            </th>
            <th scope="col" className="px-2 py-2 text-right font-medium">
              Open
            </th>
            <th scope="col" className="px-2 py-2 text-right font-medium">
              &gt; 30 days
            </th>
            <th scope="col" className="py-2 pl-2 text-right font-medium">
              Median age
            </th>
          </tr>
        </thead>
        <tbody>
          {report.staff.map((row, index) => (
            <tr
              key={`${row.id}-${index}`}
              data-staffer={row.name}
              className="border-b border-line/60 last:border-0"
            >
              <th scope="row" className="py-2 pr-2 text-left font-normal">
                <span className="flex items-center gap-2">
                  <span
                    aria-hidden
                    className="inline-flex size-7 shrink-0 items-center justify-center rounded-full bg-accent text-[11px] font-semibold text-accent-foreground"
                  >
                    {initials(row.name)}
                  </span>
                  <span className="truncate">{row.name}</span>
                </span>
              </th>
              <td className="px-2 py-2 text-right font-semibold tabular-nums" data-open>
                {formatNumber(row.open)}
              </td>
              <td
                data-older
                className={`px-2 py-2 text-right tabular-nums ${
                  row.olderThan30 !== null && row.olderThan30 >= 5
                    ? "font-semibold text-destructive"
                    : ""
                }`}
              >
                {row.olderThan30 === null ? "—" : formatNumber(row.olderThan30)}
              </td>
              <td className="py-2 pl-2 text-right tabular-nums" data-median>
                {row.medianAgeDays === null ? "—" : `${formatNumber(row.medianAgeDays)} d`}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
});
