// The case status catalogue: one label and one colour per status, everywhere.

export const caseStatuses = [
  { value: "need_more_info", label: "Need more info", family: "slate" },
  { value: "call", label: "Call", family: "violet" },
  { value: "waiting_on_client", label: "Waiting on client", family: "amber" },
  { value: "waiting_on_department", label: "Waiting on department", family: "orange" },
  { value: "submit_to_department", label: "Submit to department", family: "sky" },
  { value: "send_update", label: "Send update", family: "cyan" },
  { value: "review", label: "Review", family: "indigo" },
  { value: "hold", label: "Hold", family: "rose" },
  { value: "closed", label: "Closed", family: "emerald" },
] as const;

export type CaseStatus = (typeof caseStatuses)[number]["value"];
export type ToneFamily = (typeof caseStatuses)[number]["family"] | "orange" | "rose" | "slate";

/** Values of the older status set and the catalogue status each is shown as. */
export const legacyStatusMap: Readonly<Record<string, CaseStatus>> = {
  open: "need_more_info",
  backlog: "need_more_info",
  in_progress: "call",
  blocked: "hold",
  waiting_on_constituent: "waiting_on_client",
  waiting_on_external: "waiting_on_department",
  resolved: "closed",
  complete: "closed",
  archived: "closed",
};

/** The statuses the case list offers as filters besides "all", in catalogue order. */
export const filterStatuses: readonly CaseStatus[] = [
  "need_more_info",
  "waiting_on_client",
  "waiting_on_department",
  "closed",
];

const catalogue = new Map<string, (typeof caseStatuses)[number]>(
  caseStatuses.map((s) => [s.value, s]),
);

export function isCaseStatus(value: unknown): value is CaseStatus {
  return typeof value === "string" && catalogue.has(value);
}

export function normalizeStatus(value: unknown): CaseStatus {
  if (isCaseStatus(value)) return value;
  if (typeof value === "string" && Object.prototype.hasOwnProperty.call(legacyStatusMap, value)) {
    return legacyStatusMap[value]!;
  }
  return "need_more_info";
}

// Written out in full so the style sheet generator sees every class.
const tones: Record<ToneFamily, string> = {
  slate: "bg-slate-100 text-slate-700 ring-1 ring-inset ring-slate-200",
  violet: "bg-violet-50 text-violet-700 ring-1 ring-inset ring-violet-200",
  amber: "bg-amber-50 text-amber-700 ring-1 ring-inset ring-amber-200",
  orange: "bg-orange-50 text-orange-700 ring-1 ring-inset ring-orange-200",
  sky: "bg-sky-50 text-sky-700 ring-1 ring-inset ring-sky-200",
  cyan: "bg-cyan-50 text-cyan-700 ring-1 ring-inset ring-cyan-200",
  indigo: "bg-indigo-50 text-indigo-700 ring-1 ring-inset ring-indigo-200",
  rose: "bg-rose-50 text-rose-700 ring-1 ring-inset ring-rose-200",
  emerald: "bg-emerald-50 text-emerald-700 ring-1 ring-inset ring-emerald-200",
};

export function statusFamily(value: unknown): ToneFamily {
  return catalogue.get(normalizeStatus(value))!.family;
}

export function statusLabel(value: unknown): string {
  return catalogue.get(normalizeStatus(value))!.label;
}

/** The chip classes of a status: a light background, 700 text and a 200 ring of its colour. */
export function statusTone(value: unknown): string {
  return tones[statusFamily(value)];
}

export function priorityTone(priority: unknown): string {
  if (priority === "urgent") return tones.rose;
  if (priority === "high") return tones.orange;
  return tones.slate;
}
