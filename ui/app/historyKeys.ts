// Back and Forward without browser chrome: Alt+Left and Alt+Right, and the mouse's back and
// forward buttons, step through the router's history wherever it has some.
import { useEffect } from "react";
import { directedNavigate } from "../foundation/navigation/navigate";

/**
 * False only when the browser router says this is the first entry of its history (a memory
 * router keeps its own and simply stays put at its first entry).
 */
function hasEarlierEntry(): boolean {
  const state: unknown = window.history.state;
  if (state && typeof state === "object" && "idx" in state && typeof state.idx === "number")
    return state.idx > 0;
  return true;
}

function step(delta: -1 | 1, event: Event): void {
  if (delta < 0 && !hasEarlierEntry()) return;
  event.preventDefault();
  void directedNavigate(delta);
}

/** Hook of the UI root: listens for the history keys and buttons while the app is mounted. */
export function useHistoryKeys(): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || !event.altKey) return;
      if (event.ctrlKey || event.metaKey || event.shiftKey) return;
      if (event.key === "ArrowLeft") step(-1, event);
      else if (event.key === "ArrowRight") step(1, event);
    };
    // Mouse buttons 3 and 4 are the side buttons labelled back and forward.
    const onMouse = (event: MouseEvent) => {
      if (event.button === 3) step(-1, event);
      else if (event.button === 4) step(1, event);
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("mouseup", onMouse);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("mouseup", onMouse);
    };
  }, []);
}
