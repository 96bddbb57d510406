// The five ways a constituent reaches the office, in picker and menu order.

export const contactMethods = [
  { id: "phone", label: "Phone", shortcut: "1" },
  { id: "email", label: "Email", shortcut: "2" },
  { id: "mail", label: "Mail", shortcut: "3" },
  { id: "walk_in", label: "Walk-in", shortcut: "4" },
  { id: "other", label: "Other", shortcut: "5" },
] as const;

export type ContactMethod = (typeof contactMethods)[number]["id"];

const methodIds: ReadonlySet<string> = new Set(contactMethods.map((m) => m.id));

/** The value itself when it is exactly one of the five method ids (no trimming), else null. */
export function normalizeContactMethod(value: unknown): ContactMethod | null {
  return typeof value === "string" && methodIds.has(value) ? (value as ContactMethod) : null;
}

export function contactMethodLabel(value: unknown): string {
  const method = contactMethods.find((m) => m.id === value);
  return method ? method.label : "Not recorded";
}
