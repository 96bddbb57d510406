// The window title. Every screen names itself with usePageTitle; when a screen goes, the title
// falls back to the screen still showing beneath it (or the product name), so no screen leaves
// its name behind on the next one.
import { useLayoutEffect, useState } from "react";

/** The title of a window that shows no named screen. */
export const PRODUCT_TITLE = "Ombrel";

interface Entry {
  /** When the screen first rendered: a screen inside another renders after it. */
  order: number;
  title: string;
}

let nextOrder = 0;
const entries = new Set<Entry>();

function applyTitle(): void {
  let newest: Entry | null = null;
  for (const entry of entries) if (newest === null || entry.order > newest.order) newest = entry;
  document.title = newest?.title ?? PRODUCT_TITLE;
}

/**
 * Hook: names the window while the calling screen is shown, e.g.
 * `usePageTitle("Appointments — Ombrel")`. The screen that rendered last (a child screen
 * over its frame) wins; a new text renames the window at once; when the screen unmounts, the
 * name of the screen still shown (or "Ombrel") comes back.
 */
export function usePageTitle(title: string): void {
  const [order] = useState(() => nextOrder++);

  useLayoutEffect(() => {
    const entry: Entry = { order, title };
    entries.add(entry);
    applyTitle();
    return () => {
      entries.delete(entry);
      applyTitle();
    };
  }, [order, title]);
}
