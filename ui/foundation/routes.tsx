import type { RouteObject } from "react-router";

/** The route tree of the UI. */
export const routes: RouteObject[] = [];
