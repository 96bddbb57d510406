import { useId, type ReactNode } from "react";
import type { LoaderState } from "../../foundation/data/loaders";
import { EmptyState, ErrorState, Skeleton } from "../../foundation/ui/states";

export interface PanelProps<T> {
  /** Marks the panel for tests and tools: channels, keywords, age, issues, staffers. */
  id: string;
  title: string;
  state: LoaderState<T>;
  isEmpty: (data: T) => boolean;
  empty: { title: string; detail: string };
  onRetry: () => void;
  /** Beside the title; given the report when one is in. */
  extras?: (data: T | null) => ReactNode;
  /** Under the header while set (the keyword panel's notice). */
  notice?: ReactNode;
  children: (data: T) => ReactNode;
  className?: string;
}

/** One card of the dashboard with its own loading, error, empty and ready states. */
export function Panel<T>({
  id,
  title,
  state,
  isEmpty,
  empty,
  onRetry,
  extras,
  notice,
  children,
  className,
}: PanelProps<T>) {
  const headingId = useId();
  const ready = state.status === "ready" ? state.data : null;
  const shown =
    state.status === "loading"
      ? "loading"
      : state.status === "error"
        ? "error"
        : isEmpty(state.data)
          ? "empty"
          : "ready";
  return (
    <section
      aria-labelledby={headingId}
      data-panel={id}
      data-panel-state={shown}
      className={`flex min-w-0 flex-col rounded-card border border-line bg-white p-5 shadow-sm ${className ?? ""}`}
    >
      <header className="flex min-h-9 flex-wrap items-center justify-between gap-2">
        <h2 id={headingId} className="font-sans text-base font-semibold text-ink">
          {title}
        </h2>
        {extras ? <div className="flex items-center gap-2">{extras(ready)}</div> : null}
      </header>
      {notice}
      <div className="mt-3 flex min-h-0 flex-1 flex-col">
        {state.status === "loading" ? (
          <div role="status" aria-busy="true" aria-live="polite" className="flex flex-col gap-3">
            <span className="sr-only">Loading {title}</span>
            <Skeleton className="h-40 w-full" />
            <Skeleton className="h-6 w-2/3" />
          </div>
        ) : state.status === "error" ? (
          <ErrorState title={`Couldn't load ${title.toLowerCase()}`} onRetry={onRetry} />
        ) : shown === "empty" ? (
          <EmptyState compact title={empty.title} detail={empty.detail} />
        ) : (
          children(state.data)
        )}
      </div>
    </section>
  );
}
