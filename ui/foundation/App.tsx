import { useEffect, useState } from "react";
import { createBrowserRouter, RouterProvider, type RouteObject } from "react-router";
import { directedNavigate, setNavigationRouter } from "./navigation/navigate";
import { routes as appRoutes } from "./routes";
import { listenHostEvent } from "./transport/bridge";

/** The host sends this when the sign-in link comes back from the browser. */
export const SIGN_IN_EVENT = "ombrel://sign-in";

type Router = ReturnType<typeof createBrowserRouter>;

/** The UI root: owns the router and follows the host's sign-in event. */
export function App({
  routes = appRoutes,
  createRouter = createBrowserRouter,
}: {
  routes?: RouteObject[];
  createRouter?: (routes: RouteObject[]) => Router;
}) {
  const [router] = useState(() => {
    const created = createRouter(routes);
    setNavigationRouter(created);
    return created;
  });

  useEffect(() => {
    setNavigationRouter(router);
    return listenHostEvent(SIGN_IN_EVENT, () => {
      void directedNavigate("/login");
    });
  }, [router]);

  return <RouterProvider router={router} />;
}
