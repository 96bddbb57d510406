// Mounted by the workspace frame: the window key handler, the command palette and the shortcut
// sheet. At most one of the two overlays is open at a time.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { onShortcutsRequest } from "../../foundation/stores/events";
import { useWorkspaceKeys } from "../keys/keyHandler";
import { runPaletteItem } from "../keys/requests";
import { CommandPalette } from "./CommandPalette";
import { createCaseListReader, runPaletteSearch } from "./search";
import { ShortcutSheet } from "./ShortcutSheet";
import type { PaletteSearcher } from "./usePaletteSearch";

type Overlay = "none" | "palette" | "sheet";

export interface PaletteHostProps {
  activeOrgId: string | null;
  search?: PaletteSearcher;
}

export function PaletteHost({ activeOrgId, search }: PaletteHostProps) {
  const [overlay, setOverlayState] = useState<Overlay>("none");
  // Read by the key handler between a change and the next render.
  const current = useRef<Overlay>("none");
  const setOverlay = useCallback((next: Overlay) => {
    current.current = next;
    setOverlayState(next);
  }, []);

  useWorkspaceKeys({
    isOverlayOpen: () => current.current !== "none",
    togglePalette: () => setOverlay(current.current === "palette" ? "none" : "palette"),
    openSheet: () => setOverlay("sheet"),
  });

  useEffect(() => onShortcutsRequest(() => setOverlay("sheet")), [setOverlay]);

  const close = useCallback(() => setOverlay("none"), [setOverlay]);

  // The office's case list, kept for a short while across searches and openings; it goes
  // with the workspace (at sign-out, say).
  const [readCases] = useState(() => createCaseListReader());
  const searcher = useMemo<PaletteSearcher>(
    () => search ?? ((office, text) => runPaletteSearch(office, text, readCases)),
    [search, readCases],
  );

  if (overlay === "palette") {
    return (
      <CommandPalette
        activeOrgId={activeOrgId}
        onClose={close}
        onShowShortcuts={() => setOverlay("sheet")}
        onRun={runPaletteItem}
        search={searcher}
      />
    );
  }
  if (overlay === "sheet") return <ShortcutSheet onClose={close} />;
  return null;
}
