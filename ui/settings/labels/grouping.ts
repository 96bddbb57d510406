// Grouping, filtering and the texts that describe a label's use.
import type { LabelRecord } from "./record";

export interface LabelGroup<T> {
  /** The group's name as its first label spells it; null for the loose labels. */
  name: string | null;
  labels: T[];
}

type Groupable = { group?: string | null };

/**
 * Gathers labels by group name (ignoring letter case, spelled as the first label of each
 * group spells it, labels in the order given); groups sorted by name, loose labels last.
 */
export function groupLabels<T extends Groupable>(labels: readonly T[]): LabelGroup<T>[] {
  const groups = new Map<string, LabelGroup<T>>();
  const loose: T[] = [];
  for (const label of labels) {
    const group = typeof label.group === "string" ? label.group : null;
    if (group === null || group === "") {
      loose.push(label);
      continue;
    }
    const key = group.toLowerCase();
    let entry = groups.get(key);
    if (!entry) {
      entry = { name: group, labels: [] };
      groups.set(key, entry);
    }
    entry.labels.push(label);
  }
  const sorted = [...groups.values()].sort((a, b) => (a.name ?? "").localeCompare(b.name ?? ""));
  if (loose.length > 0) sorted.push({ name: null, labels: loose });
  return sorted;
}

/** The labels whose name or description holds the trimmed, lower-cased filter text. */
export function filterLabels(labels: readonly LabelRecord[], filter: string): LabelRecord[] {
  const needle = filter.trim().toLowerCase();
  if (needle === "") return [...labels];
  return labels.filter(
    (label) =>
      label.name.toLowerCase().includes(needle) ||
      (label.description ?? "").toLowerCase().includes(needle),
  );
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** "3 cases · 1 constituent", or "Not used yet". */
export function usageText(label: Pick<LabelRecord, "caseCount" | "constituentCount">): string {
  const parts: string[] = [];
  if (label.caseCount > 0) parts.push(plural(label.caseCount, "case", "cases"));
  if (label.constituentCount > 0)
    parts.push(plural(label.constituentCount, "constituent", "constituents"));
  return parts.length > 0 ? parts.join(" · ") : "Not used yet";
}

/** The question asked before deleting a label. */
export function deleteQuestion(
  label: Pick<LabelRecord, "name" | "caseCount" | "constituentCount">,
): string {
  const used = label.caseCount + label.constituentCount;
  const question = `Delete "${label.name}"?`;
  if (used <= 0) return question;
  return `${question} It will be removed from ${plural(used, "record.", "records.")}`;
}

/** "12 labels in 3 groups", counted over every label. */
export function labelCountLine(labels: readonly LabelRecord[]): string {
  if (labels.length === 0) return "";
  const groups = groupLabels(labels).filter((g) => g.name !== null).length;
  const line = plural(labels.length, "label", "labels");
  return groups > 0 ? `${line} in ${plural(groups, "group", "groups")}` : line;
}
