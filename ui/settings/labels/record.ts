// The label record as the labels endpoint sends it, read defensively.

export interface LabelRecord {
  id: string;
  /** The full name: group, "/" and tag for a grouped label, the tag alone for a loose one. */
  name: string;
  group: string | null;
  tag: string;
  color: string | null;
  description: string | null;
  caseCount: number;
  constituentCount: number;
}

function text(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  return trimmed === "" ? null : trimmed;
}

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0;
}

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

/** One label from the service, or null when it lacks an id or a name. */
export function readLabel(value: unknown): LabelRecord | null {
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  const raw = value as Record<string, unknown>;
  const id = text(raw.id);
  const name = text(raw.name);
  if (id === null || name === null) return null;
  const slash = name.indexOf("/");
  const group = "group" in raw ? text(raw.group) : slash > 0 ? name.slice(0, slash) : null;
  const tag = text(raw.tag) ?? (group !== null && slash > 0 ? name.slice(slash + 1) : name);
  const color = text(raw.color);
  return {
    id,
    name,
    group,
    tag,
    color: color !== null && HEX_COLOR.test(color) ? color : null,
    description: text(raw.description),
    caseCount: count(raw.caseCount),
    constituentCount: count(raw.constituentCount),
  };
}

/** The labels of a list answer (`{ labels: [...] }`); malformed elements are dropped. */
export function readLabelList(body: unknown): LabelRecord[] {
  const list =
    body && typeof body === "object" && !Array.isArray(body)
      ? (body as { labels?: unknown }).labels
      : undefined;
  if (!Array.isArray(list)) return [];
  return list.map(readLabel).filter((label): label is LabelRecord => label !== null);
}
