// Paths into the workspace that other screens build links from, the constituent record
// tabs, the case-list queues and the admin rule.

export const casesPath = "/dashboard/cases";

export type CaseQueue = "mine" | "unassigned" | "open" | "all";

export const queueLabels: Readonly<Record<CaseQueue, string>> = {
  mine: "My queue",
  unassigned: "Unassigned",
  open: "All open",
  all: "All cases",
};

const viewQueues: Readonly<Record<string, CaseQueue>> = {
  my_queue: "mine",
  unassigned: "unassigned",
  all_open: "open",
};

/** The case list showing an inbox view; "all" gives the unfiltered list. */
export function viewRoute(view: string): string {
  if (view === "all") return casesPath;
  const queue = viewQueues[view];
  if (queue) return `${casesPath}?queue=${queue}`;
  return `${casesPath}?queue=open&contactMethod=${view}`;
}

export function normalizeQueue(value: string | null | undefined): CaseQueue {
  return value === "mine" || value === "unassigned" || value === "open" ? value : "all";
}

export function viewForQueue(
  queue: string | null | undefined,
  explicitView?: string | null,
): string {
  if (explicitView) return explicitView;
  if (queue === "mine") return "my_queue";
  if (queue === "unassigned") return "unassigned";
  return "all_open";
}

export function casePath(caseId: string): string {
  return `${casesPath}/${encodeURIComponent(caseId)}`;
}

export const recordTabs = [
  { id: "overview", label: "Overview" },
  { id: "cases", label: "Cases" },
  { id: "activity", label: "Activity" },
  { id: "documents", label: "Documents" },
  { id: "appointments", label: "Appointments" },
  { id: "audit", label: "Audit log" },
] as const;

export type RecordTab = (typeof recordTabs)[number]["id"];

export function isRecordTab(value: unknown): value is RecordTab {
  return recordTabs.some((tab) => tab.id === value);
}

/** The open tab from the `tab` search parameter: a missing or unknown value means "cases". */
export function recordTabFrom(value: string | null | undefined): RecordTab {
  return isRecordTab(value) ? value : "cases";
}

export function tabLabel(tab: string): string {
  return recordTabs.find((entry) => entry.id === tab)?.label ?? tab;
}

/** A constituent's record; the cases tab is the default and carries no `tab` parameter. */
export function constituentPath(constituentId: string, tab: string = "cases"): string {
  const base = `/dashboard/constituents/${encodeURIComponent(constituentId)}`;
  return tab === "cases" ? base : `${base}?tab=${encodeURIComponent(tab)}`;
}

export function isAdminRole(role: unknown): boolean {
  return role === "admin" || role === "platform_admin";
}
