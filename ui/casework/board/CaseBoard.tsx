import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useId,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type ReactNode,
  type RefObject,
} from "react";
import { createPortal } from "react-dom";
import { useVirtualizer, type Virtualizer } from "@tanstack/react-virtual";
import { Check, ChevronDown, Filter, LayoutGrid, List, Search, User } from "lucide-react";
import { createValueStore, useStoreValue, type ValueStore } from "../../foundation/data/valueStore";
import { afterNextFrame } from "../../foundation/ui/afterFrame";
import { cx } from "../../foundation/ui/cx";
import { Kbd } from "../../foundation/ui/Kbd";
import { modifierLabel } from "../../foundation/ui/keyboard";
import { overlayLayer } from "../../foundation/ui/overlayLayer";
import { EmptyState, ErrorState, Skeleton } from "../../foundation/ui/states";
import { caseStatuses, normalizeStatus, statusLabel } from "../../foundation/vocabulary/status";
import { caseBrowserStore, type CaseBrowserStore } from "../records/caseBrowserStore";
import type { CaseItem } from "../records/caseItem";
import { contactMethodLabel, contactMethods } from "../records/contactMethods";
import { highlightSegments, type TextRange } from "../records/highlight";
import type { InboxClient, InboxScope, SearchHit } from "../records/inboxClient";
import type { InboxView } from "../records/inboxViews";
import { initials } from "../shared/focusTrap";
import { methodIcons } from "../shared/methodIcons";
import { measureOr, useRangeWithMarked, WindowedItem } from "../shared/windowed";
import { NewCaseDialog } from "../newCase/NewCaseDialog";
import { groupColumns, type BoardColumns } from "./columns";
import {
  countHiddenColumns,
  dragStep,
  edgeScroll,
  floatingPosition,
  idleDrag,
  type DragEffect,
  type DragEvent,
} from "./drag";
import {
  assigneeChoices,
  assigneeFilterLabel,
  methodFilterLabel,
  viewAfterMethodChoice,
} from "./filters";
import { PriorityPill, StatusPill } from "./pills";

export type BoardMode = "loading" | "error" | "unfilterable" | "empty" | "ready";

export interface StatusNote {
  tone: "pending" | "error";
  text: string;
}

export interface CaseBoardProps {
  scope: InboxScope | null;
  client?: InboxClient;
  items: CaseItem[];
  /** Search hits by case id, only while searching. */
  highlights?: ReadonlyMap<string, SearchHit> | null;
  selectedCaseId: string | null;
  selectedItem: CaseItem | null;
  mode: BoardMode;
  emptyTitle: string;
  emptyDetail: string;
  search: string;
  onSearch: (text: string) => void;
  searchRef?: RefObject<HTMLInputElement | null>;
  view: InboxView;
  onView: (view: InboxView) => void;
  onSelect: (caseId: string) => void;
  onStatus: (item: CaseItem, status: string) => void;
  onRefresh: () => void;
  onRetry: () => void;
  statusNote: StatusNote | null;
  /** The case peek beside the columns; the board decides when it shows. */
  /** `select` selects a case from inside the peek (and forgets a closed peek). */
  renderPeek?: (caseId: string, close: () => void, select: (caseId: string) => void) => ReactNode;
  store?: CaseBrowserStore;
}

function Marked({ text, ranges }: { text: string; ranges: readonly TextRange[] }) {
  if (ranges.length === 0) return <>{text}</>;
  return (
    <>
      {highlightSegments(text, ranges).map((segment, index) =>
        segment.match ? (
          <mark key={index} className="rounded-sm bg-yellow-100 px-0.5 text-inherit">
            {segment.text}
          </mark>
        ) : (
          <span key={index}>{segment.text}</span>
        ),
      )}
    </>
  );
}

function CardBody({ item, hit }: { item: CaseItem; hit: SearchHit | undefined }) {
  const MethodIcon = item.contactMethod ? methodIcons[item.contactMethod] : null;
  const assignee = item.assignedToName ?? "";
  return (
    <>
      <span className="flex items-center justify-between gap-2">
        <span className="font-mono text-[11px] text-muted-foreground">{item.reference}</span>
        {MethodIcon ? (
          <span className="text-muted-foreground" title={contactMethodLabel(item.contactMethod)}>
            <MethodIcon aria-hidden className="size-3.5" />
            <span className="sr-only">{contactMethodLabel(item.contactMethod)}</span>
          </span>
        ) : null}
      </span>
      <span className="line-clamp-3 text-sm leading-snug font-medium text-ink">
        <Marked text={item.title} ranges={hit?.titleRanges ?? []} />
      </span>
      {hit && hit.snippet && hit.snippetRanges.length > 0 ? (
        <span className="line-clamp-2 text-xs text-secondary-text">
          <Marked text={hit.snippet} ranges={hit.snippetRanges} />
        </span>
      ) : null}
      <span className="truncate text-xs text-secondary-text">{item.constituentName}</span>
      <span className="flex items-center justify-between gap-2">
        <PriorityPill priority={item.priority} />
        {assignee.trim() !== "" ? (
          <span
            title={assignee}
            className="inline-flex size-6 items-center justify-center rounded-full bg-accent text-[10px] font-semibold text-accent-foreground"
          >
            <span aria-hidden>{initials(assignee)}</span>
            <span className="sr-only">{assignee}</span>
          </span>
        ) : (
          <span className="text-[11px] text-muted-foreground">Unassigned</span>
        )}
      </span>
    </>
  );
}

interface CardProps {
  item: CaseItem;
  hit: SearchHit | undefined;
  selected: boolean;
  dragged: boolean;
  peeking: boolean;
}

const Card = memo(function Card({ item, hit, selected, dragged, peeking }: CardProps) {
  return (
    <button
      type="button"
      data-card
      data-case-id={item.id}
      aria-pressed={selected}
      className={cx(
        "flex w-full touch-none flex-col gap-1.5 rounded-card border bg-white p-3 text-left shadow-xs transition-[border-color,box-shadow,opacity] select-none hover:shadow-md focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40",
        peeking ? "border-primary" : selected ? "border-line bg-accent/60" : "border-line",
        dragged && "opacity-40",
      )}
    >
      <CardBody item={item} hit={hit} />
    </button>
  );
});

interface ColumnProps {
  status: string;
  label: string;
  items: CaseItem[];
  highlights: ReadonlyMap<string, SearchHit> | null;
  selectedCaseId: string | null;
  peekCaseId: string | null;
  drags: DragViews;
}

/** What a drag shows: the dragged case, the column it comes from, the column under the pointer. */
interface DragView {
  caseId: string;
  from: string;
  over: string | null;
}

/**
 * The drag's view lives outside the board's own state: a column, the floating copy and the
 * drag's announcement each listen for their part of it, so that a drag redraws what it changes
 * (the columns it enters and leaves) and not the board's header, every column and the peek.
 */
type DragViews = ValueStore<DragView | null>;

const createDragViews = (): DragViews => createValueStore<DragView | null>(null);

// A card's height before it is measured, the gap under it, and the cards drawn beyond each edge
// of the column's view (so the next card is there when focus or a key moves on).
const CARD_ESTIMATE = 118;
/** How long columns on screen stay as they were before the loading placeholder covers them. */
export const PLACEHOLDER_HOLD_MS = 50;
const CARD_GAP = 8;
const CARDS_BEYOND_VIEW = 3;
const estimateCard = () => CARD_ESTIMATE;

function firstColumnRect(): { width: number; height: number } {
  return { width: 220, height: window.innerHeight || 1000 };
}

// The column's size for the windowing. A column not laid out yet (or in a document without
// layout) counts as a window's height, so the first frame holds a screenful of cards.
function observeColumnRect(
  instance: Virtualizer<HTMLDivElement, Element>,
  report: (rect: { width: number; height: number }) => void,
): () => void {
  const element = instance.scrollElement;
  if (!element) return () => undefined;
  const measure = () =>
    report({
      width: element.clientWidth,
      height: element.clientHeight > 0 ? element.clientHeight : window.innerHeight || 1000,
    });
  measure();
  if (typeof ResizeObserver !== "function") return () => undefined;
  const observer = new ResizeObserver(measure);
  observer.observe(element);
  return () => observer.disconnect();
}

/**
 * One status column. Only the cards in and near its view are in the document (a column of an
 * office can hold tens of thousands); the selected, peeked and dragged cards always are, so
 * focus, the peek and a drag never lose their card while it scrolls away.
 */
const Column = memo(function Column({
  status,
  label,
  items,
  highlights,
  selectedCaseId,
  peekCaseId,
  drags,
}: ColumnProps) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const draggedId = useStoreValue(drags, (view) => (view?.from === status ? view.caseId : null));
  const over = useStoreValue(drags, (view) => view?.over === status);
  const marked = useMemo(() => {
    const indexes: number[] = [];
    for (const id of [selectedCaseId, peekCaseId, draggedId]) {
      if (id === null) continue;
      const index = items.findIndex((item) => item.id === id);
      if (index >= 0) indexes.push(index);
    }
    return indexes;
  }, [items, selectedCaseId, peekCaseId, draggedId]);
  const rangeExtractor = useRangeWithMarked(marked);
  // The same key function while the column's cases stay the same: a new one makes the
  // virtualizer lay out every card of the column again.
  const getItemKey = useCallback((index: number) => items[index]?.id ?? index, [items]);
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: estimateCard,
    gap: CARD_GAP,
    paddingEnd: CARD_GAP,
    overscan: CARDS_BEYOND_VIEW,
    getItemKey,
    observeElementRect: observeColumnRect,
    // The first render already holds a screenful of cards, rather than none until the column
    // is measured (which would cost a second render of every column).
    initialRect: firstColumnRect(),
    measureElement: measureOr(CARD_ESTIMATE),
    rangeExtractor,
  });
  const total = items.length;
  return (
    <section
      data-column={status}
      aria-label={label}
      className={cx(
        // A column scrolled out of the row's view is neither styled, laid out nor painted.
        "flex h-full w-[220px] shrink-0 flex-col rounded-card border transition-colors [content-visibility:auto]",
        over ? "border-primary/50 bg-accent" : "border-transparent bg-muted/60",
      )}
    >
      <header className="flex items-center justify-between gap-2 px-2.5 pt-2.5 pb-2">
        <StatusPill status={status} />
        <span className="text-xs text-secondary-text tabular-nums">{total}</span>
      </header>
      <div ref={scrollRef} data-column-scroll className="min-h-0 flex-1 overflow-y-auto px-2">
        <ol
          aria-label={label}
          className="relative w-full"
          style={{ height: virtualizer.getTotalSize() }}
        >
          {virtualizer.getVirtualItems().map((slot) => {
            const item = items[slot.index]!;
            return (
              <WindowedItem key={slot.key} slot={slot} total={total} virtualizer={virtualizer}>
                <Card
                  item={item}
                  hit={highlights?.get(item.id)}
                  selected={item.id === selectedCaseId}
                  dragged={item.id === draggedId}
                  peeking={item.id === peekCaseId}
                />
              </WindowedItem>
            );
          })}
        </ol>
      </div>
    </section>
  );
});

type MenuId = "method" | "assignee";

function FilterMenu({
  id,
  openMenu,
  setOpenMenu,
  icon,
  label,
  menuLabel,
  children,
}: {
  id: MenuId;
  openMenu: MenuId | null;
  setOpenMenu: (menu: MenuId | null) => void;
  icon: ReactNode;
  label: string;
  menuLabel: string;
  children: ReactNode;
}) {
  const open = openMenu === id;
  const menuRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!open) return;
    const items = menuRef.current?.querySelectorAll<HTMLElement>('[role="menuitemradio"]');
    const checked = menuRef.current?.querySelector<HTMLElement>('[aria-checked="true"]');
    (checked ?? items?.[0])?.focus();
  }, [open]);
  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (event.key === "Escape") {
      event.stopPropagation();
      setOpenMenu(null);
      buttonRef.current?.focus();
      return;
    }
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    const items = Array.from(
      menuRef.current?.querySelectorAll<HTMLElement>('[role="menuitemradio"]') ?? [],
    );
    const index = items.indexOf(document.activeElement as HTMLElement);
    const step = event.key === "ArrowDown" ? 1 : -1;
    items[(index + step + items.length) % items.length]?.focus();
  };
  return (
    <div className="relative" data-filter-menu={id}>
      <button
        ref={buttonRef}
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpenMenu(open ? null : id)}
        className="inline-flex h-8 items-center gap-1.5 rounded-lg border border-input bg-white px-2.5 text-xs font-medium text-ink hover:bg-muted focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40"
      >
        {icon}
        {label}
        <ChevronDown aria-hidden className="size-3.5 text-muted-foreground" />
      </button>
      {open ? (
        <div
          ref={menuRef}
          role="menu"
          aria-label={menuLabel}
          onKeyDown={onKeyDown}
          className="animate-pop-in-fast absolute top-full right-0 z-30 mt-1 min-w-44 rounded-card border border-line bg-popover p-1 shadow-lg"
        >
          {children}
        </div>
      ) : null}
    </div>
  );
}

function MenuRadio({
  checked,
  onChoose,
  children,
}: {
  checked: boolean;
  onChoose: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      role="menuitemradio"
      aria-checked={checked}
      onClick={onChoose}
      className="flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-left text-sm hover:bg-accent hover:text-accent-foreground focus-visible:bg-accent focus-visible:outline-none"
    >
      <span className="flex w-4 justify-center">
        {checked ? <Check aria-hidden className="size-3.5 text-primary" /> : null}
      </span>
      {children}
    </button>
  );
}

/** "List" and "Board", the current layout shown pressed. */
export function LayoutSwitch({
  layout,
  onList,
  onBoard,
}: {
  layout: "list" | "board";
  onList: () => void;
  onBoard: () => void;
}) {
  const button =
    "inline-flex h-7 items-center gap-1.5 rounded-md px-2.5 text-xs font-medium transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40";
  return (
    <div
      role="group"
      aria-label="Case layout"
      className="inline-flex items-center rounded-lg border border-input bg-white p-0.5"
    >
      <button
        type="button"
        aria-pressed={layout === "list"}
        onClick={onList}
        className={cx(
          button,
          layout === "list"
            ? "bg-accent text-accent-foreground"
            : "text-secondary-text hover:bg-muted",
        )}
      >
        <List aria-hidden className="size-3.5" />
        List
      </button>
      <button
        type="button"
        aria-pressed={layout === "board"}
        onClick={onBoard}
        className={cx(
          button,
          layout === "board"
            ? "bg-accent text-accent-foreground"
            : "text-secondary-text hover:bg-muted",
        )}
      >
        <LayoutGrid aria-hidden className="size-3.5" />
        Board
      </button>
    </div>
  );
}

function ColumnsLoading() {
  return (
    <div
      role="status"
      aria-live="polite"
      className="absolute inset-0 flex min-h-0 gap-3 overflow-hidden p-4"
    >
      <span className="sr-only">Loading cases</span>
      {caseStatuses.map((status) => (
        <div key={status.value} className="flex w-[220px] shrink-0 flex-col gap-2">
          <Skeleton className="h-8 w-full" />
          <Skeleton className="h-24 w-full" />
          <Skeleton className="h-24 w-full" />
        </div>
      ))}
    </div>
  );
}

/** The screen reader's line of a drag: the case moving and the column it is over. */
function DragAnnouncement({
  drags,
  caseById,
}: {
  drags: DragViews;
  caseById: (id: string) => CaseItem | undefined;
}) {
  const view = useStoreValue(drags, (current) => current);
  const dragged = view ? caseById(view.caseId) : undefined;
  return (
    <p className="sr-only" aria-live="polite" data-drag-announcement>
      {dragged
        ? `Moving ${dragged.reference}. ${view?.over ? `Over ${statusLabel(view.over)}.` : ""}`
        : ""}
    </p>
  );
}

/** The floating copy of the dragged card; it follows the pointer through its transform. */
function DragCopy({
  drags,
  caseById,
  highlights,
  floatingRef,
  position,
}: {
  drags: DragViews;
  caseById: (id: string) => CaseItem | undefined;
  highlights: ReadonlyMap<string, SearchHit> | null;
  floatingRef: RefObject<HTMLDivElement | null>;
  position: () => { x: number; y: number } | null;
}) {
  const caseId = useStoreValue(drags, (view) => view?.caseId ?? null);
  const dragged = caseId === null ? undefined : caseById(caseId);
  if (!dragged) return null;
  const at = position();
  const { left, top } = floatingPosition(at?.x ?? 0, at?.y ?? 0);
  return createPortal(
    <div
      ref={floatingRef}
      aria-hidden
      data-drag-copy
      className="pointer-events-none fixed top-0 left-0 z-50 flex w-[220px] flex-col gap-1.5 rounded-card border-2 border-primary bg-white p-3 shadow-2xl"
      style={{ transform: `translate(${left}px, ${top}px)` }}
    >
      <CardBody item={dragged} hit={highlights?.get(dragged.id)} />
    </div>,
    overlayLayer(),
  );
}

/** The status board: one column per status, cards that drag between columns. */
export function CaseBoard({
  scope,
  items,
  highlights = null,
  selectedCaseId,
  mode,
  emptyTitle,
  emptyDetail,
  search,
  onSearch,
  searchRef,
  view,
  onView,
  onSelect,
  onStatus,
  onRefresh,
  onRetry,
  statusNote,
  renderPeek,
  store = caseBrowserStore,
}: CaseBoardProps) {
  const hintId = useId();
  const rowRef = useRef<HTMLDivElement>(null);
  const floatingRef = useRef<HTMLDivElement>(null);
  const machine = useRef(idleDrag);
  const [drags] = useState(createDragViews);
  const [openMenu, setOpenMenu] = useState<MenuId | null>(null);
  const [closedPeek, setClosedPeek] = useState<string | null>(null);
  const [hidden, setHidden] = useState(0);

  // While loading, the columns stay in the document with the cards they last showed, hidden
  // under the placeholder: the answer then changes only the cards that differ, instead of every
  // column being taken down for the placeholder and built again for the answer. Where the
  // columns were on screen, the placeholder waits a moment (PLACEHOLDER_HOLD_MS) before it
  // covers them: an answer quicker than that is drawn in place of the cards, without a frame
  // of placeholders between (each such frame repaints the whole board).
  const loading = mode === "loading";
  const shown = useRef({ items, highlights });
  const boardItems = loading ? shown.current.items : items;
  const boardHighlights = loading ? shown.current.highlights : highlights;
  const [veil, setVeil] = useState(false);
  const rowOnScreen = useRef(false);
  const holding = loading && rowOnScreen.current && !veil;
  const veiled = loading && !holding;
  useLayoutEffect(() => {
    shown.current = { items: boardItems, highlights: boardHighlights };
    rowOnScreen.current = mode === "ready" || holding;
  });
  useEffect(() => {
    if (!holding) return undefined;
    const timer = setTimeout(() => setVeil(true), PLACEHOLDER_HOLD_MS);
    return () => clearTimeout(timer);
  }, [holding]);
  useEffect(() => {
    if (!loading && veil) setVeil(false);
  }, [loading, veil]);
  const grouped = useRef<BoardColumns | undefined>(undefined);
  const { columns, openCount } = useMemo(() => {
    grouped.current = groupColumns(boardItems, grouped.current);
    return grouped.current;
  }, [boardItems]);
  // A few cases are looked up by id per render or drag step: a search of the list costs far
  // less than a map of every case built at each change of it.
  const caseById = (id: string) => boardItems.find((item) => item.id === id);
  const latest = useRef({ caseById, onSelect, onStatus });
  latest.current = { caseById, onSelect, onStatus };

  const select = useCallback((caseId: string) => {
    setClosedPeek(null);
    latest.current.onSelect(caseId);
  }, []);

  // After a drop the card moves in the drop's own frame, and the selection (and with it the
  // peek, which changes to the dropped case) follows once that frame is drawn: both in one frame
  // made it the drag's longest, 30-45 ms over a working day.
  const afterDrop = useRef<(() => void) | null>(null);
  const cancelAfterDrop = useCallback(() => {
    afterDrop.current?.();
    afterDrop.current = null;
  }, []);
  useEffect(() => cancelAfterDrop, [cancelAfterDrop]);
  // A selection made meanwhile (a key, a click) wins over the dropped card's.
  useEffect(() => cancelAfterDrop(), [selectedCaseId, cancelAfterDrop]);
  const selectAfterFrame = useCallback(
    (caseId: string) => {
      cancelAfterDrop();
      afterDrop.current = afterNextFrame(() => {
        afterDrop.current = null;
        select(caseId);
      });
    },
    [cancelAfterDrop, select],
  );

  const apply = useCallback(
    (effects: DragEffect[], dropped: boolean) => {
      for (const effect of effects) {
        if (effect.type === "select") {
          if (dropped) selectAfterFrame(effect.caseId);
          else {
            cancelAfterDrop();
            select(effect.caseId);
          }
        } else {
          const item = latest.current.caseById(effect.caseId);
          if (item) latest.current.onStatus(item, effect.status);
        }
      }
    },
    [select, selectAfterFrame, cancelAfterDrop],
  );

  const feed = useCallback(
    (event: DragEvent) => {
      const step = dragStep(
        machine.current,
        event,
        (id) => latest.current.caseById(id)?.status ?? null,
      );
      const before = machine.current.drag;
      machine.current = step.machine;
      const after = step.machine.drag;
      if (
        (before?.active ?? false) !== (after?.active ?? false) ||
        before?.over !== after?.over ||
        before?.caseId !== after?.caseId
      ) {
        const item = after?.active ? latest.current.caseById(after.caseId) : undefined;
        drags.set(
          after && item
            ? { caseId: after.caseId, from: normalizeStatus(item.status), over: after.over }
            : null,
        );
      }
      if (after && after.active && floatingRef.current) {
        const { left, top } = floatingPosition(after.x, after.y);
        floatingRef.current.style.transform = `translate(${left}px, ${top}px)`;
      }
      apply(step.effects, (before?.active ?? false) && event.type === "up");
      return step;
    },
    [apply, drags],
  );

  const columnAt = useCallback((x: number, y: number): string | null => {
    const row = rowRef.current;
    if (!row) return null;
    for (const column of row.querySelectorAll<HTMLElement>("[data-column]")) {
      const r = column.getBoundingClientRect();
      if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) {
        return column.dataset.column ?? null;
      }
    }
    return null;
  }, []);

  const cardOf = (target: EventTarget | null): HTMLElement | null =>
    target instanceof Element ? target.closest<HTMLElement>("[data-card]") : null;

  const onPointerDown = (event: React.PointerEvent) => {
    const card = cardOf(event.target);
    const caseId = card?.dataset.caseId;
    if (!card || !caseId) return;
    feed({
      type: "down",
      caseId,
      pointerId: event.pointerId,
      button: event.button,
      x: event.clientX,
      y: event.clientY,
    });
    if (event.button === 0) {
      try {
        card.setPointerCapture(event.pointerId);
      } catch {
        // The pointer is gone already; the up or cancel event still ends the drag.
      }
    }
  };
  const onPointerMove = (event: React.PointerEvent) => {
    if (!machine.current.drag) return;
    const step = feed({
      type: "move",
      pointerId: event.pointerId,
      x: event.clientX,
      y: event.clientY,
      columnAt,
    });
    const drag = step.machine.drag;
    const row = rowRef.current;
    if (drag?.active && row) {
      const by = edgeScroll(event.clientX, row.getBoundingClientRect());
      if (by !== 0) row.scrollLeft += by;
    }
  };
  const onPointerUp = (event: React.PointerEvent) => {
    if (machine.current.drag) feed({ type: "up", pointerId: event.pointerId });
  };
  const onPointerCancel = (event: React.PointerEvent) => {
    if (machine.current.drag) feed({ type: "cancel", pointerId: event.pointerId });
  };
  const onClick = (event: React.MouseEvent) => {
    const caseId = cardOf(event.target)?.dataset.caseId;
    if (caseId) feed({ type: "click", caseId });
  };

  // Columns hidden beyond the row's right edge, after scrolls and resizes. The columns keep their
  // width whatever cases they hold, so a change of the cases leaves the count as it is (and
  // measuring after it would lay the board out inside the drop or the key press that made it).
  const rowShown = mode === "ready" || loading;
  useEffect(() => {
    if (!rowShown) return undefined;
    const row = rowRef.current;
    if (!row) return undefined;
    const count = () => {
      const rights = Array.from(
        row.querySelectorAll<HTMLElement>("[data-column]"),
        (column) => column.getBoundingClientRect().right,
      );
      setHidden(countHiddenColumns(row.getBoundingClientRect().right, rights));
    };
    count();
    row.addEventListener("scroll", count, { passive: true });
    window.addEventListener("resize", count);
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(count) : null;
    observer?.observe(row);
    return () => {
      row.removeEventListener("scroll", count);
      window.removeEventListener("resize", count);
      observer?.disconnect();
    };
  }, [rowShown]);

  // A mouse press outside both menus closes the open one.
  useEffect(() => {
    if (openMenu === null) return undefined;
    const onPress = (event: MouseEvent) => {
      if (event.target instanceof Element && event.target.closest("[data-filter-menu]")) return;
      setOpenMenu(null);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [openMenu]);

  const peekCaseId =
    renderPeek && selectedCaseId !== null && selectedCaseId !== closedPeek ? selectedCaseId : null;
  const closePeek = useCallback(() => {
    if (peekCaseId === null) return;
    const active = document.activeElement;
    const pane = rowRef.current?.closest("[data-board-area]")?.querySelector("[data-peek-pane]");
    setClosedPeek(peekCaseId);
    // Focus that was in the peek goes to the case's card rather than getting lost.
    if (!active || active === document.body || pane?.contains(active)) {
      rowRef.current
        ?.querySelector<HTMLElement>(`[data-card][data-case-id="${CSS.escape(peekCaseId)}"]`)
        ?.focus();
    }
  }, [peekCaseId]);

  // The selected card stays in sight as the selection moves. The scroll waits for the next
  // frame, whose layout it then shares: a key held down lays the board out once a frame, not
  // once a press.
  useEffect(() => {
    if (selectedCaseId === null || mode !== "ready") return undefined;
    const frame = requestAnimationFrame(() => {
      const card = rowRef.current?.querySelector<HTMLElement>(
        `[data-card][data-case-id="${CSS.escape(selectedCaseId)}"]`,
      );
      if (card && typeof card.scrollIntoView === "function") {
        card.scrollIntoView({ block: "nearest", inline: "nearest" });
      }
    });
    return () => cancelAnimationFrame(frame);
  }, [selectedCaseId, mode]);
  const columnOf = (id: string | null): string | null => {
    const item = id === null ? undefined : caseById(id);
    return item ? normalizeStatus(item.status) : null;
  };
  const selectedColumn = columnOf(selectedCaseId);
  const peekColumn = columnOf(peekCaseId);
  const modifier = modifierLabel();

  // A board message (error, empty) stays clear of the peek where the peek floats over the
  // columns' right side (narrow windows), so that its text and its button are not covered.
  const messageArea = cx(
    "flex flex-1 items-center justify-center",
    peekCaseId && renderPeek ? "max-xl:pr-[360px]" : null,
  );

  const subtitle =
    mode === "ready"
      ? `${openCount} open${hidden > 0 ? ` · ${hidden} more ${hidden === 1 ? "column" : "columns"} →` : ""}`
      : "Cases";

  return (
    <div className="flex h-full min-h-0 flex-1 flex-col">
      <header className="flex flex-wrap items-center gap-3 border-b border-line bg-white/70 px-6 py-3 backdrop-blur-md">
        {/* As wide as the longest subtitle, so the controls beside it do not wrap differently
            as the count under the title changes while searching. */}
        <div className="mr-auto min-w-48">
          <h1 className="text-xl leading-tight text-ink">Case board</h1>
          <p className="text-xs text-secondary-text" data-board-subtitle>
            {subtitle}
          </p>
        </div>
        <LayoutSwitch
          layout="board"
          onList={() => store.update({ layout: "list" })}
          onBoard={() => undefined}
        />
        <div className="relative">
          <Search
            aria-hidden
            className="pointer-events-none absolute top-1/2 left-2.5 size-3.5 -translate-y-1/2 text-muted-foreground"
          />
          {/* The key hint takes the place of the field's own clear button. */}
          <input
            ref={searchRef}
            type="search"
            aria-label="Search cases"
            placeholder="Search cases"
            value={search}
            onChange={(event) => onSearch(event.target.value)}
            className="h-8 w-56 rounded-lg border border-input bg-white pr-[4.5rem] pl-8 text-sm outline-none focus-visible:border-primary/60 focus-visible:ring-2 focus-visible:ring-primary/40 [&::-webkit-search-cancel-button]:hidden"
          />
          <span
            aria-hidden
            className="pointer-events-none absolute top-1/2 right-2 flex -translate-y-1/2 gap-0.5"
          >
            <Kbd className="h-4 min-w-4 px-1 text-[10px]">{modifier}</Kbd>
            <Kbd className="h-4 min-w-4 px-1 text-[10px]">F</Kbd>
          </span>
        </div>
        <FilterMenu
          id="method"
          openMenu={openMenu}
          setOpenMenu={setOpenMenu}
          icon={<Filter aria-hidden className="size-3.5 text-muted-foreground" />}
          label={methodFilterLabel(view)}
          menuLabel="Contact method"
        >
          <MenuRadio
            checked={!contactMethods.some((m) => m.id === view)}
            onChoose={() => {
              setOpenMenu(null);
              const next = viewAfterMethodChoice(view, "any");
              if (next) onView(next);
            }}
          >
            Any method
          </MenuRadio>
          {contactMethods.map((method) => {
            const Icon = methodIcons[method.id];
            return (
              <MenuRadio
                key={method.id}
                checked={view === method.id}
                onChoose={() => {
                  setOpenMenu(null);
                  const next = viewAfterMethodChoice(view, method.id);
                  if (next) onView(next);
                }}
              >
                <Icon aria-hidden className="size-3.5 text-muted-foreground" />
                {method.label}
              </MenuRadio>
            );
          })}
        </FilterMenu>
        <FilterMenu
          id="assignee"
          openMenu={openMenu}
          setOpenMenu={setOpenMenu}
          icon={<User aria-hidden className="size-3.5 text-muted-foreground" />}
          label={assigneeFilterLabel(view)}
          menuLabel="Assignee"
        >
          {assigneeChoices.map((choice) => (
            <MenuRadio
              key={choice.view}
              checked={view === choice.view}
              onChoose={() => {
                setOpenMenu(null);
                if (view !== choice.view) onView(choice.view);
              }}
            >
              {choice.label}
            </MenuRadio>
          ))}
        </FilterMenu>
        <NewCaseDialog
          activeOrgId={scope?.organizationId ?? null}
          compact
          shortcut
          onCreated={(id) => {
            select(id);
            onRefresh();
          }}
        />
      </header>
      {statusNote ? (
        <p
          role={statusNote.tone === "error" ? "alert" : "status"}
          className={cx(
            "border-b px-6 py-2 text-sm",
            statusNote.tone === "error"
              ? "border-red-200 bg-red-50 text-destructive"
              : "border-amber-200 bg-amber-50 text-amber-900",
          )}
        >
          {statusNote.text}
        </p>
      ) : null}
      <div data-board-area className="relative flex min-h-0 flex-1">
        {mode === "error" ? (
          <div className={messageArea}>
            <ErrorState title="Couldn't load cases" onRetry={onRetry} />
          </div>
        ) : mode === "unfilterable" ? (
          <div className={messageArea}>
            <EmptyState
              title="Can't filter by contact method"
              detail="The case list doesn't include contact method yet, so this view stays blank instead of showing stand-in cases."
            />
          </div>
        ) : mode === "empty" ? (
          <div className={messageArea}>
            <EmptyState title={emptyTitle} detail={emptyDetail} />
          </div>
        ) : (
          <div className="relative flex min-h-0 min-w-0 flex-1">
            <div
              ref={rowRef}
              role="region"
              aria-label="Status columns"
              aria-describedby={hintId}
              tabIndex={0}
              data-status-columns
              onPointerDown={onPointerDown}
              onPointerMove={onPointerMove}
              onPointerUp={onPointerUp}
              onPointerCancel={onPointerCancel}
              onClick={onClick}
              // Hidden from sight, the keyboard and screen readers while the placeholder shows.
              style={veiled ? { visibility: "hidden" } : undefined}
              aria-hidden={veiled || undefined}
              inert={veiled}
              className="flex min-h-0 min-w-0 flex-1 gap-3 overflow-x-auto p-4 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40 focus-visible:ring-inset"
            >
              <p id={hintId} className="sr-only">
                Drag a card to another column to change its status.
              </p>
              <DragAnnouncement drags={drags} caseById={caseById} />
              {caseStatuses.map((status) => {
                // Each column hears only about the cards it holds, so a change of selection or
                // drag redraws at most two columns.
                const here = status.value;
                return (
                  <Column
                    key={here}
                    status={here}
                    label={status.label}
                    items={columns.get(here)!}
                    highlights={boardHighlights}
                    selectedCaseId={selectedColumn === here ? selectedCaseId : null}
                    peekCaseId={peekColumn === here ? peekCaseId : null}
                    drags={drags}
                  />
                );
              })}
            </div>
            {veiled ? <ColumnsLoading /> : null}
          </div>
        )}
        {peekCaseId && renderPeek ? (
          // Beside the columns on wide windows; floating over their right side on narrow ones.
          <div
            data-peek-pane
            className="absolute inset-y-0 right-0 z-20 w-full max-w-[360px] border-l border-line bg-white shadow-2xl xl:static xl:z-auto xl:shrink-0 xl:shadow-none"
          >
            {renderPeek(peekCaseId, closePeek, select)}
          </div>
        ) : null}
      </div>
      <DragCopy
        drags={drags}
        caseById={caseById}
        highlights={boardHighlights}
        floatingRef={floatingRef}
        position={() => machine.current.drag}
      />
    </div>
  );
}
