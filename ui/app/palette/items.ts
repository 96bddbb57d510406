// What the palette lists: search results, the current constituent's record tabs, the
// navigation and the actions, built afresh from the query, the search state and the page.
import type { InboxView } from "../../casework/records";
import type { CommandName } from "../../foundation/commands/registry";
import { casePath, constituentPath, recordTabs, tabLabel } from "../../foundation/workspace/paths";
import { matchesQuery, navGroups, navItems, navSearchText } from "../workspace/navigation";
import { parsePaletteQuery } from "./query";
import type { PaletteRequestError, PaletteResults } from "./search";

export type PaletteGroup = "constituents" | "cases" | "views" | "actions";

/** "here" navigates in this window; "window" opens the path in a new window. */
export type OpenMode = "here" | "window";

export type PaletteTarget =
  /** Goes to the path; `view` is set in the case browser first when opening here. */
  | { kind: "path"; path: string; view?: InboxView }
  | { kind: "command"; name: CommandName }
  | { kind: "new-case" }
  | { kind: "search" };

export interface PaletteItem {
  id: string;
  group: PaletteGroup;
  label: string;
  hint: string | null;
  keys: string[];
  target: PaletteTarget;
}

export const paletteGroups: ReadonlyArray<{ id: PaletteGroup; caption: string }> = [
  { id: "constituents", caption: "Constituents" },
  { id: "cases", caption: "Cases" },
  { id: "views", caption: "Views" },
  { id: "actions", caption: "Actions" },
];

export type PaletteSearchState =
  | { status: "idle" }
  | { status: "loading" }
  | { status: "ready"; results: PaletteResults }
  | { status: "error"; error: PaletteRequestError };

const CONSTITUENT_PAGE = /^\/dashboard\/constituents\/([^/]+)$/;

/** The constituent whose record the path shows, or null. */
export function constituentOnPage(pathname: string): string | null {
  const match = CONSTITUENT_PAGE.exec(pathname);
  if (!match) return null;
  try {
    return decodeURIComponent(match[1]!);
  } catch {
    return match[1]!;
  }
}

function paletteActions(pathname: string, mod: string): PaletteItem[] {
  const constituent = constituentOnPage(pathname);
  const action = (
    id: string,
    label: string,
    keys: string[],
    target: PaletteTarget,
  ): PaletteItem => ({ id, group: "actions", label, hint: null, keys, target });
  return [
    action("action-new", "New case", [mod, "N"], { kind: "new-case" }),
    action("action-reply", "Reply to current case", ["R"], { kind: "command", name: "reply" }),
    action("action-note", "Internal note", ["N"], { kind: "command", name: "note" }),
    action("action-call", "Log call", ["L"], { kind: "command", name: "call" }),
    action("action-assign", "Assign", ["A"], { kind: "command", name: "assign" }),
    action("action-status", "Set status", ["S"], { kind: "command", name: "status" }),
    action("action-offer", "Offer appointment times", [], {
      kind: "path",
      path:
        constituent === null
          ? "/dashboard/appointments"
          : constituentPath(constituent, "appointments"),
    }),
    action("action-templates", "Templates", ["/"], { kind: "path", path: "/dashboard/templates" }),
    action("action-search", "Search cases", [mod, "F"], { kind: "search" }),
    action("action-settings", "Settings", [mod, ","], {
      kind: "path",
      path: "/dashboard/settings/labels",
    }),
  ];
}

export interface PaletteItemsInput {
  /** The input's text as typed. */
  input: string;
  search: PaletteSearchState;
  /** The current page's path. */
  pathname: string;
  /** The modifier key's label. */
  modifier: string;
}

export function buildPaletteItems({
  input,
  search,
  pathname,
  modifier,
}: PaletteItemsInput): PaletteItem[] {
  const query = parsePaletteQuery(input);
  const items: PaletteItem[] = [];

  if (query.hasSearchText && search.status === "ready") {
    const tab = query.tab ?? "cases";
    for (const person of search.results.constituents) {
      items.push({
        id: `person-${person.id}`,
        group: "constituents",
        label: person.name,
        hint: query.tab !== null ? tabLabel(query.tab) : person.place,
        keys: [],
        target: { kind: "path", path: constituentPath(person.id, tab) },
      });
    }
    for (const found of search.results.cases) {
      items.push({
        id: `case-${found.id}`,
        group: "cases",
        label: `${found.reference} ${found.title}`,
        hint: null,
        keys: [],
        target: { kind: "path", path: casePath(found.id) },
      });
    }
  }

  const constituent = constituentOnPage(pathname);
  if (constituent !== null) {
    for (const tab of recordTabs) {
      if (!matchesQuery(input, `${tab.label} constituent record`)) continue;
      items.push({
        id: `record-${tab.id}`,
        group: "views",
        label: tab.label,
        hint: "This constituent",
        keys: [],
        target: { kind: "path", path: constituentPath(constituent, tab.id) },
      });
    }
  }

  for (const nav of navItems) {
    if (!matchesQuery(input, navSearchText(nav))) continue;
    const target: PaletteTarget = nav.view
      ? { kind: "path", path: nav.to, view: nav.view }
      : { kind: "path", path: nav.to };
    items.push({
      id: `nav-${nav.id}`,
      group: "views",
      label: nav.label,
      hint: navGroups.find((group) => group.id === nav.group)?.caption ?? null,
      keys: nav.shortcut ? [modifier, nav.shortcut] : [],
      target,
    });
  }

  for (const action of paletteActions(pathname, modifier)) {
    if (matchesQuery(input, action.label)) items.push(action);
  }
  return items;
}

/** The items of each group in display order; groups without items are left out. */
export function groupPaletteItems(
  items: readonly PaletteItem[],
): Array<{ id: PaletteGroup; caption: string; items: PaletteItem[] }> {
  return paletteGroups
    .map((group) => ({ ...group, items: items.filter((item) => item.group === group.id) }))
    .filter((group) => group.items.length > 0);
}

/** The selection after an arrow key: wraps at both ends, stays at 0 without items. */
export function moveSelection(index: number, count: number, step: 1 | -1): number {
  if (count <= 0) return 0;
  return (((index + step) % count) + count) % count;
}
