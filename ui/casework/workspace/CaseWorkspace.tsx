import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useLocation } from "react-router";
import { bindCommand } from "../../foundation/commands/registry";
import { paneLoader } from "../../foundation/data/loaders";
import { directedNavigate } from "../../foundation/navigation/navigate";
import { clearLocalActivity, takeCaseSearchFocus } from "../../foundation/stores/sessionStore";
import { afterNextFrame } from "../../foundation/ui/afterFrame";
import { usePageTitle } from "../../foundation/ui/pageTitle";
import { EmptyState } from "../../foundation/ui/states";
import { normalizeStatus } from "../../foundation/vocabulary/status";
import { useWorkspace } from "../../foundation/workspace/context";
import { casePath, viewRoute } from "../../foundation/workspace/paths";
import { CaseBoard, type BoardMode, type StatusNote } from "../board/CaseBoard";
import { caseBrowserStore, useCaseBrowser } from "../records/caseBrowserStore";
import type { CaseItem } from "../records/caseItem";
import { InboxRequestError } from "../records/errors";
import {
  inboxClient as defaultClient,
  type InboxClient,
  type InboxScope,
  type SearchHit,
} from "../records/inboxClient";
import { inboxViewLabel, isInboxView, type InboxView } from "../records/inboxViews";
import { CasePeek } from "./CasePeek";
import { useCommandKeys } from "./commandKeys";
import { arrivalSelection, boardOrder, stepSelection } from "./selection";

export { boardOrder } from "./selection";

export const SEARCH_COMMIT_MS = 200;

/** A board search sent as its pause ended, for the run of the same scope, view and query. */
interface EarlySearch {
  scope: InboxScope;
  view: InboxView;
  query: string;
  pending: Promise<{ hits: SearchHit[] }>;
}

export const PENDING_NOTE =
  "Status changed on this board. The case update route isn't available yet, so it isn't saved to the file.";
export const FAILED_NOTE = "Couldn't change the status. The card is back in its column.";

function isUnauthorized(error: unknown): boolean {
  return error instanceof InboxRequestError && error.reason === "unauthorized";
}

function toSignIn() {
  clearLocalActivity();
  void directedNavigate("/login", { replace: true });
}

/** `cases` with one case's status set; the same list when nothing changes. */
function withStatus<T>(
  cases: T[],
  itemOf: (entry: T) => CaseItem,
  update: (entry: T, item: CaseItem) => T,
  id: string,
  status: string,
): T[] {
  const at = cases.findIndex((entry) => itemOf(entry).id === id);
  if (at < 0 || itemOf(cases[at]!).status === status) return cases;
  const next = cases.slice();
  next[at] = update(cases[at]!, { ...itemOf(cases[at]!), status });
  return next;
}

/**
 * The office's queue at "/dashboard" as a status board: the cases of the store's view, or
 * the search hits, with one selected case; dropping a card on another column changes its
 * status at once and saves it.
 */
export function CaseWorkspace({ client = defaultClient }: { client?: InboxClient }) {
  const workspace = useWorkspace();
  const browser = useCaseBrowser();
  const location = useLocation();
  const searchRef = useRef<HTMLInputElement>(null);
  const office = workspace.activeOrgId;
  const userId = workspace.user.id;
  const userName = workspace.user.name;
  const scope = useMemo<InboxScope | null>(
    () => (office ? { organizationId: office, user: { id: userId, name: userName } } : null),
    [office, userId, userName],
  );
  const onBoard = browser.layout === "board";
  const view = browser.view;

  usePageTitle(onBoard ? "Case board — Ombrel" : "Cases — Ombrel");

  // The list layout lives on the case list page.
  useEffect(() => {
    // A forward in place of this entry, like a redirect: no page transition, so that a
    // navigation the user starts meanwhile is not overtaken by this one's transition.
    if (!onBoard) {
      void directedNavigate(viewRoute(browser.view), { replace: true, viewTransition: false });
    }
  }, [onBoard, browser.view]);

  // ?view= and ?case= of the address.
  useEffect(() => {
    const params = new URLSearchParams(location.search);
    const wanted = params.get("view");
    if (isInboxView(wanted)) caseBrowserStore.update({ view: wanted });
    const caseId = params.get("case");
    if (caseId) caseBrowserStore.selectCase(caseId);
  }, [location.search]);

  useEffect(() => {
    if (takeCaseSearchFocus()) {
      searchRef.current?.focus();
      searchRef.current?.select();
    }
  }, []);

  // Search: the box's text becomes the query 200 ms after the last change. The request for a
  // new query starts as the pause ends, ahead of the render that shows the board loading: an
  // answer that comes back within that render is drawn in the same frame, so the placeholder
  // columns are not painted (a whole board's paint) just to be painted over.
  const [searchText, setSearchText] = useState(browser.search);
  const [query, setQuery] = useState(browser.search);
  const trimmed = query.trim();
  const searching = trimmed !== "";
  const early = useRef<EarlySearch | null>(null);
  const now = useRef({ scope, view, onBoard, client, trimmed });
  now.current = { scope, view, onBoard, client, trimmed };
  useEffect(() => {
    if (searchText === query) return undefined;
    const timer = setTimeout(() => {
      const at = now.current;
      const next = searchText.trim();
      if (at.scope && at.onBoard && next !== "" && next !== at.trimmed) {
        const pending = at.client.searchCases(at.scope, at.view, next);
        // Its failure is the loader's to show; this copy only keeps it from going unhandled.
        pending.catch(() => undefined);
        early.current = { scope: at.scope, view: at.view, query: next, pending };
      }
      setQuery(searchText);
      caseBrowserStore.update({ search: searchText });
    }, SEARCH_COMMIT_MS);
    return () => clearTimeout(timer);
  }, [searchText, query]);

  const [refresh, setRefresh] = useState(0);
  const cases = paneLoader(
    () => (scope && onBoard ? client.loadCases(scope, view) : Promise.resolve(null)),
    [office, userId, userName, view, refresh, onBoard],
  );
  const hits = paneLoader(() => {
    // A request started early serves only the run it was started for; a refresh, a retry or
    // any other run asks again.
    const started = early.current;
    early.current = null;
    if (!scope || !onBoard || !searching) return Promise.resolve({ hits: [] as SearchHit[] });
    return started && started.scope === scope && started.view === view && started.query === trimmed
      ? started.pending
      : client.searchCases(scope, view, trimmed);
  }, [office, view, trimmed, refresh, onBoard]);

  useEffect(() => {
    if (
      (cases.state.status === "error" && isUnauthorized(cases.state.error)) ||
      (searching && hits.state.status === "error" && isUnauthorized(hits.state.error))
    ) {
      toSignIn();
    }
  }, [cases.state, hits.state, searching]);

  const loaded = cases.state.status === "ready" ? cases.state.data : null;
  const found = searching && hits.state.status === "ready" ? hits.state.data.hits : null;
  const items = useMemo(
    () => (searching ? (found ?? []).map((hit) => hit.item) : (loaded?.cases ?? [])),
    [searching, found, loaded],
  );
  const highlights = useMemo(
    () => (found ? new Map(found.map((hit) => [hit.item.id, hit])) : null),
    [found],
  );

  // A selection once the cases (or the hits) are there, made once the frame that shows them is
  // drawn: the selection opens the peek on that case, which would otherwise be built and painted
  // in the same frame as the cards.
  const selected = browser.selectedCaseId;
  useEffect(() => {
    const shown = searching ? (found?.map((hit) => hit.item) ?? null) : (loaded?.cases ?? null);
    if (!shown) return undefined;
    const next = arrivalSelection(searching, shown, selected);
    if (next === null) return undefined;
    return afterNextFrame(() => caseBrowserStore.selectCase(next));
  }, [searching, found, loaded, selected]);

  // Status changes: shown at once, saved, and put back when the save fails. Only the newest
  // change's outcome counts.
  const [note, setNote] = useState<StatusNote | null>(null);
  const changeCount = useRef(0);
  const pendingShown = useRef(false);
  const patchCases = cases.patch;
  const patchHits = hits.patch;
  const onStatus = useCallback(
    (item: CaseItem, status: string) => {
      if (!scope || normalizeStatus(item.status) === normalizeStatus(status)) return;
      const change = ++changeCount.current;
      const before = item.status;
      // Only what changes is new: a list of tens of thousands of cases is copied, not remade,
      // and a save that confirms what is shown changes nothing.
      const show = (value: string) => {
        patchCases((data) => {
          if (!data) return data;
          const cases = withStatus(
            data.cases,
            (c) => c,
            (_, next) => next,
            item.id,
            value,
          );
          return cases === data.cases ? data : { ...data, cases };
        });
        patchHits((data) => {
          const hits = withStatus(
            data.hits,
            (hit) => hit.item,
            (hit, next) => ({ ...hit, item: next }),
            item.id,
            value,
          );
          return hits === data.hits ? data : { hits };
        });
      };
      show(status);
      client.updateStatus(scope, item.id, status).then(
        ({ saved }) => {
          if (change !== changeCount.current) return;
          show(status);
          if (saved) setNote(null);
          else if (!pendingShown.current) {
            pendingShown.current = true;
            setNote({ tone: "pending", text: PENDING_NOTE });
          }
        },
        (error: unknown) => {
          if (change !== changeCount.current) return;
          show(before);
          if (isUnauthorized(error)) toSignIn();
          else setNote({ tone: "error", text: FAILED_NOTE });
        },
      );
    },
    [scope, client, patchCases, patchHits],
  );

  const mode: BoardMode = searching
    ? hits.state.status === "ready"
      ? items.length === 0
        ? "empty"
        : "ready"
      : hits.state.status
    : cases.state.status === "ready"
      ? loaded?.unfilterable
        ? "unfilterable"
        : items.length === 0
          ? "empty"
          : "ready"
      : cases.state.status;

  const viewLabel = inboxViewLabel(view);
  const selectedItem = loaded?.cases.find((c) => c.id === selected) ?? null;

  // The board's reading order, worked out when a key asks for it (sorting a large office's
  // cases at every status change would hold up the frame that shows it).
  const order = useRef<{ items: CaseItem[]; ordered: CaseItem[] } | null>(null);
  const move = (step: 1 | -1) => {
    if (order.current?.items !== items) order.current = { items, ordered: boardOrder(items) };
    const next = stepSelection(order.current.ordered, selected, step);
    if (next !== null) caseBrowserStore.selectCase(next);
  };
  useCommandKeys(onBoard && scope !== null);
  bindCommand("next", () => move(1), onBoard);
  bindCommand("previous", () => move(-1), onBoard);
  bindCommand(
    "open",
    () => {
      if (selected) void directedNavigate(casePath(selected));
    },
    onBoard,
  );
  bindCommand(
    "search",
    () => {
      searchRef.current?.focus();
      searchRef.current?.select();
    },
    onBoard,
  );

  if (!scope) {
    return (
      <div className="flex flex-1 items-center justify-center">
        <EmptyState title="No office selected" detail="Choose an office to open the queue." />
      </div>
    );
  }
  if (!onBoard) return null;

  return (
    <div className="flex h-screen min-h-0 flex-col">
      <CaseBoard
        scope={scope}
        client={client}
        items={items}
        highlights={highlights}
        selectedCaseId={selected}
        selectedItem={selectedItem}
        mode={mode}
        emptyTitle={searching ? "No matching cases" : `Nothing in ${viewLabel}`}
        emptyDetail={
          searching
            ? `Nothing in ${viewLabel} matches “${trimmed}”.`
            : "Cases you can act on will show up here."
        }
        search={searchText}
        onSearch={setSearchText}
        searchRef={searchRef}
        view={view}
        onView={(next) => caseBrowserStore.update({ view: next })}
        onSelect={(id) => caseBrowserStore.selectCase(id)}
        onStatus={onStatus}
        onRefresh={() => setRefresh((n) => n + 1)}
        onRetry={() => (searching && hits.state.status === "error" ? hits.retry() : cases.retry())}
        statusNote={note}
        renderPeek={(caseId, close, select) => (
          <CasePeek
            key={caseId}
            scope={scope}
            client={client}
            caseId={caseId}
            item={selectedItem?.id === caseId ? selectedItem : null}
            onClose={close}
            onSelect={select}
            onStatus={onStatus}
          />
        )}
      />
    </div>
  );
}
