// Long lists that hold only the items in and near view (an office's column or list can hold tens
// of thousands): the pieces the board's columns and the case list share around the virtualizer.
import { useCallback, useLayoutEffect, useState, type ReactNode, type RefObject } from "react";
import {
  defaultRangeExtractor,
  measureElement,
  type Range,
  type VirtualItem,
  type Virtualizer,
} from "@tanstack/react-virtual";
import { cx } from "../../foundation/ui/cx";

/**
 * The items to draw: the range in and near view, and the `marked` ones wherever they are (the
 * selected, peeked or dragged item keeps its element, so focus, a peek or a drag never loses it).
 * Each index once, in order: one item is often marked twice (selected and peeked), and an item
 * listed twice would be drawn twice under one key.
 */
export function rangeWithMarked(range: Range, marked: readonly number[]): number[] {
  const shown = defaultRangeExtractor(range);
  const extra = marked.filter(
    (index, at) =>
      index >= 0 && index < range.count && marked.indexOf(index) === at && !shown.includes(index),
  );
  return extra.length === 0 ? shown : [...shown, ...extra].sort((a, b) => a - b);
}

export function useRangeWithMarked(marked: readonly number[]): (range: Range) => number[] {
  return useCallback((range: Range) => rangeWithMarked(range, marked), [marked]);
}

/**
 * Where a list that scrolls with the window starts in the document (the window's scroll counts
 * from there), measured after every render, since what sits above the list can change height.
 */
export function useListTop(list: RefObject<HTMLElement | null>): number {
  const [top, setTop] = useState(0);
  useLayoutEffect(() => {
    const element = list.current;
    if (!element) return;
    const at = Math.round(element.getBoundingClientRect().top + window.scrollY);
    if (at !== top) setTop(at);
  });
  return top;
}

/** An item's measured height; one not laid out (hidden, or no layout at all) keeps `estimate`. */
export function measureOr(estimate: number) {
  return <S extends Element | Window>(
    element: Element,
    entry: ResizeObserverEntry | undefined,
    instance: Virtualizer<S, Element>,
  ): number => measureElement(element, entry, instance) || estimate;
}

/**
 * One drawn item: placed at its offset (less `offset`, where the list does not start at the
 * scroll's origin), measured, and telling screen readers its place in the whole list.
 */
export function WindowedItem<S extends Element | Window>({
  slot,
  total,
  virtualizer,
  offset = 0,
  className,
  children,
}: {
  slot: VirtualItem;
  total: number;
  virtualizer: Virtualizer<S, Element>;
  offset?: number;
  className?: string;
  children: ReactNode;
}) {
  return (
    <li
      ref={virtualizer.measureElement}
      data-index={slot.index}
      aria-setsize={total}
      aria-posinset={slot.index + 1}
      className={cx("absolute top-0 left-0 w-full", className)}
      style={{ transform: `translateY(${slot.start - offset}px)` }}
    >
      {children}
    </li>
  );
}
