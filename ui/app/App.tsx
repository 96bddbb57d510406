import { useEffect } from "react";
import { RouterProvider, type createBrowserRouter } from "react-router";
import { directedNavigate, setNavigationRouter } from "../foundation/navigation/navigate";
import { listenHostEvent } from "../foundation/transport/bridge";

/** The host sends this when the sign-in link comes back from the browser. */
export const SIGN_IN_EVENT = "ombrel://sign-in";

export type AppRouter = ReturnType<typeof createBrowserRouter>;

/** The UI root: renders the current route and follows the host's sign-in event. */
export function App({ router }: { router: AppRouter }) {
  // Known before the first screen renders, so its loaders and handlers can navigate.
  setNavigationRouter(router);

  useEffect(() => {
    return listenHostEvent(SIGN_IN_EVENT, () => {
      void directedNavigate("/login");
    });
  }, []);

  return <RouterProvider router={router} />;
}
