import { useEffect, useState } from "react";
import { useLocation, useNavigation, useRevalidator } from "react-router";

/** The words of the busy pill, chosen by where the router is going. */
export function progressLabel(targetPath: string | null | undefined): string {
  if (!targetPath) return "Loading…";
  if (/^\/dashboard\/cases\/.+/.test(targetPath)) return "Opening case…";
  if (/^\/dashboard\/constituents\/.+/.test(targetPath)) return "Opening constituent…";
  if (/^\/dashboard\/contacts\/.+/.test(targetPath)) return "Opening contact…";
  return "Loading…";
}

/** True once `active` has held for `delay` milliseconds; false again as soon as it ends. */
function useDelayedFlag(active: boolean, delay: number): boolean {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (!active) {
      setShown(false);
      return;
    }
    const timer = window.setTimeout(() => setShown(true), delay);
    return () => window.clearTimeout(timer);
  }, [active, delay]);
  return active && shown;
}

/**
 * Whether the router is loading another page than the one shown, and whether that has
 * lasted long enough (150 ms) to dim the page.
 */
export function usePendingPage(): { pending: boolean; dimmed: boolean } {
  const navigation = useNavigation();
  const location = useLocation();
  const pending =
    navigation.state === "loading" && navigation.location.pathname !== location.pathname;
  const dimmed = useDelayedFlag(pending, 150);
  return { pending, dimmed };
}

/** The bar at the top of the main column while the router is busy. */
export function NavigationProgress() {
  const navigation = useNavigation();
  const revalidator = useRevalidator();
  const busy = navigation.state !== "idle" || revalidator.state === "loading";
  const showPill = useDelayedFlag(busy, 500);
  if (!busy) return null;
  const label = progressLabel(navigation.location?.pathname);
  return (
    <div className="pointer-events-none sticky top-0 z-30 h-0" data-testid="navigation-progress">
      <div className="h-[3px] w-full overflow-hidden bg-[#EFE5FB]" aria-hidden>
        <div className="progress-indeterminate h-full w-full [animation-duration:1.1s]">
          <div className="h-full w-2/5 rounded-full motion-reduce:w-full bg-linear-to-r from-primary via-[#F07A5A] to-[#F2C94C]" />
        </div>
      </div>
      {showPill ? (
        <div className="flex justify-center pt-3">
          <div
            role="status"
            className="flex items-center gap-2 rounded-full bg-ink/90 px-3 py-1.5 text-xs font-medium text-white shadow-lg"
          >
            <span
              aria-hidden
              className="size-3 animate-spin rounded-full border-2 border-white/30 border-t-white"
            />
            {label}
          </div>
        </div>
      ) : null}
    </div>
  );
}
