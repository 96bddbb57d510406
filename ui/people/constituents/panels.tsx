// The six tab panels of the constituent page.
import { useMemo, type ReactNode } from "react";
import { CalendarDays, FileText } from "lucide-react";
import {
  ActivityTimeline,
  contactMethodLabel,
  methodIcons,
  type TimelineEntry,
} from "../../casework/index";
import { secondaryButton } from "../../foundation/ui/controls";
import { cx } from "../../foundation/ui/cx";
import { Kbd } from "../../foundation/ui/Kbd";
import { EmptyState, ErrorState, Skeleton } from "../../foundation/ui/states";
import { formatDate } from "../../foundation/vocabulary/format";
import { statusLabel } from "../../foundation/vocabulary/status";
import type { ProfileData } from "./ConstituentPage";
import { initials } from "./directory";
import {
  appointmentsInOrder,
  appointmentTime,
  auditActionLabels,
  auditFieldLabel,
  auditInOrder,
  auditTime,
  auditValueParts,
  documentsInOrder,
  pillFamily,
  timelineEntries,
} from "./profileText";
import { sortActivity, type ConstituentAppointment } from "./records";

export function TabPanel({ data }: { data: ProfileData }) {
  switch (data.tab) {
    case "overview":
      return <OverviewPanel data={data} />;
    case "cases":
      return <CasesPanel data={data} />;
    case "activity":
      return <ActivityPanel data={data} />;
    case "documents":
      return <DocumentsPanel data={data} />;
    case "appointments":
      return <AppointmentsPanel data={data} />;
    case "audit":
      return <AuditPanel data={data} />;
  }
}

/** Skeleton blocks announced as "Loading <what>". */
export function LoadingBlocks({
  what,
  blocks = 3,
  className = "h-20",
}: {
  what: string;
  blocks?: number;
  className?: string;
}) {
  return (
    <div role="status" aria-busy="true" aria-live="polite" className="flex flex-col gap-3">
      <span className="sr-only">Loading {what}</span>
      {Array.from({ length: blocks }, (_, index) => (
        <Skeleton key={index} className={cx("w-full", className)} />
      ))}
    </div>
  );
}

function Section({
  title,
  action,
  children,
  className,
}: {
  title: ReactNode;
  action?: ReactNode;
  children: ReactNode;
  className?: string;
}) {
  return (
    <section className={cx("rounded-card border border-line bg-white p-4 shadow-sm", className)}>
      <div className="mb-3 flex items-center justify-between gap-3">
        <h2 className="font-serif text-lg text-ink">{title}</h2>
        {action}
      </div>
      {children}
    </section>
  );
}

// --- Overview --------------------------------------------------------------------------------

function OverviewPanel({ data }: { data: ProfileData }) {
  const { record, activity } = data;
  const hasCases = record.cases.length > 0;
  const recent = useMemo(
    () =>
      activity.state.status === "ready"
        ? timelineEntries(sortActivity(activity.state.data).slice(-4))
        : [],
    [activity.state],
  );

  if (activity.state.status === "loading") return <LoadingBlocks what="overview" />;
  if (activity.state.status === "error" && !hasCases) {
    return <ErrorState title="Couldn't load this record" onRetry={activity.retry} />;
  }
  if (activity.state.status === "ready" && activity.state.data.length === 0 && !hasCases) {
    return (
      <EmptyState
        title="Nothing on file yet"
        detail="Cases, emails, calls, and notes for this constituent will show up here."
      />
    );
  }
  return (
    <div className="flex flex-col gap-4">
      {hasCases ? (
        <div className="grid grid-cols-3 gap-3" data-overview-tiles>
          <Tile label="Open" value={record.openCaseCount} tone="bg-[#FFF3D1]" />
          <Tile label="Closed" value={record.closedCaseCount} tone="bg-[#E6F3E7]" />
          <Tile label="Total" value={record.cases.length} tone="bg-[#F3ECFC]" />
        </div>
      ) : null}
      {activity.state.status === "error" ? (
        <ErrorState title="Couldn't load activity" onRetry={activity.retry} />
      ) : recent.length === 0 ? (
        <EmptyState
          title="No activity yet"
          detail="Emails, calls, notes, and case updates will show up here."
        />
      ) : (
        <Section
          title="Recent activity"
          action={
            <button
              type="button"
              className={cx(secondaryButton, "h-8 px-3 text-xs")}
              onClick={() => data.openTab("activity")}
            >
              View activity
            </button>
          }
        >
          <ActivityTimeline entries={recent} showFilters={false} />
        </Section>
      )}
    </div>
  );
}

function Tile({ label, value, tone }: { label: string; value: number; tone: string }) {
  return (
    <div className={cx("rounded-card border border-line p-4", tone)}>
      <p className="text-xs font-medium text-secondary-text">{label}</p>
      <p className="font-serif text-3xl text-ink">{Math.floor(value)}</p>
    </div>
  );
}

// --- Cases -----------------------------------------------------------------------------------

// Written out in full so the style sheet generator sees every class.
const pillLooks = {
  stone: { pill: "bg-stone-100 text-stone-700", dot: "bg-stone-500" },
  violet: { pill: "bg-violet-50 text-violet-800", dot: "bg-violet-500" },
  amber: { pill: "bg-amber-50 text-amber-800", dot: "bg-amber-500" },
  orange: { pill: "bg-orange-50 text-orange-800", dot: "bg-orange-500" },
  blue: { pill: "bg-blue-50 text-blue-800", dot: "bg-blue-500" },
  teal: { pill: "bg-teal-50 text-teal-800", dot: "bg-teal-500" },
  red: { pill: "bg-red-50 text-red-800", dot: "bg-red-500" },
  green: { pill: "bg-green-50 text-green-800", dot: "bg-green-600" },
} as const;

export function StatusPill({ status }: { status: string }) {
  const look = pillLooks[pillFamily(status)];
  return (
    <span
      className={cx(
        "inline-flex items-center gap-1.5 rounded-full px-2 py-0.5 text-xs font-medium whitespace-nowrap",
        look.pill,
      )}
    >
      <span aria-hidden className={cx("size-1.5 rounded-full", look.dot)} />
      {statusLabel(status)}
    </span>
  );
}

function CasesPanel({ data }: { data: ProfileData }) {
  const { record, activity, selectedCaseId } = data;
  const selected = record.cases.find((c) => c.id === selectedCaseId) ?? null;
  const caseEntries = useMemo<TimelineEntry[]>(
    () =>
      activity.state.status === "ready" && selected
        ? timelineEntries(activity.state.data.filter((item) => item.caseId === selected.id))
        : [],
    [activity.state, selected],
  );

  if (record.cases.length === 0) {
    return (
      <EmptyState title="No cases" detail="Cases opened for this constituent will show up here." />
    );
  }
  return (
    <div className="flex flex-col gap-4">
      <Section
        title="Cases"
        action={<p className="text-xs text-secondary-text">↑↓ to move · ↵ to open</p>}
      >
        <div className="overflow-x-auto">
          <table
            tabIndex={0}
            aria-label="Cases"
            aria-describedby="constituent-cases-keys"
            className="w-full min-w-[36rem] text-left text-sm focus-visible:outline-offset-2"
            data-constituent-cases
          >
            <thead className="text-xs text-secondary-text">
              <tr className="border-b border-line">
                <th scope="col" className="py-2 pr-3 font-medium">
                  Case
                </th>
                <th scope="col" className="py-2 pr-3 font-medium">
                  Title
                </th>
                <th scope="col" className="py-2 pr-3 font-medium">
                  Contact method
                </th>
                <th scope="col" className="py-2 pr-3 font-medium">
                  Status
                </th>
                <th scope="col" className="py-2 pr-3 font-medium">
                  Assignee
                </th>
                <th scope="col" className="py-2 font-medium">
                  Opened
                </th>
              </tr>
            </thead>
            <tbody>
              {record.cases.map((c) => {
                const isSelected = c.id === selectedCaseId;
                const Icon = c.contactMethod ? methodIcons[c.contactMethod] : null;
                return (
                  <tr
                    key={c.id}
                    data-case-id={c.id}
                    data-selected={isSelected ? "true" : undefined}
                    aria-current={isSelected ? "true" : undefined}
                    onClick={() => data.selectCase(c.id)}
                    className={cx(
                      "cursor-pointer border-b border-line/70 last:border-b-0",
                      isSelected ? "bg-accent" : "hover:bg-muted/60",
                    )}
                  >
                    <td className="py-2 pr-3 font-mono text-xs whitespace-nowrap">{c.reference}</td>
                    <td className="py-2 pr-3 font-medium text-ink">{c.title}</td>
                    <td className="py-2 pr-3 whitespace-nowrap text-secondary-text">
                      {Icon ? (
                        <span className="inline-flex items-center gap-1.5">
                          <Icon aria-hidden className="size-3.5" />
                          {contactMethodLabel(c.contactMethod)}
                        </span>
                      ) : (
                        "—"
                      )}
                    </td>
                    <td className="py-2 pr-3">
                      <StatusPill status={c.status} />
                    </td>
                    <td className="py-2 pr-3 text-secondary-text">
                      {c.assignedToName ?? "Unassigned"}
                    </td>
                    <td className="py-2 whitespace-nowrap text-secondary-text">
                      {formatDate(c.openedAt)}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          <p id="constituent-cases-keys" className="sr-only">
            Arrow keys move the selection; Enter opens the selected case.
          </p>
        </div>
      </Section>
      <Section
        title={selected ? `${selected.reference} · Timeline` : "Timeline"}
        action={
          selected ? (
            <button
              type="button"
              className={cx(secondaryButton, "h-8 px-3 text-xs")}
              onClick={() => data.openCase(selected.id)}
            >
              Open case
              <Kbd>↵</Kbd>
            </button>
          ) : null
        }
      >
        {!selected ? null : activity.state.status === "loading" ? (
          <LoadingBlocks what="case timeline" />
        ) : activity.state.status === "error" ? (
          <ErrorState title="Couldn't load this timeline" onRetry={activity.retry} />
        ) : caseEntries.length === 0 ? (
          <EmptyState
            title="No activity on this case"
            detail="Emails, calls, notes, and updates will show up here."
          />
        ) : (
          <ActivityTimeline entries={caseEntries} showFilters={false} />
        )}
      </Section>
    </div>
  );
}

// --- Activity --------------------------------------------------------------------------------

function ActivityPanel({ data }: { data: ProfileData }) {
  const { activity } = data;
  const entries = useMemo(
    () => (activity.state.status === "ready" ? timelineEntries(activity.state.data) : []),
    [activity.state],
  );
  if (activity.state.status === "loading") return <LoadingBlocks what="activity" />;
  if (activity.state.status === "error") {
    return <ErrorState title="Couldn't load activity" onRetry={activity.retry} />;
  }
  return (
    <Section title="Activity">
      <ActivityTimeline
        entries={entries}
        emptyDetail="Cases, calls, emails, notes, and status changes across every file are merged here in date order."
      />
    </Section>
  );
}

// --- Documents -------------------------------------------------------------------------------

function DocumentsPanel({ data }: { data: ProfileData }) {
  const { documents } = data;
  if (documents.state.status === "loading") return <LoadingBlocks what="documents" />;
  if (documents.state.status === "error") {
    return <ErrorState title="Couldn't load documents" onRetry={documents.retry} />;
  }
  if (documents.state.data.length === 0) {
    return (
      <EmptyState
        title="No documents"
        detail="Files attached to this constituent's cases will show up here."
      />
    );
  }
  return (
    <Section title="Documents">
      <ul className="flex flex-col rows-divided" aria-label="Documents">
        {documentsInOrder(documents.state.data).map((document) => (
          <li
            key={document.id}
            className="flex items-center gap-3 py-2.5"
            data-document-id={document.id}
          >
            <FileText aria-hidden className="size-4 shrink-0 text-secondary-text" />
            <span className="min-w-0 flex-1 truncate text-sm font-medium text-ink">
              {document.filename}
            </span>
            {document.caseReference ? (
              <span className="font-mono text-xs text-secondary-text">
                {document.caseReference}
              </span>
            ) : null}
            <span className="text-xs whitespace-nowrap text-secondary-text">
              {formatDate(document.createdAt)}
            </span>
          </li>
        ))}
      </ul>
    </Section>
  );
}

// --- Appointments ----------------------------------------------------------------------------

export function AppointmentLine({ appointment }: { appointment: ConstituentAppointment }) {
  return (
    <>
      <p className="text-sm font-medium text-ink">
        {appointmentTime(appointment.at)}
        {appointment.withName ? ` · with ${appointment.withName}` : ""}
      </p>
      {appointment.summary ? (
        <p className="text-sm text-secondary-text">{appointment.summary}</p>
      ) : null}
    </>
  );
}

function AppointmentsPanel({ data }: { data: ProfileData }) {
  const { appointments } = data;
  if (appointments.state.status === "loading") return <LoadingBlocks what="appointments" />;
  if (appointments.state.status === "error") {
    return <ErrorState title="Couldn't load appointments" onRetry={appointments.retry} />;
  }
  if (appointments.state.data.length === 0) {
    return (
      <EmptyState
        title="No appointments"
        detail="Visits booked with this constituent will show up here."
      />
    );
  }
  return (
    <Section title="Appointments">
      <ul className="flex flex-col rows-divided" aria-label="Appointments">
        {appointmentsInOrder(appointments.state.data).map((appointment) => (
          <li key={appointment.id} className="flex items-start gap-3 py-2.5">
            <CalendarDays aria-hidden className="mt-0.5 size-4 shrink-0 text-secondary-text" />
            <div className="min-w-0">
              <AppointmentLine appointment={appointment} />
            </div>
          </li>
        ))}
      </ul>
    </Section>
  );
}

// --- Audit log -------------------------------------------------------------------------------

function AuditValue({ field, value }: { field: string; value: string | null }) {
  const parts = auditValueParts(field, value);
  return (
    <>
      {parts.map((part, index) => (
        <span key={index}>
          {index > 0 ? <wbr /> : null}
          {part}
        </span>
      ))}
    </>
  );
}

function AuditPanel({ data }: { data: ProfileData }) {
  const { audit } = data;
  if (audit.state.status === "loading") return <LoadingBlocks what="audit log" />;
  if (audit.state.status === "error") {
    return <ErrorState title="Couldn't load the audit log" onRetry={audit.retry} />;
  }
  if (audit.state.data.length === 0) {
    return (
      <EmptyState
        title="No audit entries"
        detail="Changes on this constituent's record will show up here."
      />
    );
  }
  return (
    <Section title="Changes to this record">
      <p id="constituent-audit-note" className="-mt-2 mb-3 text-xs text-secondary-text">
        Most recent first · entries can't be edited
      </p>
      <table
        className="w-full table-fixed text-left text-sm"
        aria-describedby="constituent-audit-note"
        data-constituent-audit
      >
        <colgroup>
          <col className="w-[17%]" />
          <col className="w-[18%]" />
          <col className="w-[11%]" />
          <col className="w-[14%]" />
          <col className="w-[20%]" />
          <col className="w-[20%]" />
        </colgroup>
        <thead className="text-xs text-secondary-text">
          <tr className="border-b border-line">
            <th scope="col" className="py-2 pr-3 font-medium">
              When
            </th>
            <th scope="col" className="py-2 pr-3 font-medium">
              Staffer
            </th>
            <th scope="col" className="py-2 pr-3 font-medium">
              Action
            </th>
            <th scope="col" className="py-2 pr-3 font-medium">
              Field
            </th>
            <th scope="col" className="py-2 pr-3 font-medium">
              Old value
            </th>
            <th scope="col" className="py-2 font-medium">
              New value
            </th>
          </tr>
        </thead>
        <tbody>
          {auditInOrder(audit.state.data).map((entry) => (
            <tr key={entry.id} className="border-b border-line/70 align-top last:border-b-0">
              <td className="py-2 pr-3 text-secondary-text">
                <time dateTime={entry.at}>{auditTime(entry.at)}</time>
              </td>
              <td className="py-2 pr-3">
                <span className="flex min-w-0 items-center gap-2">
                  <span
                    aria-hidden
                    className="flex size-6 shrink-0 items-center justify-center rounded-full bg-[#F3ECFC] text-[10px] font-semibold text-accent-foreground"
                  >
                    {initials(entry.actor)}
                  </span>
                  <span className="min-w-0 break-words">{entry.actor}</span>
                </span>
              </td>
              <td className="py-2 pr-3">
                <span className="inline-flex rounded-full bg-slate-100 px-2 py-0.5 text-xs font-medium text-slate-700">
                  {auditActionLabels[entry.action]}
                </span>
              </td>
              <td className="py-2 pr-3 break-words">{auditFieldLabel(entry.field)}</td>
              <td className="py-2 pr-3 break-words text-secondary-text">
                <AuditValue field={entry.field} value={entry.oldValue} />
              </td>
              <td className="py-2 break-words">
                <AuditValue field={entry.field} value={entry.newValue} />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </Section>
  );
}
