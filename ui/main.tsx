// First: the session look-up and the faces, asked for before the rest of the UI is evaluated.
import { firstScreenFaces } from "./startEarly";
import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { createBrowserRouter } from "react-router";
import { App } from "./app/App";
import { normalizeEntryLocation } from "./foundation/entryLocation";
import { preloadWorkspace, routerOptions, routes } from "./app/routes";
import { setNavigationRouter } from "./foundation/navigation/navigate";
import { FIRST_ROUTE_WAIT_MS, firstRouteReady } from "./app/firstRoute";
import { reportStartupMark } from "./foundation/transport/bridge";
import "./foundation/styles/app.css";

reportStartupMark("script");

normalizeEntryLocation();
const router = createBrowserRouter(routes, routerOptions);
setNavigationRouter(router);

// The router already loads the first route's data; the first screen is drawn once the faces
// it uses are there (the start placeholder shows meanwhile). The workspace's code follows on the
// first key press or click, while the user signs in.
const container = document.getElementById("root");
const preload = () => {
  window.removeEventListener("keydown", preload, true);
  window.removeEventListener("pointerdown", preload, true);
  void preloadWorkspace().catch(() => undefined);
};
window.addEventListener("keydown", preload, true);
window.addEventListener("pointerdown", preload, true);
if (container) {
  // The first screen is rendered in one go, in the task that makes it ready, once the faces are
  // in and the router has the first route's data: otherwise a frame of the start placeholder
  // (about 8 ms here) is drawn between the data and the screen, for nothing. A start route that
  // takes longer renders its loading state meanwhile, as it always would.
  const root = createRoot(container);
  const app = (
    <StrictMode>
      <App router={router} />
    </StrictMode>
  );
  void Promise.all([firstScreenFaces, firstRouteReady(router, FIRST_ROUTE_WAIT_MS)]).then(() => {
    reportStartupMark("fonts");
    flushSync(() => root.render(app));
  });
}
