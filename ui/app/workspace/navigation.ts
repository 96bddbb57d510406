import type { InboxView } from "../../casework/records/inboxViews";
import { normalizeQueue, type CaseQueue } from "../../foundation/workspace/paths";

export type NavGroup = "home" | "cases" | "records" | "workspace" | "settings";

export type NavIcon =
  "inbox" | "chart" | "briefcase" | "people" | "contact" | "templates" | "calendar" | "tags";

export interface NavItem {
  id: string;
  label: string;
  group: NavGroup;
  to: string;
  icon: NavIcon;
  exact?: boolean;
  view?: InboxView;
  caseQueue?: CaseQueue;
  shortcut?: string;
  keywords?: string;
  badge?: "new";
}

export const navItems: readonly NavItem[] = [
  {
    id: "dashboard",
    label: "Dashboard",
    group: "home",
    to: "/dashboard/overview",
    exact: true,
    shortcut: "5",
    icon: "chart",
  },
  {
    id: "my_queue",
    label: "My queue",
    group: "cases",
    to: "/dashboard/cases?queue=mine",
    view: "my_queue",
    caseQueue: "mine",
    shortcut: "1",
    keywords: "inbox cases assigned to me",
    icon: "inbox",
  },
  {
    id: "unassigned",
    label: "Unassigned",
    group: "cases",
    to: "/dashboard/cases?queue=unassigned",
    view: "unassigned",
    caseQueue: "unassigned",
    shortcut: "2",
    keywords: "cases",
    icon: "inbox",
  },
  {
    id: "all_open",
    label: "All open",
    group: "cases",
    to: "/dashboard/cases?queue=open",
    view: "all_open",
    caseQueue: "open",
    shortcut: "3",
    keywords: "open cases",
    icon: "inbox",
  },
  {
    id: "cases",
    label: "All cases",
    group: "cases",
    to: "/dashboard/cases",
    caseQueue: "all",
    keywords: "files closed archive",
    icon: "briefcase",
  },
  {
    id: "constituents",
    label: "Constituents",
    group: "records",
    to: "/dashboard/constituents",
    shortcut: "4",
    keywords: "people records",
    icon: "people",
  },
  {
    id: "contacts",
    label: "Contacts",
    group: "records",
    to: "/dashboard/contacts",
    keywords: "departments",
    icon: "contact",
  },
  {
    id: "templates",
    label: "Reply templates",
    group: "workspace",
    to: "/dashboard/templates",
    keywords: "snippets replies",
    badge: "new",
    icon: "templates",
  },
  {
    id: "appointments",
    label: "Appointments",
    group: "workspace",
    to: "/dashboard/appointments",
    keywords: "meetings schedule offer times",
    badge: "new",
    icon: "calendar",
  },
  {
    id: "labels",
    label: "Labels",
    group: "settings",
    to: "/dashboard/settings/labels",
    keywords: "settings tags",
    icon: "tags",
  },
];

export const navGroups: ReadonlyArray<{ id: NavGroup; caption: string | null }> = [
  { id: "home", caption: null },
  { id: "cases", caption: "Cases" },
  { id: "records", caption: "Records" },
  { id: "workspace", caption: "Workspace" },
  { id: "settings", caption: "Settings" },
];

/** The lower-cased, white-space separated words of a query. */
export function queryWords(query: string): string[] {
  return query
    .toLowerCase()
    .split(/\s+/)
    .filter((word) => word !== "");
}

/**
 * The search rule of the navigation and the command palette: every white-space separated
 * word of the query, lower-cased, must occur in the lower-cased text. No words match all.
 */
export function matchesQuery(query: string, text: string): boolean {
  const words = queryWords(query);
  if (words.length === 0) return true;
  const haystack = text.toLowerCase();
  return words.every((word) => haystack.includes(word));
}

/** The text a navigation item is searched by: its label, keywords and group id. */
export function navSearchText(item: NavItem): string {
  return [item.label, item.keywords, item.group].filter((part): part is string => !!part).join(" ");
}

export function navItemMatches(item: NavItem, query: string): boolean {
  return matchesQuery(query, navSearchText(item));
}

/** Whether the item stands for the page at the given path and query string. */
export function isCurrentItem(item: NavItem, pathname: string, search: string): boolean {
  if (item.caseQueue) {
    if (pathname !== "/dashboard/cases") return false;
    const params = new URLSearchParams(search);
    if (params.has("contactMethod")) return false;
    return normalizeQueue(params.get("queue")) === item.caseQueue;
  }
  if (item.exact) return pathname === item.to;
  return pathname === item.to || pathname.startsWith(`${item.to}/`);
}
