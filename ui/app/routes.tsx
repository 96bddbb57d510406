import { Outlet, type NonIndexRouteObject, type RouteObject } from "react-router";
import { RootError } from "./RootError";
import { ForgotPasswordScreen } from "../foundation/session/ForgotPasswordScreen";
import { signInLoader, startLoader } from "../foundation/session/loaders";
import { SignInScreen } from "../foundation/session/SignInScreen";
import { RouteError } from "../foundation/ui/RouteError";
import { EmptyState, PageLoading } from "../foundation/ui/states";
import { workspaceRoute } from "./workspace/routes";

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
    workspaceRoute,
  ],
};

/** The route tree of the UI. */
export const routes: RouteObject[] = [rootRoute];
