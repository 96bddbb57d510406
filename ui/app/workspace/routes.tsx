import type { RouteObject } from "react-router";
import { CaseListPage, caseListLoader, CasesOutlet, CaseWorkspace } from "../../casework";
import { AppointmentsPage } from "../../settings/appointments/AppointmentsPage";
import { LabelsPage, labelsLoader, TemplatesScreen } from "../../settings";

import { DashboardScreen } from "../../insights/dashboard/DashboardScreen";
import { contactsRoute } from "../../people/contacts/routes";
import { constituentsRoute } from "../../people/constituents/routes";
import { RouteError } from "../../foundation/ui/RouteError";
import { WorkspacePageNotFound } from "../RootError";

import { workspaceLoader } from "./loader";
import { WorkspaceFrame } from "./WorkspaceFrame";

/** The signed-in workspace and the screens inside its frame. */
export const workspaceRoute: RouteObject = {
  path: "/dashboard",
  loader: workspaceLoader,
  element: <WorkspaceFrame />,
  errorElement: <RouteError label="the office" />,
  children: [
    { index: true, element: <CaseWorkspace />, errorElement: <RouteError label="the queue" /> },
    {
      path: "cases",
      element: <CasesOutlet />,
      errorElement: <RouteError label="cases" />,
      children: [
        {
          index: true,
          loader: caseListLoader,
          element: <CaseListPage />,
          errorElement: <RouteError label="cases" />,
        },
      ],
    },
    {
      path: "templates",
      element: <TemplatesScreen />,
      errorElement: <RouteError label="reply templates" />,
    },
    {
      path: "overview",
      element: <DashboardScreen />,
      errorElement: <RouteError label="the dashboard" />,
    },
    constituentsRoute,
    contactsRoute,
    {
      path: "appointments",
      element: <AppointmentsPage />,
      errorElement: <RouteError label="appointments" />,
    },

    {
      path: "settings/labels",
      loader: labelsLoader,
      element: <LabelsPage />,
      errorElement: <RouteError label="labels" />,
    },
    // Any other path under /dashboard: said inside the frame, with the sidebar kept.
    { path: "*", element: <WorkspacePageNotFound /> },
  ],
};
