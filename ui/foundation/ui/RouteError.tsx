import { useRevalidator, useRouteError } from "react-router";
import { isNotFound } from "../data/request";
import { ErrorState, NotFoundState, PageLoading } from "./states";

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

  const retry = () => void revalidator.revalidate();
  return (
    <div className="flex min-h-[420px] w-full items-center justify-center">
      {isNotFound(failure) ? (
        <NotFoundState
          title={`${label} isn't available`}
          detail="It may have been removed, or the link is out of date."
          onRetry={retry}
        />
      ) : (
        <ErrorState
          title={`Couldn't load ${label}`}
          detail="Check the connection and try again."
          onRetry={retry}
        />
      )}
    </div>
  );
}
