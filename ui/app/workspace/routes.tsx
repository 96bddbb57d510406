import type { RouteObject } from "react-router";
import { AppointmentsPage } from "../../settings/appointments/AppointmentsPage";
import { RouteError } from "../../foundation/ui/RouteError";
import { LabelsPage, labelsLoader } from "../../settings/index";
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
  ],
};
