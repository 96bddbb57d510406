import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createBrowserRouter } from "react-router";
import { App } from "./app/App";
import { normalizeEntryLocation } from "./foundation/entryLocation";
import { routes } from "./app/routes";
import { setNavigationRouter } from "./foundation/navigation/navigate";
import "./foundation/styles/app.css";

normalizeEntryLocation();
const router = createBrowserRouter(routes);
setNavigationRouter(router);

const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <App router={router} />
    </StrictMode>,
  );
}
