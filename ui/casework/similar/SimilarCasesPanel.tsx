import { Sparkles } from "lucide-react";
import { paneLoader } from "../../foundation/data/loaders";
import { cx } from "../../foundation/ui/cx";
import { EmptyState, ErrorState, Skeleton } from "../../foundation/ui/states";
import { formatDate } from "../../foundation/vocabulary/format";
import type { SuggestionsResult } from "../records/similar";
import { StatusChip } from "../shared/StatusChip";
import { similarityPercent } from "./findSimilarCases";

export interface SimilarCasesPanelProps {
  /** The case whose similar cases are shown; a change reloads. */
  caseId: string;
  load: () => Promise<SuggestionsResult>;
  onOpen: (caseId: string) => void;
  variant?: "detail" | "inbox";
}

/**
 * Past cases that resemble this one, with the service's advice. Only the newest load's
 * answer is shown: a case change or a retry drops whatever an earlier load brings back.
 */
export function SimilarCasesPanel({
  caseId,
  load,
  onOpen,
  variant = "detail",
}: SimilarCasesPanelProps) {
  const { state, retry } = paneLoader(load, [caseId]);
  const inbox = variant === "inbox";
  return (
    <section
      aria-label={inbox ? "Similar cases & assistant" : "Similar cases"}
      data-variant={variant}
      className={cx(
        "flex flex-col gap-2 rounded-card border border-dashed",
        inbox ? "border-amber-300 bg-amber-50/60 p-3" : "border-line bg-white p-4",
      )}
    >
      <h3 className="flex items-center gap-1.5 font-sans text-sm font-semibold text-ink">
        <Sparkles aria-hidden className="size-4 text-amber-600" />
        {inbox ? "Similar cases & assistant" : "Similar cases"}
      </h3>
      {state.status === "loading" ? (
        <div role="status" aria-live="polite">
          <span className="sr-only">Loading suggestions</span>
          <Skeleton className="h-14 w-full" />
        </div>
      ) : state.status === "error" ? (
        <ErrorState title="Couldn't load suggestions" onRetry={retry} className="py-4" />
      ) : (
        <>
          {state.data.suggestion ? (
            <p className="rounded-lg border border-amber-200 bg-amber-100/70 px-3 py-2 text-sm text-amber-900">
              {state.data.suggestion}
            </p>
          ) : null}
          {state.data.similarCases.length === 0 ? (
            <EmptyState
              compact
              title="No similar cases yet"
              detail="Matches will show up as more cases close."
            />
          ) : (
            <ul className="flex flex-col gap-1.5">
              {state.data.similarCases.map((similar) => (
                <li key={similar.caseId}>
                  <button
                    type="button"
                    onClick={() => onOpen(similar.caseId)}
                    className="flex w-full flex-col gap-1 rounded-lg border border-line bg-white px-3 py-2 text-left transition-colors hover:bg-accent focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40"
                  >
                    <span className="flex items-start justify-between gap-2">
                      <span className="min-w-0 text-sm font-medium text-ink">{similar.title}</span>
                      <StatusChip status={similar.status} />
                    </span>
                    <span className="text-xs text-secondary-text">
                      {[
                        `${similarityPercent(similar.similarity)}% match`,
                        similar.resolvedAt ? `Resolved ${formatDate(similar.resolvedAt)}` : null,
                        similar.externalContactName,
                      ]
                        .filter(Boolean)
                        .join(" · ")}
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </section>
  );
}
