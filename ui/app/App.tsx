import { useEffect } from "react";
import { RouterProvider, type createBrowserRouter } from "react-router";
import { directedNavigate, setNavigationRouter } from "../foundation/navigation/navigate";
import { listenHostEvent } from "../foundation/transport/bridge";
import { useHistoryKeys } from "./historyKeys";

/** The host sends this when the sign-in link comes back from the browser. */
export const SIGN_IN_EVENT = "ombrel://sign-in";

export type AppRouter = ReturnType<typeof createBrowserRouter>;

/**
 * The UI root: renders the current route, follows the host's sign-in event, and steps through
 * history on Alt+Left and Alt+Right.
 */
export function App({ router }: { router: AppRouter }) {
  // Known before the first screen renders, so its loaders and handlers can navigate.
  setNavigationRouter(router);

  useHistoryKeys();

  useEffect(() => {
    return listenHostEvent(SIGN_IN_EVENT, () => {
      void directedNavigate("/login");
    });
  }, []);

  return <RouterProvider router={router} />;
}
