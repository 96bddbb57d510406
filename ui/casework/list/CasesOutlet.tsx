import { Outlet, useOutletContext } from "react-router";

/** The "cases" route: passes the workspace context on to its pages. */
export function CasesOutlet() {
  return <Outlet context={useOutletContext()} />;
}
