// The constituent directory: a paged, searchable list of the office's constituents, driven by
// the address (`page`, `search`). With a constituent id in the address it yields its place to
// the constituent's page.
import { useEffect, useId, useRef, useState } from "react";
import { Outlet, useLoaderData, useParams, useSearchParams } from "react-router";
import { ChevronLeft, ChevronRight, Search, X } from "lucide-react";
import { bindCommand } from "../../foundation/commands/registry";
import { resourceLoader } from "../../foundation/data/loaders";
import { directedNavigate } from "../../foundation/navigation/navigate";
import { secondaryButton, textField } from "../../foundation/ui/controls";
import { cx } from "../../foundation/ui/cx";
import { PageHeader } from "../../foundation/ui/frame";
import { usePageTitle } from "../../foundation/ui/pageTitle";
import { EmptyState, ErrorState, ListLoading } from "../../foundation/ui/states";
import { constituentDisplayName, type PersonNames } from "../../foundation/vocabulary/names";
import { activeOfficeName, useWorkspace } from "../../foundation/workspace/context";
import { constituentPath } from "../../foundation/workspace/paths";
import {
  constituentCountText,
  initials,
  loadDirectoryPage,
  locationText,
  pageNumber,
  rangeText,
  requestDirectoryPageAhead,
  rowCount,
  shownText,
  type ConstituentSummary,
} from "./directory";

export const SEARCH_DELAY_MS = 200;

export function ConstituentsScreen() {
  const workspace = useWorkspace();
  const { constituentId } = useParams();
  // A constituent's page takes the directory's place; the workspace context goes through as is.
  if (constituentId !== undefined) return <Outlet context={workspace} />;
  return <ConstituentDirectory />;
}

const displayName = (row: ConstituentSummary) => constituentDisplayName(row as PersonNames);

function ConstituentDirectory() {
  const workspace = useWorkspace();
  const loaderData = useLoaderData() as { organizationId: string } | undefined;
  const office = workspace.activeOrgId ?? loaderData?.organizationId ?? null;
  const [params, setParams] = useSearchParams();
  const page = pageNumber(params.get("page"));
  const searchParam = params.get("search");
  const search = searchParam === "" ? null : searchParam;

  usePageTitle("Constituents — Ombrel");

  // The box starts with the parameter and follows it when the address changes by other means
  // (Back, a link); what the box itself wrote does not come back into it.
  const [text, setText] = useState(search ?? "");
  const written = useRef(search ?? "");
  useEffect(() => {
    const value = search ?? "";
    if (value !== written.current) {
      written.current = value;
      setText(value);
    }
  }, [search]);

  // 200 ms after the last keystroke a changed box rewrites the address, back on page 1.
  useEffect(() => {
    if (text === (search ?? "")) return undefined;
    const timer = window.setTimeout(() => {
      written.current = text;
      if (office) requestDirectoryPageAhead(office, 1, text === "" ? null : text);
      setParams(
        (current) => {
          const next = new URLSearchParams(current);
          if (text === "") next.delete("search");
          else next.set("search", text);
          next.set("page", "1");
          return next;
        },
        { replace: true },
      );
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [text, search, setParams, office]);

  const { state, retry } = resourceLoader(
    () =>
      office
        ? loadDirectoryPage(office, page, search)
        : Promise.resolve({ rows: [], total: 0, pageCount: 1 }),
    [office, page, search],
  );
  const answer = state.status === "ready" ? state.data : null;
  const rows = answer?.rows ?? [];

  const goToPage = (target: number) =>
    setParams(
      (current) => {
        const next = new URLSearchParams(current);
        next.set("page", String(target));
        return next;
      },
      { replace: true },
    );

  // A page past the end lands on the last page.
  useEffect(() => {
    if (answer && page > answer.pageCount) goToPage(answer.pageCount);
  }, [answer, page]);

  // One selected row: the first again whenever the search or the page changes.
  const selectionKey = `${office ?? ""}\u0000${search ?? ""}\u0000${page}`;
  const [selection, setSelection] = useState({ key: selectionKey, index: 0 });
  const selected = selection.key === selectionKey ? selection.index : 0;
  const [announcement, setAnnouncement] = useState("");
  const listRef = useRef<HTMLUListElement>(null);

  const rowButton = (index: number) =>
    listRef.current?.querySelectorAll<HTMLButtonElement>("button[data-constituent-id]")[index];

  const moveTo = (index: number) => {
    setSelection({ key: selectionKey, index });
    const row = rows[index];
    if (row) setAnnouncement(`${displayName(row)}, ${index + 1} of ${rows.length}`);
  };

  // After each move the selected row comes into view with the least scrolling; when focus is
  // in the list it follows the selection, so screen readers read the selected row.
  useEffect(() => {
    const button = rowButton(selected);
    if (!button) return;
    button.scrollIntoView?.({ block: "nearest" });
    if (listRef.current?.contains(document.activeElement) && document.activeElement !== button) {
      button.focus({ preventScroll: true });
    }
  }, [selected, selectionKey]);

  const open = (row: ConstituentSummary) => void directedNavigate(constituentPath(row.id));

  const commandsOn = rows.length > 0;
  bindCommand("next", () => moveTo(Math.min(rows.length - 1, selected + 1)), commandsOn);
  bindCommand("previous", () => moveTo(Math.max(0, selected - 1)), commandsOn);
  bindCommand(
    "open",
    () => {
      const row = rows[Math.min(selected, rows.length - 1)];
      if (row) open(row);
    },
    commandsOn,
  );

  const officeName = activeOfficeName(workspace);
  const total = answer?.total ?? 0;
  const pageCount = answer?.pageCount ?? 1;
  const searchRef = useRef<HTMLInputElement>(null);

  return (
    <>
      <PageHeader
        crumbs={[officeName, "Constituents"]}
        actions={
          <p className="hidden text-sm text-secondary-text sm:block" data-constituent-total>
            {total > 0 ? constituentCountText(total) : "Constituents"}
          </p>
        }
      />
      <div className="flex min-h-0 flex-1 flex-col gap-4 p-6">
        <div className="relative max-w-xl">
          <Search
            aria-hidden
            className="pointer-events-none absolute top-1/2 left-3 size-4 -translate-y-1/2 text-muted-foreground"
          />
          <input
            ref={searchRef}
            type="text"
            value={text}
            onChange={(event) => setText(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Escape" && text !== "") {
                event.preventDefault();
                event.stopPropagation();
                setText("");
              }
            }}
            placeholder="Search by name or email…"
            aria-label="Search constituents by name or email"
            className={cx(textField, "pr-9 pl-9")}
          />
          {text !== "" ? (
            <button
              type="button"
              aria-label="Clear search"
              onClick={() => {
                setText("");
                searchRef.current?.focus();
              }}
              className="absolute top-1/2 right-2 -translate-y-1/2 rounded-md p-1 text-muted-foreground hover:bg-muted"
            >
              <X aria-hidden className="size-4" />
            </button>
          ) : null}
        </div>

        <div className="flex min-h-0 flex-1 flex-col overflow-hidden rounded-card border border-line bg-white shadow-sm">
          <div
            className="max-h-[calc(100vh-13rem)] min-h-0 flex-1 overflow-auto"
            data-constituent-scroller
          >
            <div
              aria-hidden
              className="sticky top-0 z-10 grid grid-cols-[minmax(13rem,2fr)_minmax(12rem,2fr)_minmax(8rem,1fr)_minmax(9rem,1.3fr)_4.5rem_4.5rem] gap-3 border-b border-line bg-[#FFF9EF] px-4 py-2 text-xs font-medium tracking-wide text-secondary-text uppercase"
            >
              <span>Name</span>
              <span>Email</span>
              <span>Phone</span>
              <span>Location</span>
              <span className="text-right">Open</span>
              <span className="text-right">Closed</span>
            </div>
            {state.status === "loading" ? (
              <div className="p-4">
                <ListLoading label="constituents" rows={4} />
              </div>
            ) : state.status === "error" ? (
              <ErrorState title="Couldn't load constituents" onRetry={retry} />
            ) : rows.length === 0 ? (
              search !== null ? (
                <EmptyState
                  title="No constituents matched"
                  detail="Try a different name or email."
                />
              ) : (
                <EmptyState
                  title="No constituents yet"
                  detail="People you add to a case will show up here."
                />
              )
            ) : (
              <ul ref={listRef} aria-label="Constituents" className="rows-divided">
                {rows.map((row, index) => (
                  <DirectoryRow
                    key={row.id}
                    row={row}
                    selected={index === Math.min(selected, rows.length - 1)}
                    onFocus={() => {
                      if (index !== selected) setSelection({ key: selectionKey, index });
                    }}
                    onOpen={() => open(row)}
                  />
                ))}
              </ul>
            )}
          </div>
          {answer && total > 0 ? (
            <div className="flex flex-wrap items-center justify-between gap-3 border-t border-line px-4 py-2.5 text-sm text-secondary-text">
              <p data-constituent-range>{rangeText(page, rows.length, total)}</p>
              {pageCount > 1 ? (
                <div className="flex items-center gap-2">
                  <p data-constituent-page>
                    Page {page} of {pageCount}
                  </p>
                  <button
                    type="button"
                    className={cx(secondaryButton, "h-8 px-2")}
                    aria-label="Previous page"
                    disabled={page <= 1}
                    onClick={() => goToPage(Math.min(page - 1, pageCount))}
                  >
                    <ChevronLeft aria-hidden className="size-4" />
                  </button>
                  <button
                    type="button"
                    className={cx(secondaryButton, "h-8 px-2")}
                    aria-label="Next page"
                    disabled={page >= pageCount}
                    onClick={() => goToPage(page + 1)}
                  >
                    <ChevronRight aria-hidden className="size-4" />
                  </button>
                </div>
              ) : null}
            </div>
          ) : null}
        </div>
        <p aria-live="polite" className="sr-only">
          {announcement}
        </p>
      </div>
    </>
  );
}

interface DirectoryRowProps {
  row: ConstituentSummary;
  selected: boolean;
  onFocus: () => void;
  onOpen: () => void;
}

function CountPill({ count, tone }: { count: number; tone: "amber" | "emerald" }) {
  if (count <= 0) return <span className="text-muted-foreground">—</span>;
  return (
    <span
      className={cx(
        "inline-flex min-w-7 justify-center rounded-full px-2 py-0.5 text-xs font-medium",
        tone === "amber"
          ? "bg-amber-50 text-amber-800 ring-1 ring-amber-200 ring-inset"
          : "bg-emerald-50 text-emerald-800 ring-1 ring-emerald-200 ring-inset",
      )}
    >
      {count}
    </span>
  );
}

function DirectoryRow({ row, selected, onFocus, onOpen }: DirectoryRowProps) {
  const name = displayName(row);
  const email = shownText(row.email);
  const phone = shownText(row.phone);
  const location = locationText(row);
  const open = rowCount(row.openCaseCount);
  const closed = rowCount(row.closedCaseCount);
  const detailsId = useId();
  const details = [email, phone, location, `${open} open`, `${closed} closed`].filter(Boolean);
  // The row is one button: the name cell's button stretches over the whole row, so a click
  // anywhere opens it, and its name is the one the row reads by.
  return (
    <li
      className={cx(
        "relative grid grid-cols-[minmax(13rem,2fr)_minmax(12rem,2fr)_minmax(8rem,1fr)_minmax(9rem,1.3fr)_4.5rem_4.5rem] items-center gap-3 px-4 py-2.5 text-sm",
        selected ? "bg-accent" : "hover:bg-muted/60",
      )}
    >
      <span className="flex min-w-0 items-center gap-2.5">
        <span
          aria-hidden
          className="flex size-8 shrink-0 items-center justify-center rounded-full bg-[#F3ECFC] text-xs font-semibold text-accent-foreground"
        >
          {initials(name)}
        </span>
        <button
          type="button"
          data-constituent-id={row.id}
          data-selected={selected ? "true" : undefined}
          aria-label={`View ${name}`}
          aria-describedby={detailsId}
          aria-current={selected ? "true" : undefined}
          onFocus={onFocus}
          onClick={onOpen}
          className={cx(
            "min-w-0 truncate text-left font-medium after:absolute after:inset-0 after:content-[''] focus-visible:outline-none focus-visible:after:outline-2 focus-visible:after:-outline-offset-2 focus-visible:after:outline-primary",
            selected ? "text-accent-foreground" : "text-ink",
          )}
        >
          {name}
        </button>
      </span>
      <span className="truncate text-secondary-text">{email ?? "—"}</span>
      <span className="truncate text-secondary-text">{phone ?? "—"}</span>
      <span className="truncate text-secondary-text">{location ?? "—"}</span>
      <span className="text-right">
        <CountPill count={open} tone="amber" />
      </span>
      <span className="text-right">
        <CountPill count={closed} tone="emerald" />
      </span>
      <span id={detailsId} className="sr-only">
        {details.join(", ")}
      </span>
    </li>
  );
}
