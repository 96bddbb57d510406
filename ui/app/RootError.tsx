import { isRouteErrorResponse, useRouteError } from "react-router";
import { usePageTitle } from "../foundation/ui/pageTitle";
import { ErrorState, NotFoundState } from "../foundation/ui/states";

export const PAGE_MISSING_TITLE = "This page isn't available";
export const PAGE_MISSING_DETAIL = "The requested page could not be found.";

/** A path without a screen: said plainly, with the way back to the workspace. */
export function PageNotFound() {
  usePageTitle("Page not found — Ombrel");
  return <NotFoundState title={PAGE_MISSING_TITLE} detail={PAGE_MISSING_DETAIL} />;
}

/** The same inside the workspace frame, so the sidebar stays. */
export function WorkspacePageNotFound() {
  return (
    <div className="flex min-h-[420px] flex-1 items-center justify-center p-6">
      <PageNotFound />
    </div>
  );
}

/** The last-resort error screen, for routes without an error view of their own. */
export function RootError() {
  const error = useRouteError();
  const missing = isRouteErrorResponse(error) && error.status === 404;
  return (
    <main className="flex min-h-screen items-center justify-center p-6">
      {missing ? <PageNotFound /> : <RootFailure />}
    </main>
  );
}

function RootFailure() {
  usePageTitle("Ombrel");
  return (
    <ErrorState
      title="Couldn't load Ombrel"
      detail="Check the connection and try again."
      onRetry={() => window.location.reload()}
    />
  );
}
