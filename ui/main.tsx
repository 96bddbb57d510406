import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createBrowserRouter } from "react-router";
import { App } from "./app/App";
import { normalizeEntryLocation } from "./foundation/entryLocation";
import { routes } from "./app/routes";
import { setNavigationRouter } from "./foundation/navigation/navigate";
import { loadBundledFonts } from "./foundation/styles/loadFonts";
import "./foundation/styles/app.css";

normalizeEntryLocation();
const router = createBrowserRouter(routes);
setNavigationRouter(router);

// The router already loads the first route's data; the first screen is drawn once the faces
// it uses are there (the start placeholder shows meanwhile).
const container = document.getElementById("root");
if (container) {
  void loadBundledFonts().then(() => {
    createRoot(container).render(
      <StrictMode>
        <App router={router} />
      </StrictMode>,
    );
  });
}
