// The dashboard's CSV export: one line per figure of every panel whose report is in, written
// so that a spreadsheet opens it safely.
import { formatNumber } from "./charts";
import {
  channels,
  type AgeReport,
  type ChannelsReport,
  type IssueReport,
  type KeywordReport,
  type StafferReport,
} from "./reports";

export const CSV_FILE_NAME = "ombrel-dashboard.csv";
export const CSV_TYPE = "text/csv;charset=utf-8";

export interface ExportReports {
  channels?: ChannelsReport | null;
  keywords?: KeywordReport | null;
  age?: AgeReport | null;
  issues?: IssueReport | null;
  staffers?: StafferReport | null;
}

/**
 * One field. A text that a spreadsheet would run as a formula (it begins with =, +, -, @, a
 * tab or a carriage return) gets a leading apostrophe; a marked field, or one holding a double
 * quote, a comma or a line break, is wrapped in double quotes with inner quotes doubled.
 */
export function csvField(value: string): string {
  const marked = /^[=+\-@\t\r]/.test(value);
  const text = marked ? `'${value}` : value;
  if (marked || /[",\r\n]/.test(text)) return `"${text.replace(/"/g, '""')}"`;
  return text;
}

/** The export's text, or null when no panel has anything to export. */
export function dashboardCsv(reports: ExportReports): string | null {
  const rows: string[][] = [];
  for (const bucket of reports.channels?.buckets ?? []) {
    for (const channel of channels) {
      rows.push(["channels", bucket.label, formatNumber(bucket.counts[channel.id]), channel.label]);
    }
  }
  for (const term of reports.keywords?.terms ?? []) {
    rows.push([
      "keywords",
      term.term,
      formatNumber(term.count),
      `${formatNumber(term.delta)} ${term.comparison}`,
    ]);
  }
  const age = reports.age;
  for (const bucket of age?.buckets ?? []) {
    rows.push([
      "age",
      bucket.label,
      formatNumber(bucket.count),
      `${formatNumber(age!.openTotal)} open`,
    ]);
  }
  for (const issue of reports.issues?.issues ?? []) {
    rows.push(["issue", issue.label, formatNumber(issue.count), ""]);
  }
  for (const row of reports.staffers?.staff ?? []) {
    const older = row.olderThan30 === null ? "" : formatNumber(row.olderThan30);
    const median = row.medianAgeDays === null ? "" : formatNumber(row.medianAgeDays);
    rows.push([
      "staffer",
      row.name,
      formatNumber(row.open),
      `older than 30 days ${older}; median days ${median}`,
    ]);
  }
  if (rows.length === 0) return null;
  return [["section", "label", "value", "detail"], ...rows]
    .map((fields) => fields.map(csvField).join(","))
    .join("\n");
}

/** Hands the text to the platform as a download named ombrel-dashboard.csv. */
export function saveCsv(text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: CSV_TYPE }));
  const link = document.createElement("a");
  link.href = url;
  link.download = CSV_FILE_NAME;
  link.hidden = true;
  document.body.appendChild(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(url);
}
