// The side column of the constituent page: the profile's details, the assistant (similar
// cases of the selected case on the cases tab) and the next booked visit.
import { CalendarDays, Sparkles } from "lucide-react";
import { findSimilarCases, SimilarCasesPanel } from "../../casework/index";
import { LabelChip } from "../../settings/index";
import { EmptyState, ErrorState, Skeleton } from "../../foundation/ui/states";
import type { ProfileData } from "./ConstituentPage";
import { AppointmentLine } from "./panels";
import { consentText, memberSinceText } from "./profileText";
import { isProfileEmpty, nextAppointment } from "./records";

function Box({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <section className="rounded-card border border-line bg-white p-4 shadow-sm">
      <h2 className="mb-2 text-sm font-semibold text-ink">{title}</h2>
      {children}
    </section>
  );
}

function SkeletonLines({ what }: { what: string }) {
  return (
    <div role="status" aria-busy="true" aria-live="polite" className="flex flex-col gap-2">
      <span className="sr-only">{what}</span>
      <Skeleton className="h-4 w-full" />
      <Skeleton className="h-4 w-5/6" />
      <Skeleton className="h-4 w-2/3" />
    </div>
  );
}

function Details({ data }: { data: ProfileData }) {
  const { profile } = data;
  if (profile.state.status === "loading") return <SkeletonLines what="Loading details" />;
  if (profile.state.status === "error") {
    return (
      <ErrorState title="Couldn't load details" onRetry={profile.retry} className="px-2 py-4" />
    );
  }
  const details = profile.state.data;
  if (isProfileEmpty(details)) {
    return (
      <EmptyState
        compact
        title="No details on file"
        detail="Riding, consent, and household show up here."
      />
    );
  }
  const rows: [string, React.ReactNode][] = [
    ["Riding", details.riding ?? "—"],
    ["Constituent since", memberSinceText(details.memberSince)],
    ["Consent on file", consentText(details)],
    ["Household", details.household ?? "—"],
    [
      "Labels",
      details.labels.length > 0 ? (
        <span className="flex flex-wrap gap-1">
          {details.labels.map((name, index) => (
            <LabelChip key={`${name}-${index}`} label={{ name }} />
          ))}
        </span>
      ) : (
        "—"
      ),
    ],
  ];
  return (
    <dl
      className="grid grid-cols-[auto_minmax(0,1fr)] gap-x-3 gap-y-2 text-sm"
      data-profile-details
    >
      {rows.map(([term, value]) => (
        <div key={term} className="contents">
          <dt className="text-secondary-text">{term}</dt>
          <dd className="min-w-0 break-words text-ink">{value}</dd>
        </div>
      ))}
    </dl>
  );
}

function NextVisit({ data }: { data: ProfileData }) {
  const { appointments } = data;
  if (appointments.state.status === "loading") {
    return <SkeletonLines what="Loading the next appointment" />;
  }
  if (appointments.state.status === "error") {
    return (
      <ErrorState
        title="Couldn't load appointments"
        onRetry={appointments.retry}
        className="px-2 py-4"
      />
    );
  }
  const next = nextAppointment(appointments.state.data);
  if (!next) {
    return (
      <EmptyState
        compact
        title="No upcoming visit"
        detail="The next booked visit will show up here."
      />
    );
  }
  return (
    <div
      className="flex items-start gap-3 rounded-lg border border-line bg-[#FFF9EF] p-3"
      data-next-visit
    >
      <CalendarDays aria-hidden className="mt-0.5 size-4 shrink-0 text-primary" />
      <div className="min-w-0">
        <AppointmentLine appointment={next} />
      </div>
    </div>
  );
}

export function SideColumn({ data }: { data: ProfileData }) {
  const { office, tab, selectedCaseId, openCase } = data;
  const assistantCase = tab === "cases" ? selectedCaseId : null;
  return (
    <aside aria-label="About this constituent" className="flex flex-col gap-4">
      <Box title="Details">
        <Details data={data} />
      </Box>
      {assistantCase ? (
        <SimilarCasesPanel
          caseId={assistantCase}
          variant="inbox"
          load={() => findSimilarCases(office, { caseId: assistantCase })}
          onOpen={openCase}
        />
      ) : (
        <section
          aria-label="Assistant"
          className="rounded-card border border-dashed border-amber-300 bg-amber-50/60 p-4"
        >
          <h2 className="flex items-center gap-1.5 text-sm font-semibold text-ink">
            <Sparkles aria-hidden className="size-4 text-amber-600" />
            Assistant
          </h2>
          <p className="mt-1 text-sm text-secondary-text">Select a case to see similar files.</p>
        </section>
      )}
      <Box title="Next appointment">
        <NextVisit data={data} />
      </Box>
    </aside>
  );
}
