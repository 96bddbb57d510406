import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createBrowserRouter } from "react-router";
import { App } from "./app/App";
import { normalizeEntryLocation } from "./foundation/entryLocation";
import { preloadWorkspace, routerOptions, routes } from "./app/routes";
import { setNavigationRouter } from "./foundation/navigation/navigate";
import { loadBundledFonts } from "./foundation/styles/loadFonts";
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
  void loadBundledFonts().then(() => {
    reportStartupMark("fonts");
    createRoot(container).render(
      <StrictMode>
        <App router={router} />
      </StrictMode>,
    );
  });
}
