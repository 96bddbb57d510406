import {
  Outlet,
  type NonIndexRouteObject,
  type PatchRoutesOnNavigationFunction,
  type RouteObject,
} from "react-router";
import { RootError } from "./RootError";
import { ForgotPasswordScreen } from "../foundation/session/ForgotPasswordScreen";
import { signInLoader, startLoader } from "../foundation/session/loaders";
import { SignInScreen } from "../foundation/session/SignInScreen";
import { RouteError } from "../foundation/ui/RouteError";
import { EmptyState, PageLoading } from "../foundation/ui/states";

/** Seen only if the start route's loader ever returned instead of redirecting. */
function StartScreen() {
  return (
    <main className="flex min-h-screen items-center justify-center p-6">
      <EmptyState title="Nothing to open" detail="Ombrel is sending you to the right screen." />
    </main>
  );
}

/** A top-level screen's error view, centred in the window. */
function ScreenError({ label }: { label: string }) {
  return (
    <main className="flex min-h-screen items-center justify-center p-6">
      <RouteError label={label} />
    </main>
  );
}

/** The root: the document's one layout, with the last-resort error screen. */
export const rootRoute: NonIndexRouteObject = {
  id: "root",
  element: <Outlet />,
  errorElement: <RootError />,
  hydrateFallbackElement: <PageLoading label="Ombrel" />,
  children: [
    {
      path: "/",
      loader: startLoader,
      element: <StartScreen />,
      errorElement: <ScreenError label="Ombrel" />,
    },
    {
      path: "/login",
      loader: signInLoader,
      element: <SignInScreen />,
      errorElement: <ScreenError label="sign in" />,
    },
    {
      path: "/forgot-password",
      element: <ForgotPasswordScreen />,
    },
    // "/dashboard" and everything in it: the signed-in workspace, added by `findLaterRoutes`.
  ],
};

/** The route tree of the UI as it starts; the workspace joins it when a path needs it. */
export const routes: RouteObject[] = [rootRoute];

/** The path of the signed-in workspace; every screen after sign-in lives under it. */
export const WORKSPACE_PATH = "/dashboard";

/** The faces only the workspace uses (the handwritten captions): in before it is drawn. */
const WORKSPACE_FACES = ['500 1em "Caveat"', '700 1em "Caveat"'];

function loadWorkspaceFaces(): Promise<unknown> {
  if (typeof document === "undefined" || !("fonts" in document)) return Promise.resolve();
  const limit = new Promise((resolve) => setTimeout(resolve, 1500));
  return Promise.race([
    Promise.allSettled(WORKSPACE_FACES.map((face) => document.fonts.load(face))),
    limit,
  ]);
}

let workspaceModule: Promise<typeof import("./workspace/routes")> | null = null;

/**
 * Loads the workspace's code and faces, once. The first screen (sign-in) needs neither, so they
 * stay out of the start; the router asks for them when a path under "/dashboard" comes up, and
 * the sign-in screen's first keystroke or click fetches them ahead of time.
 */
export function preloadWorkspace(): Promise<typeof import("./workspace/routes")> {
  if (!workspaceModule) {
    const loading = Promise.all([import("./workspace/routes"), loadWorkspaceFaces()]).then(
      ([module]) => module,
    );
    // A failed load (the chunk could not be read) is tried again by the next navigation.
    loading.catch(() => {
      workspaceModule = null;
    });
    workspaceModule = loading;
  }
  return workspaceModule;
}

function isWorkspacePath(path: string): boolean {
  return path === WORKSPACE_PATH || path.startsWith(`${WORKSPACE_PATH}/`);
}

/**
 * Adds the routes that are not in the first bundle when a navigation needs them: the workspace
 * with all its screens under "/dashboard". Any other path the tree does not know stays unknown
 * (the root's "This page isn't available").
 */
export const findLaterRoutes: PatchRoutesOnNavigationFunction = async ({ path, patch }) => {
  if (!isWorkspacePath(path)) return;
  const { workspaceRoute } = await preloadWorkspace();
  patch("root", [workspaceRoute]);
};

/** The options every router of the UI is created with. */
export const routerOptions = { patchRoutesOnNavigation: findLaterRoutes };
