import { isRouteErrorResponse, useRouteError } from "react-router";
import { usePageTitle } from "../foundation/ui/pageTitle";
import { ErrorState } from "../foundation/ui/states";

/** The last-resort error screen, for routes without an error view of their own. */
export function RootError() {
  usePageTitle("Ombrel");
  const error = useRouteError();
  const missing = isRouteErrorResponse(error) && error.status === 404;
  return (
    <main className="flex min-h-screen items-center justify-center p-6">
      <ErrorState
        title={missing ? "This page isn't available" : "Couldn't load Ombrel"}
        detail={
          missing ? "The requested page could not be found." : "Check the connection and try again."
        }
        onRetry={() => window.location.reload()}
      />
    </main>
  );
}
