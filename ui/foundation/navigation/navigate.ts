// Navigation with a direction: every screen navigates through directedNavigate,
// which marks html[data-nav] for the page transition and asks for a view
// transition when the path changes.
import type { NavigateOptions, To } from "react-router";

export type NavigationDirection = "forward" | "back" | "lateral";

/** The part of the router that directedNavigate needs (a data router fits). */
export interface NavigationTarget {
  state: { location: { pathname: string } };
  navigate(to: To | number, options?: NavigateOptions): Promise<void> | void;
}

let activeRouter: NavigationTarget | null = null;

/** Called once by the UI root with its router; tests hand in a memory router. */
export function setNavigationRouter(router: NavigationTarget | null): void {
  activeRouter = router;
}

function depth(path: string): number {
  return path.split("/").filter((segment) => segment !== "").length;
}

export function navigationDirection(fromPath: string, toPath: string): NavigationDirection {
  const from = depth(fromPath);
  const to = depth(toPath);
  if (to > from) return "forward";
  if (to < from) return "back";
  return "lateral";
}

export function markNavigationDirection(direction: NavigationDirection): void {
  if (typeof document !== "undefined") document.documentElement.setAttribute("data-nav", direction);
}

function currentPath(): string {
  return activeRouter?.state.location.pathname ?? window.location.pathname;
}

function targetPath(target: To, current: string): string {
  if (typeof target !== "string") return target.pathname || current;
  if (target.startsWith("?") || target.startsWith("#")) return current;
  const path = target.split(/[?#]/, 1)[0] ?? "";
  return path === "" ? current : path;
}

function resolvePath(path: string, current: string): string {
  if (path.startsWith("/")) return path;
  // A relative target: resolve against the current path the way the router does.
  const base = current.endsWith("/") ? current : `${current}/`;
  return new URL(path, `http://ombrel.invalid${base}`).pathname;
}

/** Navigates, marking the direction and asking for a view transition when the path changes. */
export async function directedNavigate(target: To | number, options: NavigateOptions = {}) {
  if (!activeRouter) return;
  if (typeof target === "number") {
    markNavigationDirection(target < 0 ? "back" : "forward");
    await activeRouter.navigate(target);
    return;
  }
  const current = currentPath();
  const path = resolvePath(targetPath(target, current), current);
  if (path === current) {
    await activeRouter.navigate(target, options);
    return;
  }
  markNavigationDirection(navigationDirection(current, path));
  await activeRouter.navigate(target, { viewTransition: true, ...options });
}
