// Label names: the normal form, the validity rule, full names of a group and a name, and the
// names typed for a new group.

/** The longest full name a label may have, after normalising. */
export const MAX_LABEL_NAME = 80;

/** Splits at every "/", trims each part and joins the parts again with "/". */
export function normalizeLabelName(name: string): string {
  return name
    .split("/")
    .map((part) => part.trim())
    .join("/");
}

/** At most two parts, none empty, and at most 80 characters once normalised. */
export function isValidLabelName(name: string): boolean {
  const normal = normalizeLabelName(name);
  const parts = normal.split("/");
  if (parts.length > 2) return false;
  if (parts.some((part) => part === "")) return false;
  return normal.length <= MAX_LABEL_NAME;
}

/** The group, a slash and the name when the group is not blank; otherwise the name alone. */
export function fullLabelName(group: string, name: string): string {
  const g = group.trim();
  return g === "" ? name.trim() : `${g}/${name.trim()}`;
}

/**
 * The names typed for a new group: split at commas and line breaks, trimmed, blanks dropped,
 * and a name equal (ignoring case) to an earlier one dropped too.
 */
export function parseGroupNames(text: string): string[] {
  const seen = new Set<string>();
  const names: string[] = [];
  for (const piece of text.split(/[,\r\n]/)) {
    const name = piece.trim();
    if (name === "") continue;
    const key = name.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    names.push(name);
  }
  return names;
}
