// The case's audit log card: the service's entries and the pending ones of this window.
import { useEffect } from "react";
import { paneLoader } from "../../foundation/data/loaders";
import { directedNavigate } from "../../foundation/navigation/navigate";
import { clearLocalActivity } from "../../foundation/stores/sessionStore";
import { EmptyState, ErrorState, Skeleton } from "../../foundation/ui/states";
import { formatDate } from "../../foundation/vocabulary/format";
import { CaseRequestError } from "../records/errors";
import { auditSentence } from "./auditEntry";
import { loadCaseAudit } from "./contactMethod";

export interface AuditLogSectionProps {
  organizationId: string;
  caseId: string;
  /** Raised by the page after a status or contact method change. */
  refreshKey: number;
}

const isUnauthorized = (error: unknown) =>
  error instanceof CaseRequestError && error.reason === "unauthorized";

export function AuditLogSection({ organizationId, caseId, refreshKey }: AuditLogSectionProps) {
  const { state, retry } = paneLoader(
    () => loadCaseAudit(organizationId, caseId),
    [organizationId, caseId, refreshKey],
  );
  const unauthorized = state.status === "error" && isUnauthorized(state.error);

  useEffect(() => {
    if (!unauthorized) return;
    clearLocalActivity();
    void directedNavigate("/login", { replace: true });
  }, [unauthorized]);

  let body;
  if (state.status === "loading" || unauthorized) {
    body = (
      <div role="status" aria-busy="true">
        <span className="sr-only">Loading audit log</span>
        <Skeleton className="h-10 w-full" />
      </div>
    );
  } else if (state.status === "error") {
    body = <ErrorState title="Couldn't load the audit log" onRetry={retry} />;
  } else if (state.data.length === 0) {
    body = (
      <EmptyState
        compact
        title="No audit entries"
        detail="Changes to the status and contact method show up here."
      />
    );
  } else {
    body = (
      <ul className="flex flex-col rows-divided">
        {state.data.map((entry) => (
          <li
            key={entry.id}
            data-audit-entry={entry.pending ? "pending" : "confirmed"}
            className="flex items-center gap-3 py-2 text-sm"
          >
            <span className="min-w-0 flex-1 text-ink">{auditSentence(entry)}</span>
            {entry.pending ? (
              <span className="shrink-0 rounded-full bg-amber-50 px-2 py-0.5 text-xs font-medium text-amber-800 ring-1 ring-amber-200">
                Pending
              </span>
            ) : null}
            <time dateTime={entry.at} className="shrink-0 text-xs text-secondary-text">
              {formatDate(entry.at)}
            </time>
          </li>
        ))}
      </ul>
    );
  }

  return (
    <section
      aria-labelledby="case-audit-heading"
      className="rounded-card border border-line bg-white p-4 shadow-sm"
    >
      <h2 id="case-audit-heading" className="mb-2 text-lg text-ink">
        Audit log
      </h2>
      {body}
    </section>
  );
}
