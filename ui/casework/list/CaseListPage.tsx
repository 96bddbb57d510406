import {
  memo,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
} from "react";
import { useWindowVirtualizer } from "@tanstack/react-virtual";
import { Link, useLoaderData, useLocation, useNavigation, useRevalidator } from "react-router";
import { Loader2, Search, X } from "lucide-react";
import { bindCommand } from "../../foundation/commands/registry";
import { directedNavigate } from "../../foundation/navigation/navigate";
import { takeCaseSearchFocus } from "../../foundation/stores/sessionStore";
import { secondaryButton, textField } from "../../foundation/ui/controls";
import { cx } from "../../foundation/ui/cx";
import { OfficeCrumb, PageHeader } from "../../foundation/ui/frame";
import { usePageTitle } from "../../foundation/ui/pageTitle";
import { EmptyState } from "../../foundation/ui/states";
import { formatDate, relativeTime } from "../../foundation/vocabulary/format";
import { constituentDisplayName } from "../../foundation/vocabulary/names";
import { caseStatuses, filterStatuses, priorityTone } from "../../foundation/vocabulary/status";
import { activeOfficeName, useWorkspace } from "../../foundation/workspace/context";
import { casePath, casesPath, queueLabels, type CaseQueue } from "../../foundation/workspace/paths";
import { LayoutSwitch } from "../board/CaseBoard";
import { NewCaseDialog } from "../newCase/NewCaseDialog";
import { caseBrowserStore, useCaseBrowser } from "../records/caseBrowserStore";
import { contactMethods } from "../records/contactMethods";
import type { InboxView } from "../records/inboxViews";
import { readText } from "../records/text";
import { StatusChip } from "../shared/StatusChip";
import { measureOr, useListTop, useRangeWithMarked, WindowedItem } from "../shared/windowed";
import type { CaseListData, CaseListFilters, CaseRecord } from "./loader";

export const SEARCH_DELAY_MS = 200;

const queueViews: Record<CaseQueue, InboxView> = {
  mine: "my_queue",
  unassigned: "unassigned",
  open: "all_open",
  all: "all_open",
};

/**
 * Switching to the board: the store takes the layout, the view of the list's filters and the
 * search text (only when there is one), and the workspace at "/dashboard" shows the board.
 */
export function switchToBoard(
  filters: Pick<CaseListFilters, "queue" | "contactMethod">,
  searchText: string,
  replace = false,
): void {
  const search = searchText.trim();
  caseBrowserStore.update({
    layout: "board",
    view: filters.contactMethod ?? queueViews[filters.queue],
    ...(search !== "" ? { search } : {}),
  });
  void directedNavigate("/dashboard", replace ? { replace: true } : {});
}

function text(record: CaseRecord, key: string): string | null {
  return readText(record[key]);
}

function capitalise(value: string): string {
  return value.charAt(0).toUpperCase() + value.slice(1);
}

function Priority({ value }: { value: string }) {
  if (value === "urgent" || value === "high") {
    return (
      <span className={cx("rounded-full px-2 py-0.5 text-xs font-medium", priorityTone(value))}>
        {capitalise(value)}
      </span>
    );
  }
  return (
    <span className="text-xs text-muted-foreground">{capitalise(value.replace("_", " "))}</span>
  );
}

interface RowProps {
  record: CaseRecord;
  selected: boolean;
  opening: boolean;
  onOpen: (id: string, title: HTMLElement | null) => void;
}

const CaseRow = memo(function CaseRow({ record, selected, opening, onOpen }: RowProps) {
  const titleRef = useRef<HTMLSpanElement>(null);
  const person = {
    preferredName: text(record, "preferredName") ?? undefined,
    firstName: typeof record.firstName === "string" ? record.firstName : undefined,
    lastName: typeof record.lastName === "string" ? record.lastName : undefined,
    constituentPreferredName: text(record, "constituentPreferredName") ?? undefined,
    constituentFirstName:
      typeof record.constituentFirstName === "string" ? record.constituentFirstName : undefined,
    constituentLastName:
      typeof record.constituentLastName === "string" ? record.constituentLastName : undefined,
  };
  const place = [text(record, "city"), text(record, "province")].filter(Boolean).join(", ");
  const assignee = text(record, "assignedToName");
  const details = [
    constituentDisplayName(person),
    place,
    assignee ? `Assigned to ${assignee}` : null,
  ].filter(Boolean);
  const openedAt = record.openedAt;
  const age = relativeTime(openedAt);
  return (
    <>
      <button
        type="button"
        data-case-id={record.id}
        aria-current={selected ? "true" : undefined}
        onClick={() => onOpen(record.id, titleRef.current)}
        className={cx(
          "relative flex w-full items-center gap-4 px-4 py-3 text-left transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40 focus-visible:ring-inset",
          selected
            ? "bg-accent before:absolute before:top-2 before:bottom-2 before:left-0 before:w-[3px] before:rounded-full before:bg-primary"
            : "hover:bg-muted/60",
        )}
      >
        <span className="flex min-w-0 flex-1 flex-col gap-0.5">
          <span ref={titleRef} className="truncate text-sm font-medium text-ink">
            {record.title}
          </span>
          <span className="truncate text-xs text-secondary-text">{details.join(" · ")}</span>
        </span>
        <span className="hidden shrink-0 md:flex">
          <StatusChip status={record.status} />
        </span>
        <span className="hidden w-16 shrink-0 justify-end md:flex">
          <Priority value={text(record, "priority") ?? "normal"} />
        </span>
        <span className="flex w-16 shrink-0 justify-end text-xs text-secondary-text tabular-nums">
          {opening ? (
            <span className="inline-flex items-center gap-1 text-primary">
              <Loader2 aria-hidden className="size-3.5 animate-spin" />
              Opening
            </span>
          ) : (
            <span title={`Opened ${formatDate(openedAt)}`}>{age || "—"}</span>
          )}
        </span>
      </button>
    </>
  );
});

// A row's height before it is measured (with its divider), and the rows drawn beyond each edge
// of the window (so the next row is there when focus or a key moves on).
const ROW_ESTIMATE = 67;
const ROWS_BEYOND_VIEW = 10;

/**
 * The rows. Only those in and near the window are in the document (an office's list can hold
 * tens of thousands); the selected row always is, so focus and the keys never lose it.
 */
const CaseRows = memo(function CaseRows({
  records,
  selectedId,
  openingId,
  onOpen,
}: {
  records: CaseRecord[];
  selectedId: string | null;
  openingId: string | null;
  onOpen: (id: string, title: HTMLElement | null) => void;
}) {
  const listRef = useRef<HTMLUListElement>(null);
  const listTop = useListTop(listRef);
  const selectedIndex = useMemo(
    () => (selectedId === null ? -1 : records.findIndex((record) => record.id === selectedId)),
    [records, selectedId],
  );
  const marked = useMemo(() => [selectedIndex], [selectedIndex]);
  const rangeExtractor = useRangeWithMarked(marked);
  const virtualizer = useWindowVirtualizer({
    count: records.length,
    estimateSize: () => ROW_ESTIMATE,
    overscan: ROWS_BEYOND_VIEW,
    scrollMargin: listTop,
    getItemKey: (index) => records[index]?.id ?? index,
    measureElement: measureOr(ROW_ESTIMATE),
    rangeExtractor,
  });
  // The selected row stays in sight; the scroll shares the next frame's layout (once a frame
  // while a key is held down, not once a press).
  useEffect(() => {
    if (selectedId === null) return undefined;
    const frame = requestAnimationFrame(() => {
      const row = Array.from(
        listRef.current?.querySelectorAll<HTMLElement>("[data-case-id]") ?? [],
      ).find((el) => el.dataset.caseId === selectedId);
      row?.scrollIntoView?.({ block: "nearest" });
    });
    return () => cancelAnimationFrame(frame);
  }, [selectedId]);
  const total = records.length;
  return (
    <ul
      ref={listRef}
      aria-label="Cases"
      className="relative overflow-hidden rounded-card border border-line bg-white"
      style={{ height: virtualizer.getTotalSize() }}
    >
      {virtualizer.getVirtualItems().map((slot) => {
        const record = records[slot.index]!;
        return (
          <WindowedItem
            key={slot.key}
            slot={slot}
            total={total}
            virtualizer={virtualizer}
            offset={listTop}
            className={slot.index < total - 1 ? "border-b border-line" : undefined}
          >
            <CaseRow
              record={record}
              selected={record.id === selectedId}
              opening={record.id === openingId}
              onOpen={onOpen}
            />
          </WindowedItem>
        );
      })}
    </ul>
  );
});

function StatusTabs({ value, onChoose }: { value: string; onChoose: (status: string) => void }) {
  const tabs = [
    { value: "all", label: "All" },
    ...caseStatuses.filter((s) => filterStatuses.includes(s.value)),
  ];
  const refs = useRef<Array<HTMLButtonElement | null>>([]);
  const selectedIndex = tabs.findIndex((tab) => tab.value === value);
  const onKeyDown = (event: ReactKeyboardEvent, index: number) => {
    let next = -1;
    if (event.key === "ArrowRight") next = (index + 1) % tabs.length;
    else if (event.key === "ArrowLeft") next = (index - 1 + tabs.length) % tabs.length;
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = tabs.length - 1;
    if (next < 0) return;
    event.preventDefault();
    refs.current[next]?.focus();
    onChoose(tabs[next]!.value);
  };
  return (
    <div role="tablist" aria-label="Filter by status" className="flex flex-wrap gap-1">
      {tabs.map((tab, index) => {
        const selected = tab.value === value;
        return (
          <button
            key={tab.value}
            ref={(el) => {
              refs.current[index] = el;
            }}
            type="button"
            role="tab"
            aria-selected={selected}
            tabIndex={selected || (selectedIndex < 0 && index === 0) ? 0 : -1}
            onClick={() => onChoose(tab.value)}
            onKeyDown={(event) => onKeyDown(event, index)}
            className={cx(
              "h-8 rounded-lg px-3 text-sm transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40",
              selected
                ? "bg-ink font-medium text-white"
                : "text-secondary-text hover:bg-muted hover:text-ink",
            )}
          >
            {tab.label}
          </button>
        );
      })}
    </div>
  );
}

/** The case list at "/dashboard/cases": filters in the address, rows from the service. */
export function CaseListPage() {
  const data = useLoaderData() as CaseListData;
  const { filters, records } = data;
  const workspace = useWorkspace();
  const location = useLocation();
  const navigation = useNavigation();
  const revalidator = useRevalidator();
  const browser = useCaseBrowser();
  const searchRef = useRef<HTMLInputElement>(null);
  const [searchText, setSearchText] = useState(filters.search);

  const latestLocation = useRef(location);
  latestLocation.current = location;
  // Where a navigation under way is going: writes of the address build on it, so a click on a
  // view while an earlier write waits is not undone by that write.
  const pendingLocation = useRef(navigation.location);
  pendingLocation.current = navigation.location;

  // The box follows the address when something else changes its search (a link, the
  // sidebar), but not while the address catches up with what is being typed.
  const written = useRef(filters.search);
  useEffect(() => {
    if (filters.search === written.current) return;
    written.current = filters.search;
    setSearchText(filters.search);
  }, [filters.search]);

  usePageTitle("Cases — Ombrel CRM");

  useEffect(() => {
    if (takeCaseSearchFocus()) searchRef.current?.focus();
  }, []);

  useEffect(() => {
    if (data.kanban) switchToBoard(filters, filters.search, true);
  }, [data.kanban, filters]);

  /** Writes query parameters (null removes one), replacing the history entry. */
  const setParams = useCallback((changes: Record<string, string | null>) => {
    const pending = pendingLocation.current;
    // Leaving the list: the change belongs to a page that is going away.
    if (pending && pending.pathname !== latestLocation.current.pathname) return;
    const current = pending ?? latestLocation.current;
    const params = new URLSearchParams(current.search);
    for (const [key, value] of Object.entries(changes)) {
      if (value === null) params.delete(key);
      else params.set(key, value);
    }
    const query = params.toString();
    if (`?${query}` === current.search || (query === "" && current.search === "")) return;
    void directedNavigate(`${current.pathname}${query ? `?${query}` : ""}`, { replace: true });
  }, []);

  // The search box reaches the address 200 ms after the last keystroke.
  useEffect(() => {
    const urlSearch = new URLSearchParams(latestLocation.current.search).get("search") ?? "";
    if (searchText === urlSearch) return undefined;
    const timer = setTimeout(() => {
      written.current = searchText;
      setParams({ search: searchText === "" ? null : searchText });
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [searchText, setParams]);

  const openRow = useCallback((id: string, title: HTMLElement | null) => {
    if (title) title.style.viewTransitionName = "case-title";
    caseBrowserStore.selectCase(id);
    void directedNavigate(`${casePath(id)}${latestLocation.current.search}`);
  }, []);

  const navigatingTo = navigation.state !== "idle" ? navigation.location?.pathname : undefined;
  const openingId =
    navigatingTo !== undefined
      ? (records.find((r) => casePath(r.id) === navigatingTo)?.id ?? null)
      : null;

  const movable = records.length > 0 && !data.kanban;
  const selectedIndex = useMemo(
    () => records.findIndex((r) => r.id === browser.selectedCaseId),
    [records, browser.selectedCaseId],
  );

  bindCommand("search", () => {
    searchRef.current?.focus();
    searchRef.current?.select();
  });
  bindCommand(
    "next",
    () => {
      const next = selectedIndex < 0 ? 0 : Math.min(records.length - 1, selectedIndex + 1);
      caseBrowserStore.selectCase(records[next]!.id);
    },
    movable,
  );
  bindCommand(
    "previous",
    () => {
      const next = selectedIndex < 0 ? records.length - 1 : Math.max(0, selectedIndex - 1);
      caseBrowserStore.selectCase(records[next]!.id);
    },
    movable,
  );
  bindCommand(
    "open",
    () => {
      const record = records[selectedIndex];
      if (!record) return;
      const row = document.querySelector<HTMLElement>(
        `[data-case-id="${CSS.escape(record.id)}"] span span`,
      );
      openRow(record.id, row);
    },
    movable,
  );

  if (data.kanban) {
    return (
      <div
        role="status"
        className="flex flex-1 items-center justify-center p-10 text-secondary-text"
      >
        Opening the board…
      </div>
    );
  }

  const filtered =
    filters.status !== "all" || filters.search.trim() !== "" || filters.contactMethod !== null;
  const officeName = activeOfficeName(workspace);

  return (
    <>
      <PageHeader
        crumbs={[
          <OfficeCrumb key="office" name={officeName} />,
          <Link key="cases" to={casesPath} className="hover:underline">
            Cases
          </Link>,
          queueLabels[filters.queue],
        ]}
        actions={
          <>
            <LayoutSwitch
              layout="list"
              onList={() => caseBrowserStore.update({ layout: "list" })}
              onBoard={() => switchToBoard(filters, searchText)}
            />
            <NewCaseDialog
              activeOrgId={workspace.activeOrgId}
              onCreated={(id) => {
                void revalidator.revalidate();
                caseBrowserStore.selectCase(id);
                void directedNavigate(casePath(id));
              }}
            />
          </>
        }
      />
      <div className="flex flex-col gap-4 p-6">
        <div className="flex flex-wrap items-center gap-3">
          <div className="relative min-w-64 flex-1">
            <Search
              aria-hidden
              className="pointer-events-none absolute top-1/2 left-3 size-4 -translate-y-1/2 text-muted-foreground"
            />
            <input
              ref={searchRef}
              type="text"
              aria-label="Search cases"
              placeholder="Search by constituent, issue, email, or phone"
              value={searchText}
              onChange={(event) => setSearchText(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Escape" && searchText !== "") {
                  event.preventDefault();
                  event.stopPropagation();
                  setSearchText("");
                }
              }}
              className={cx(textField, "pr-9 pl-9")}
            />
            {searchText !== "" ? (
              <button
                type="button"
                aria-label="Clear search"
                onClick={() => {
                  setSearchText("");
                  searchRef.current?.focus();
                }}
                className="absolute top-1/2 right-2 -translate-y-1/2 rounded-md p-1 text-muted-foreground hover:bg-muted focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40"
              >
                <X aria-hidden className="size-3.5" />
              </button>
            ) : null}
          </div>
          <div className="w-44 shrink-0">
            <select
              aria-label="Contact method"
              value={filters.contactMethod ?? "all"}
              onChange={(event) =>
                setParams({
                  contactMethod: event.target.value === "all" ? null : event.target.value,
                })
              }
              className={textField}
            >
              <option value="all">Any</option>
              {contactMethods.map((method) => (
                <option key={method.id} value={method.id}>
                  {method.label}
                </option>
              ))}
            </select>
          </div>
          <span className="text-sm text-secondary-text tabular-nums" data-case-count>
            {records.length} {records.length === 1 ? "file" : "files"}
          </span>
        </div>
        <StatusTabs
          value={filters.status}
          onChoose={(status) => setParams({ status: status === "all" ? null : status })}
        />
        {records.length === 0 ? (
          filtered ? (
            <EmptyState
              title="No cases matched"
              detail="Try a different status or search."
              action={
                <button
                  type="button"
                  className={secondaryButton}
                  onClick={() => {
                    setSearchText("");
                    written.current = "";
                    setParams({ status: null, contactMethod: null, search: null });
                  }}
                >
                  Clear filters
                </button>
              }
            />
          ) : (
            <EmptyState title="No cases yet" detail="Create a case to start a file." />
          )
        ) : (
          <CaseRows
            records={records}
            selectedId={browser.selectedCaseId}
            openingId={openingId}
            onOpen={openRow}
          />
        )}
      </div>
    </>
  );
}
