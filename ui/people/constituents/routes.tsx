import type { RouteObject } from "react-router";
import { RouteError } from "../../foundation/ui/RouteError";
import { ConstituentPageRoute } from "./ConstituentPage";
import { ConstituentsScreen } from "./ConstituentsScreen";
import { directoryLoader } from "./directory";

/** The constituent directory and, as its child, a constituent's page. */
export const constituentsRoute: RouteObject = {
  path: "constituents",
  loader: directoryLoader,
  element: <ConstituentsScreen />,
  errorElement: <RouteError label="constituents" />,
  children: [
    {
      path: ":constituentId",
      loader: directoryLoader,
      element: <ConstituentPageRoute />,
      errorElement: <RouteError label="this constituent" />,
    },
  ],
};
