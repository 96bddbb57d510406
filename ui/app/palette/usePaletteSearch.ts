// The palette's search run: 200 ms after the last change of office, search text or retry
// count, both searches start together; a newer change or the palette closing drops the run.
import { useEffect, useState } from "react";
import type { PaletteSearchState } from "./items";
import { PaletteRequestError, runPaletteSearch, type PaletteResults } from "./search";

export const PALETTE_SEARCH_DELAY_MS = 200;

export type PaletteSearcher = (
  organizationId: string,
  searchText: string,
) => Promise<PaletteResults>;

const idle: PaletteSearchState = { status: "idle" };
const loading: PaletteSearchState = { status: "loading" };

/**
 * The search state for the office and search text; `retry` counts "Try again" presses.
 * Without an office or search text nothing is requested and the state is idle.
 */
export function usePaletteSearch(
  organizationId: string | null,
  searchText: string,
  retry: number,
  search: PaletteSearcher = runPaletteSearch,
): PaletteSearchState {
  const active = organizationId !== null && searchText.trim() !== "";
  // The state belongs to one office, text and retry; any change makes it loading (or idle) at
  // once, in the same render, so no result shows for an older query.
  const key = active ? `${retry}\u0000${organizationId}\u0000${searchText}` : null;
  const [state, setState] = useState<{ key: string | null; value: PaletteSearchState }>({
    key,
    value: active ? loading : idle,
  });
  let current = state;
  if (state.key !== key) {
    current = { key, value: active ? loading : idle };
    setState(current);
  }

  useEffect(() => {
    if (key === null || organizationId === null) return undefined;
    let live = true;
    const timer = setTimeout(() => {
      search(organizationId, searchText).then(
        (results) => {
          if (live) setState({ key, value: { status: "ready", results } });
        },
        (error: unknown) => {
          if (!live) return;
          const failure =
            error instanceof PaletteRequestError ? error : new PaletteRequestError("failed");
          setState({ key, value: { status: "error", error: failure } });
        },
      );
    }, PALETTE_SEARCH_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [key, organizationId, searchText, search]);

  return current.value;
}
