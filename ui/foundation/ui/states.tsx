// Shared loading, empty and error states.
import type { ReactNode } from "react";
import { Link } from "react-router";
import { ArrowLeft, RotateCcw, WifiOff } from "lucide-react";
import { onlineStatus } from "../data/online";
import { clearApiCache } from "../transport/api";
import { primaryButton, secondaryButton } from "./controls";
import { cx } from "./cx";

export interface ErrorStateProps {
  title?: string;
  detail?: string;
  onRetry?: () => void;
  className?: string;
}

/**
 * A failed load with a "Try again" button; reads "You're offline" while the browser is offline.
 * "Try again" asks the host to empty its response cache before the retry's own requests: an
 * answer the screen could not use (a proxy's page sent as 200, a cut body) is otherwise served
 * again from the cache for 30 s.
 */
export function ErrorState({
  title = "Couldn't load this",
  detail = "Check the connection and try again.",
  onRetry,
  className,
}: ErrorStateProps) {
  const online = onlineStatus();
  return (
    <div
      role={online ? "alert" : "status"}
      aria-live="polite"
      data-state={online ? "error" : "offline"}
      className={cx(
        "flex flex-col items-center justify-center gap-2 px-6 py-8 text-center",
        className,
      )}
    >
      {online ? null : <WifiOff aria-hidden className="mb-1 size-5 text-secondary-text" />}
      <p className={cx("font-semibold", online ? "text-destructive" : "text-ink")}>
        {online ? title : "You're offline"}
      </p>
      <p className="max-w-[280px] text-sm text-secondary-text">
        {online ? detail : "Reconnect, then try again."}
      </p>
      <button
        type="button"
        className={cx(secondaryButton, "mt-2")}
        onClick={() => {
          void clearApiCache();
          onRetry?.();
        }}
      >
        <RotateCcw aria-hidden className="size-3.5" />
        Try again
      </button>
    </div>
  );
}

/** Where a not-found state leads back to: the workspace, or the sign-in screen when signed out. */
export const NOT_FOUND_WAY_BACK = "/dashboard";

export interface NotFoundStateProps {
  title: string;
  detail: string;
  /** Offered beside the way back when loading again may help (a record that may come back). */
  onRetry?: () => void;
  className?: string;
}

/**
 * Something that is not there: no failure, so the title is in ink rather than brick red, and
 * a link leads back to the workspace. It reads "You're offline" while offline like ErrorState.
 */
export function NotFoundState({ title, detail, onRetry, className }: NotFoundStateProps) {
  const online = onlineStatus();
  return (
    <div
      role="status"
      aria-live="polite"
      data-state={online ? "missing" : "offline"}
      className={cx(
        "flex flex-col items-center justify-center gap-2 px-6 py-8 text-center",
        className,
      )}
    >
      {online ? null : <WifiOff aria-hidden className="mb-1 size-5 text-secondary-text" />}
      <p className="font-serif text-xl text-ink">{online ? title : "You're offline"}</p>
      <p className="max-w-[280px] text-sm text-secondary-text">
        {online ? detail : "Reconnect, then try again."}
      </p>
      <div className="mt-2 flex flex-wrap items-center justify-center gap-2">
        <Link to={NOT_FOUND_WAY_BACK} viewTransition className={primaryButton}>
          <ArrowLeft aria-hidden className="size-3.5" />
          Back to the workspace
        </Link>
        {onRetry ? (
          <button type="button" className={secondaryButton} onClick={onRetry}>
            <RotateCcw aria-hidden className="size-3.5" />
            Try again
          </button>
        ) : null}
      </div>
    </div>
  );
}

/** The empty-state drawing: a tilted sheet with tape, lines drawn on, and a wiggling pencil. */
export function EmptyIllustration() {
  return (
    <svg
      aria-hidden
      viewBox="0 0 140 110"
      className="mb-3 h-[104px] w-[132px] overflow-visible"
      fill="none"
    >
      <g className="origin-[60px_56px] rotate-6">
        <rect
          x="30"
          y="14"
          width="62"
          height="80"
          rx="6"
          fill="#fff"
          stroke="#E9E1D4"
          strokeWidth="1.5"
        />
        <rect
          x="30"
          y="14"
          width="62"
          height="80"
          rx="6"
          fill="#1C1917"
          opacity="0.03"
          transform="translate(2 3)"
        />
        <rect
          x="48"
          y="7"
          width="26"
          height="11"
          rx="2"
          fill="#F9A8D4"
          opacity="0.75"
          transform="rotate(-6 61 12)"
        />
        <path
          d="M41 38h38"
          stroke="#DCCBF5"
          strokeWidth="3"
          strokeLinecap="round"
          pathLength={1}
          className="draw-on [animation-delay:120ms]"
        />
        <path
          d="M41 50h30"
          stroke="#DCCBF5"
          strokeWidth="3"
          strokeLinecap="round"
          pathLength={1}
          className="draw-on [animation-delay:280ms]"
        />
        <path
          d="M41 68c5-7 9-7 12 0s8 7 12 0 8-7 12 0"
          stroke="#7B3FC4"
          strokeWidth="2.5"
          strokeLinecap="round"
          strokeLinejoin="round"
          pathLength={1}
          className="draw-on [animation-delay:440ms]"
        />
      </g>
      <g className="animate-wiggle origin-[112px_90px]">
        <g transform="rotate(28 112 60)">
          <rect
            x="106"
            y="30"
            width="12"
            height="48"
            rx="2"
            fill="#FACC15"
            stroke="#CA8A04"
            strokeWidth="1.2"
          />
          <rect
            x="106"
            y="26"
            width="12"
            height="7"
            rx="2"
            fill="#F9A8D4"
            stroke="#DB2777"
            strokeWidth="1"
          />
          <path
            d="M106 78l6 12 6-12z"
            fill="#F5E6C8"
            stroke="#CA8A04"
            strokeWidth="1.2"
            strokeLinejoin="round"
          />
          <path d="M110.2 86.4l1.8 3.6 1.8-3.6z" fill="#1C1917" />
        </g>
      </g>
    </svg>
  );
}

export interface EmptyStateProps {
  title: ReactNode;
  detail?: ReactNode;
  action?: ReactNode;
  className?: string;
  compact?: boolean;
}

/**
 * Nothing to show yet: a drawing (unless compact), a title, a detail and an optional action. A
 * screen's empty state pops in; a compact one sits in a pane whose content changes often (the
 * peek, at each J or K or drop) and appears at once: without a GPU each frame of the pop-in is
 * painted on the page's thread, 25 frames of 10-15 ms that held up the next case's answer.
 */
export function EmptyState({ title, detail, action, className, compact = false }: EmptyStateProps) {
  return (
    <div
      data-state="empty"
      className={cx(
        "flex flex-col items-center justify-center px-6 text-center",
        compact ? "gap-1 py-6" : "animate-pop-in-fast gap-2 py-10",
        className,
      )}
    >
      {compact ? null : <EmptyIllustration />}
      <p className={compact ? "text-sm font-medium text-ink" : "font-serif text-xl text-ink"}>
        {title}
      </p>
      {detail ? <p className="max-w-[280px] text-sm text-secondary-text">{detail}</p> : null}
      {action ? <div className="mt-2">{action}</div> : null}
    </div>
  );
}

/**
 * A placeholder block that starts pulsing once a load has taken half a second; the class gives
 * its size. Without a GPU every pulsing frame is painted on the page's own thread, which a short
 * load needs for its answer and its first render.
 */
export function Skeleton({ className }: { className?: string }) {
  return (
    <div
      aria-hidden
      className={cx("animate-pulse rounded-card bg-sand/70 [animation-delay:500ms]", className)}
    />
  );
}

/** Placeholder rows of a list that is loading. */
export function ListLoading({ label, rows = 6 }: { label: string; rows?: number }) {
  return (
    <div role="status" aria-busy="true" aria-live="polite" className="flex flex-col gap-3">
      <span className="sr-only">Loading {label}</span>
      {Array.from({ length: Math.max(0, rows) }, (_, index) => (
        <Skeleton key={index} className="h-16 w-full" />
      ))}
    </div>
  );
}

/** Placeholder of a whole page that is loading. */
export function PageLoading({ label }: { label: string }) {
  return (
    <div
      role="status"
      aria-busy="true"
      aria-live="polite"
      className="flex min-h-[420px] w-full flex-col gap-4 p-6"
    >
      <span className="sr-only">Loading {label}</span>
      <Skeleton className="h-8 w-48" />
      <Skeleton className="h-24 w-full" />
      <Skeleton className="h-24 w-full" />
      <Skeleton className="h-24 w-full" />
    </div>
  );
}
