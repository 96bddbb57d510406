// The command palette: a modal combobox whose list jumps to a case, a constituent, a view or an
// action. Its query, selection and results live only while it is open.
import { Search } from "lucide-react";
import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useLocation } from "react-router";
import { directedNavigate } from "../../foundation/navigation/navigate";
import { clearLocalActivity } from "../../foundation/stores/sessionStore";
import { cx } from "../../foundation/ui/cx";
import { Kbd } from "../../foundation/ui/Kbd";
import { hasModifier, modifierLabel } from "../../foundation/ui/keyboard";
import { EmptyState, ErrorState, Skeleton } from "../../foundation/ui/states";
import { tabLabel } from "../../foundation/workspace/paths";
import {
  buildPaletteItems,
  groupPaletteItems,
  moveSelection,
  type OpenMode,
  type PaletteItem,
} from "./items";
import { Overlay } from "./Overlay";
import { parsePaletteQuery } from "./query";
import { runPaletteSearch } from "./search";
import { usePaletteSearch, type PaletteSearcher } from "./usePaletteSearch";

export interface CommandPaletteProps {
  activeOrgId: string | null;
  onClose: () => void;
  /** The "all shortcuts" button. */
  onShowShortcuts: () => void;
  /** Runs a chosen item after the palette has closed. */
  onRun: (item: PaletteItem, mode: OpenMode) => void;
  search?: PaletteSearcher;
}

export function CommandPalette({
  activeOrgId,
  onClose,
  onShowShortcuts,
  onRun,
  search = runPaletteSearch,
}: CommandPaletteProps) {
  const ids = useId();
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const { pathname } = useLocation();
  const [text, setText] = useState("");
  const [retry, setRetry] = useState(0);
  const query = parsePaletteQuery(text);
  const state = usePaletteSearch(activeOrgId, query.searchText, retry, search);
  const modifier = modifierLabel();
  const items = useMemo(
    () => buildPaletteItems({ input: text, search: state, pathname, modifier }),
    [text, state, pathname, modifier],
  );

  // The first item is selected again whenever the text or the number of items changes.
  const [selected, setSelected] = useState(0);
  const [seen, setSeen] = useState({ text, count: items.length });
  let index = selected;
  if (seen.text !== text || seen.count !== items.length) {
    setSeen({ text, count: items.length });
    setSelected(0);
    index = 0;
  }
  const current = items[index] ?? null;
  // By position: item ids carry record ids, which may hold spaces.
  const optionId = (item: PaletteItem) => `${ids}-option-${items.indexOf(item)}`;

  useEffect(() => {
    if (state.status === "error" && state.error.reason === "unauthorized") {
      clearLocalActivity();
      void directedNavigate("/login", { replace: true });
    }
  }, [state]);

  // Keep the selected row in view with the least scrolling.
  useEffect(() => {
    if (!current) return;
    const row = document.getElementById(optionId(current));
    row?.scrollIntoView?.({ block: "nearest" });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [current?.id, index]);

  const run = (item: PaletteItem, mode: OpenMode) => {
    onClose();
    onRun(item, mode);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== inputRef.current && event.target !== listRef.current) return;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      setSelected(moveSelection(index, items.length, event.key === "ArrowDown" ? 1 : -1));
    } else if (event.key === "Enter" && !event.altKey) {
      event.preventDefault();
      if (current) run(current, hasModifier(event) ? "window" : "here");
    }
  };

  const loading = state.status === "loading";
  const failed = state.status === "error" ? state.error : null;
  const groups = groupPaletteItems(items);
  const listId = `${ids}-results`;
  const openingTab =
    query.tab !== null && query.hasSearchText && state.status === "ready" ? query.tab : null;

  return (
    <Overlay
      label="Command palette"
      onClose={onClose}
      initialFocus={inputRef}
      onKeyDown={onKeyDown}
      panelClassName="top-[12vh] max-h-[min(560px,70vh)] w-[calc(100%-2rem)] max-w-[520px]"
    >
      {/* The input's focus shows as the violet rule under it. */}
      <div className="flex items-center gap-2 border-b-2 border-line px-4 has-[input:focus-visible]:border-primary">
        <Search aria-hidden className="size-4 shrink-0 text-secondary-text" />
        <input
          ref={inputRef}
          type="text"
          role="combobox"
          aria-label="Search the command palette"
          aria-expanded="true"
          aria-controls={listId}
          aria-autocomplete="list"
          aria-activedescendant={current ? optionId(current) : undefined}
          placeholder="Jump to a case, constituent, view, or action"
          autoComplete="off"
          spellCheck={false}
          value={text}
          onChange={(event) => setText(event.target.value)}
          className="h-12 min-w-0 flex-1 bg-transparent text-sm text-ink outline-none placeholder:text-muted-foreground"
        />
        <Kbd>Esc</Kbd>
      </div>
      <div className="flex min-h-0 flex-1 flex-col">
        {loading ? (
          <div role="status" aria-live="polite" className="flex flex-col gap-2 p-4 pb-2">
            <span className="sr-only">Searching</span>
            <Skeleton className="h-8 w-full" />
            <Skeleton className="h-8 w-full" />
            <Skeleton className="h-8 w-3/4" />
          </div>
        ) : null}
        {failed ? (
          <ErrorState title="Couldn't search" onRetry={() => setRetry((count) => count + 1)} />
        ) : null}
        {/* After a failure nothing is known to have matched: the error says it alone. */}
        {!loading && !failed && items.length === 0 ? (
          query.hasSearchText ? (
            <EmptyState
              compact
              title="Nothing matched"
              detail="Try a case, a constituent, a view, or an action."
            />
          ) : (
            <EmptyState compact title="No destinations" detail="Views and actions show up here." />
          )
        ) : null}
        {/* The list scrolls, and takes the focus too so that its keys reach it by Tab. */}
        <div
          ref={listRef}
          id={listId}
          role="listbox"
          aria-label="Results"
          aria-activedescendant={current ? optionId(current) : undefined}
          tabIndex={items.length > 0 ? 0 : -1}
          className="min-h-0 flex-1 overflow-y-auto p-2 focus-visible:-outline-offset-2"
        >
          {groups.map((group) => (
            <div
              key={group.id}
              role="group"
              aria-labelledby={`${ids}-group-${group.id}`}
              className="pb-1"
            >
              <div
                id={`${ids}-group-${group.id}`}
                role="presentation"
                className="px-2 pt-2 pb-1 text-[11px] font-medium tracking-wide text-secondary-text uppercase"
              >
                {group.caption}
              </div>
              {group.items.map((item) => {
                const isSelected = item === current;
                return (
                  <div
                    key={item.id}
                    id={optionId(item)}
                    role="option"
                    aria-selected={isSelected}
                    data-palette-item={item.id}
                    onMouseMove={() => {
                      if (!isSelected) setSelected(items.indexOf(item));
                    }}
                    onMouseDown={(event) => event.preventDefault()}
                    onClick={() => run(item, "here")}
                    className={cx(
                      "flex cursor-pointer items-center gap-2 rounded-lg px-2 py-2 text-sm text-ink",
                      isSelected && "bg-accent text-accent-foreground",
                    )}
                  >
                    <span className="min-w-0 flex-1 truncate">
                      {item.label}
                      {item.hint ? (
                        <span className="text-muted-foreground"> · {item.hint}</span>
                      ) : null}
                    </span>
                    {item.keys.length > 0 ? (
                      <span aria-hidden className="flex shrink-0 items-center gap-1">
                        {item.keys.map((key, position) => (
                          <Kbd key={position}>{key}</Kbd>
                        ))}
                      </span>
                    ) : null}
                  </div>
                );
              })}
            </div>
          ))}
        </div>
        {openingTab ? (
          <p className="px-4 pt-1 pb-2 text-xs text-secondary-text">
            Opening the {tabLabel(openingTab).toLowerCase()} tab on the constituent record.
          </p>
        ) : null}
      </div>
      <div className="flex items-center gap-3 border-t border-line bg-muted/50 px-4 py-2 text-[11px] text-secondary-text">
        <span className="flex items-center gap-1">
          <Kbd>↑</Kbd>
          <Kbd>↓</Kbd> move
        </span>
        <span className="flex items-center gap-1">
          <Kbd>↵</Kbd> open
        </span>
        <span className="flex items-center gap-1">
          <Kbd>{modifier}</Kbd>
          <Kbd>↵</Kbd> open in new window
        </span>
        <button
          type="button"
          onClick={onShowShortcuts}
          className="ml-auto flex items-center gap-1 rounded-md px-1 py-0.5 hover:bg-accent hover:text-accent-foreground"
        >
          <Kbd>?</Kbd> all shortcuts
        </button>
      </div>
    </Overlay>
  );
}
