import { useRevalidator, useRouteError } from "react-router";
import { isNotFound } from "../data/request";
import { ErrorState, PageLoading } from "./states";

export interface RouteErrorProps {
  /** What the route shows, as it reads in "Couldn't load …" ("the office", "sign in"). */
  label: string;
  /** The failure; the route's own error when not given. */
  error?: unknown;
}

/** What a route shows in its place when its loader failed. "Try again" re-runs the loaders in place. */
export function RouteError({ label, error }: RouteErrorProps) {
  const routeError = useRouteError();
  const revalidator = useRevalidator();
  const failure = error === undefined ? routeError : error;

  if (revalidator.state === "loading") return <PageLoading label={label} />;

  const missing = isNotFound(failure);
  return (
    <div className="flex min-h-[420px] w-full items-center justify-center">
      <ErrorState
        title={missing ? `${label} isn't available` : `Couldn't load ${label}`}
        detail={
          missing
            ? "It may have been removed, or the link is out of date."
            : "Check the connection and try again."
        }
        onRetry={() => void revalidator.revalidate()}
      />
    </div>
  );
}
