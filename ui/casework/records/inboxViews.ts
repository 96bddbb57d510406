// The eight inbox views: three queues and one view per contact method.

export const inboxViews = [
  { id: "my_queue", label: "My queue", group: "queue" },
  { id: "unassigned", label: "Unassigned", group: "queue" },
  { id: "all_open", label: "All open", group: "queue" },
  { id: "email", label: "Email", group: "method" },
  { id: "phone", label: "Phone", group: "method" },
  { id: "walk_in", label: "Walk-in", group: "method" },
  { id: "mail", label: "Mail", group: "method" },
  { id: "other", label: "Other", group: "method" },
] as const;

export type InboxView = (typeof inboxViews)[number]["id"];
export type QueueView = "my_queue" | "unassigned" | "all_open";

export const inboxViewIds: readonly InboxView[] = inboxViews.map((v) => v.id);

const queueIds: ReadonlySet<string> = new Set(["my_queue", "unassigned", "all_open"]);
const viewIds: ReadonlySet<string> = new Set(inboxViewIds);

export function isInboxView(value: unknown): value is InboxView {
  return typeof value === "string" && viewIds.has(value);
}

/** Any view id other than the three queues is a contact-method view. */
export function isMethodView(view: string): boolean {
  return !queueIds.has(view);
}

export function inboxViewLabel(view: unknown): string {
  const found = inboxViews.find((v) => v.id === view);
  return found ? found.label : "Queue";
}
