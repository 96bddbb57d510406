// Whether the router has finished its first navigation (the start route's data is in).
import type { createBrowserRouter } from "react-router";

type Router = Pick<ReturnType<typeof createBrowserRouter>, "state" | "subscribe">;

/** How long the first render waits for the start route's data before it shows its loading state. */
export const FIRST_ROUTE_WAIT_MS = 250;

/**
 * Resolves once the router's first navigation is done, or after `limitMs` at the latest (a slow
 * or failing start route then renders its loading state first, as it would without the wait).
 */
export function firstRouteReady(router: Router, limitMs: number): Promise<void> {
  if (router.state.initialized) return Promise.resolve();
  return new Promise((resolve) => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const done = () => {
      clearTimeout(timer);
      unsubscribe();
      resolve();
    };
    const unsubscribe = router.subscribe((state) => {
      if (state.initialized) done();
    });
    timer = setTimeout(done, limitMs);
  });
}
