export interface PersonNames {
  preferredName?: string | null;
  firstName?: string | null;
  lastName?: string | null;
  constituentPreferredName?: string | null;
  constituentFirstName?: string | null;
  constituentLastName?: string | null;
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");

/** How a constituent is named on screen. */
export function constituentDisplayName(person: PersonNames | null | undefined): string {
  if (!person) return "Unnamed constituent";
  const preferred = text(person.preferredName).trim();
  if (preferred) return preferred;
  const prefixedPreferred = text(person.constituentPreferredName).trim();
  if (prefixedPreferred) return prefixedPreferred;
  const first =
    person.firstName == null ? text(person.constituentFirstName) : text(person.firstName);
  const last = person.lastName == null ? text(person.constituentLastName) : text(person.lastName);
  const full = [first, last].filter((part) => part !== "").join(" ");
  return full || "Unnamed constituent";
}
