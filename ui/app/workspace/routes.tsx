import type { RouteObject } from "react-router";
import { AppointmentsPage } from "../../settings/appointments/AppointmentsPage";
import { DashboardScreen } from "../../insights/dashboard/DashboardScreen";
import { contactsRoute } from "../../people/contacts/routes";
import { RouteError } from "../../foundation/ui/RouteError";
import { workspaceLoader } from "./loader";
import { WorkspaceFrame } from "./WorkspaceFrame";

/** The signed-in workspace and the screens inside its frame. */
export const workspaceRoute: RouteObject = {
  path: "/dashboard",
  loader: workspaceLoader,
  element: <WorkspaceFrame />,
  errorElement: <RouteError label="the office" />,
  children: [
    {
      path: "overview",
      element: <DashboardScreen />,
      errorElement: <RouteError label="the dashboard" />,
    },
    contactsRoute,
    {
      path: "appointments",
      element: <AppointmentsPage />,
      errorElement: <RouteError label="appointments" />,
    },
  ],
};
