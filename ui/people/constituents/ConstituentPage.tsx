// The constituent's page: the record first, then its five further reads together; a header
// with the person, the actions and the record's tabs (kept in the address); the open tab's
// panel and a side column with details, the assistant and the next visit.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { Link, useLoaderData, useParams, useSearchParams } from "react-router";
import { CalendarDays, ChevronRight, Mail } from "lucide-react";
import { NewCaseDialog } from "../../casework/index";
import { isNotFound } from "../../foundation/data/request";
import { resourceLoader, type LoaderState } from "../../foundation/data/loaders";
import { directedNavigate } from "../../foundation/navigation/navigate";
import { secondaryButton } from "../../foundation/ui/controls";
import { cx } from "../../foundation/ui/cx";
import { Kbd } from "../../foundation/ui/Kbd";
import { isTypingTarget } from "../../foundation/ui/keyboard";
import { usePageTitle } from "../../foundation/ui/pageTitle";
import { NotFoundState, ErrorState, PageLoading } from "../../foundation/ui/states";
import { constituentDisplayName } from "../../foundation/vocabulary/names";
import { useWorkspace } from "../../foundation/workspace/context";
import {
  casePath,
  recordTabFrom,
  recordTabs,
  type RecordTab,
} from "../../foundation/workspace/paths";
import { initials } from "./directory";
import { writeTo } from "./mail";
import { TabPanel } from "./panels";
import { breadcrumbTail, recordTabText, titleLine } from "./profileText";
import {
  loadConstituentActivity,
  loadConstituentAppointments,
  loadConstituentAudit,
  loadConstituentDocuments,
  loadConstituentProfile,
  loadConstituentRecord,
  RecordRequestError,
  type ActivityItem,
  type ConstituentAppointment,
  type ConstituentDocument,
  type ConstituentProfile,
  type ConstituentRecord,
  type RecordAuditEntry,
} from "./records";
import { SideColumn } from "./SideColumn";

/** One of the page's loads: its state and its own retry. */
export interface Load<T> {
  state: LoaderState<T>;
  retry: () => void;
}

/** What the tab panels and the side column read. */
export interface ProfileData {
  office: string;
  record: ConstituentRecord;
  profile: Load<ConstituentProfile>;
  activity: Load<ActivityItem[]>;
  documents: Load<ConstituentDocument[]>;
  appointments: Load<ConstituentAppointment[]>;
  audit: Load<RecordAuditEntry[]>;
  selectedCaseId: string | null;
  selectCase: (id: string) => void;
  openCase: (id: string) => void;
  openTab: (tab: RecordTab) => void;
  tab: RecordTab;
}

/** The route's element: a new page for every constituent id. */
export function ConstituentPageRoute() {
  const { constituentId = "" } = useParams();
  const workspace = useWorkspace();
  const loaderData = useLoaderData() as { organizationId: string } | undefined;
  const office = workspace.activeOrgId ?? loaderData?.organizationId ?? "";
  return (
    <ConstituentPage key={`${office}\u0000${constituentId}`} office={office} id={constituentId} />
  );
}

const never = <T,>() => new Promise<T>(() => {});

/** A load that starts only once the record is in, and afresh each time it comes in. */
function useAfterRecord<T>(record: ConstituentRecord | null, load: () => Promise<T>): Load<T> {
  return resourceLoader(() => (record ? load() : never<T>()), [record]);
}

/** True while an element with the dialog role is on screen. */
function dialogOnScreen(): boolean {
  for (const dialog of document.querySelectorAll<HTMLElement>(
    '[role="dialog"], [role="alertdialog"], dialog[open]',
  )) {
    if (!dialog.closest('[hidden], [aria-hidden="true"]')) return true;
  }
  return false;
}

function ConstituentPage({ office, id }: { office: string; id: string }) {
  const recordLoad = resourceLoader(() => loadConstituentRecord(office, id), [office, id]);
  const record = recordLoad.state.status === "ready" ? recordLoad.state.data : null;

  const profile = useAfterRecord(record, () => loadConstituentProfile(office, id));
  const activity = useAfterRecord(record, () => loadConstituentActivity(office, id));
  const documents = useAfterRecord(record, () => loadConstituentDocuments(office, id));
  const appointments = useAfterRecord(record, () => loadConstituentAppointments(office, id));
  const audit = useAfterRecord(record, () => loadConstituentAudit(office, id));

  const name = record ? constituentDisplayName(record.person) : null;
  usePageTitle(name ? `${name} — Ombrel` : "Constituent — Ombrel");

  if (recordLoad.state.status === "loading") {
    return <PageLoading label="constituent record" />;
  }
  if (recordLoad.state.status === "error") {
    const error = recordLoad.state.error;
    const missing =
      (error instanceof RecordRequestError && error.reason === "missing") || isNotFound(error);
    return (
      <div className="flex min-h-[420px] w-full items-center justify-center p-6">
        {missing ? (
          <NotFoundState
            title="This constituent isn't available"
            detail="It may have been removed, or the link is out of date."
            onRetry={recordLoad.retry}
          />
        ) : (
          <ErrorState title="Couldn't load this constituent" detail="" onRetry={recordLoad.retry} />
        )}
      </div>
    );
  }
  return (
    <RecordView
      office={office}
      record={record!}
      profile={profile}
      activity={activity}
      documents={documents}
      appointments={appointments}
      audit={audit}
    />
  );
}

interface RecordViewProps {
  office: string;
  record: ConstituentRecord;
  profile: Load<ConstituentProfile>;
  activity: Load<ActivityItem[]>;
  documents: Load<ConstituentDocument[]>;
  appointments: Load<ConstituentAppointment[]>;
  audit: Load<RecordAuditEntry[]>;
}

function RecordView({
  office,
  record,
  profile,
  activity,
  documents,
  appointments,
  audit,
}: RecordViewProps) {
  const [params, setParams] = useSearchParams();
  const tab = recordTabFrom(params.get("tab"));
  const { person } = record;
  const name = constituentDisplayName(person);
  const profileData = profile.state.status === "ready" ? profile.state.data : null;

  const openTab = useCallback(
    (next: RecordTab) =>
      setParams(
        (current) => {
          const updated = new URLSearchParams(current);
          if (next === "cases") updated.delete("tab");
          else updated.set("tab", next);
          return updated;
        },
        { replace: true },
      ),
    [setParams],
  );

  // The selection stays on its case while that case is listed, else the first case.
  const [selectedCaseId, setSelectedCaseId] = useState<string | null>(
    () => record.cases[0]?.id ?? null,
  );
  useEffect(() => {
    setSelectedCaseId((current) =>
      current !== null && record.cases.some((c) => c.id === current)
        ? current
        : (record.cases[0]?.id ?? null),
    );
  }, [record]);

  const openCase = useCallback((caseId: string) => void directedNavigate(casePath(caseId)), []);

  // Page keys: B opens the appointments tab, E writes to the person.
  const latest = useRef({ email: person.email, openTab });
  latest.current = { email: person.email, openTab };
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.defaultPrevented) return;
      if (event.metaKey || event.ctrlKey || event.altKey || event.shiftKey) return;
      if (isTypingTarget(document.activeElement) || isTypingTarget(event.target)) return;
      if (dialogOnScreen()) return;
      const key = event.key.toLowerCase();
      if (key === "b") {
        event.preventDefault();
        latest.current.openTab("appointments");
      } else if (key === "e" && latest.current.email) {
        event.preventDefault();
        writeTo(latest.current.email);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // Cases tab keys: arrows move the selection, Enter opens the selected case.
  const casesKeys = useRef({ record, selectedCaseId, openCase });
  casesKeys.current = { record, selectedCaseId, openCase };
  const casesKeysOn = tab === "cases" && record.cases.length > 0;
  useEffect(() => {
    if (!casesKeysOn) return undefined;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.defaultPrevented) return;
      if (event.key !== "ArrowDown" && event.key !== "ArrowUp" && event.key !== "Enter") return;
      if (event.metaKey || event.ctrlKey || event.altKey) return;
      const focused = document.activeElement;
      if (isTypingTarget(focused) || focused?.closest("button, a[href], [role='tab']")) return;
      if (dialogOnScreen()) return;
      const { record: current, selectedCaseId: selected, openCase: open } = casesKeys.current;
      const index = Math.max(
        0,
        current.cases.findIndex((c) => c.id === selected),
      );
      if (event.key === "Enter") {
        const chosen = current.cases[index];
        if (!chosen) return;
        event.preventDefault();
        open(chosen.id);
        return;
      }
      event.preventDefault();
      const next =
        event.key === "ArrowDown"
          ? Math.min(current.cases.length - 1, index + 1)
          : Math.max(0, index - 1);
      setSelectedCaseId(current.cases[next]!.id);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [casesKeysOn]);

  const counts = {
    cases: record.cases.length,
    documents: documents.state.status === "ready" ? documents.state.data.length : null,
    appointments: appointments.state.status === "ready" ? appointments.state.data.length : null,
  };
  const line = titleLine(person, profileData);
  const tail = breadcrumbTail(person, profileData);

  const data: ProfileData = {
    office,
    record,
    profile,
    activity,
    documents,
    appointments,
    audit,
    selectedCaseId,
    selectCase: setSelectedCaseId,
    openCase,
    openTab,
    tab,
  };

  const newCaseConstituent = useMemo(
    () => ({
      id: person.id,
      preferredName: person.preferredName,
      firstName: person.firstName,
      lastName: person.lastName,
      email: person.email,
      phone: person.phone,
      city: person.city,
      province: person.province,
      openCaseCount: record.openCaseCount,
      closedCaseCount: record.closedCaseCount,
    }),
    [person, record.openCaseCount, record.closedCaseCount],
  );

  return (
    <div className="flex min-h-0 flex-1 flex-col" data-constituent-page={person.id}>
      <header className="border-b border-line bg-white/70 px-6 pt-4 backdrop-blur-md">
        <nav aria-label="Breadcrumb">
          <ol className="flex min-w-0 items-center gap-1.5 text-sm text-secondary-text">
            <li>
              <Link
                to="/dashboard/constituents"
                className="font-medium text-ink underline-offset-4 hover:underline"
                viewTransition
              >
                Constituents
              </Link>
            </li>
            <li aria-hidden>
              <ChevronRight className="size-3.5 text-slate-400" />
            </li>
            <li aria-current="page" className="min-w-0 truncate" data-breadcrumb-tail>
              {tail}
            </li>
          </ol>
        </nav>
        <div className="mt-3 flex flex-wrap items-start gap-4">
          <span
            aria-hidden
            className="flex size-12 shrink-0 items-center justify-center rounded-full bg-gradient-to-br from-[#F3ECFC] to-[#FDE6DE] font-serif text-lg font-semibold text-accent-foreground"
          >
            {initials(name)}
          </span>
          <div className="min-w-0 flex-1">
            <h1 className="truncate font-serif text-2xl text-ink">{name}</h1>
            {line !== "" ? (
              <p className="mt-0.5 text-sm text-secondary-text" data-title-line>
                {line}
              </p>
            ) : null}
          </div>
          <div className="flex shrink-0 flex-wrap items-center gap-2">
            <button
              type="button"
              className={cx(secondaryButton, "h-8 px-3 text-xs")}
              aria-keyshortcuts="B"
              onClick={() => openTab("appointments")}
            >
              <CalendarDays aria-hidden className="size-3.5" />
              Book visit
              <Kbd>B</Kbd>
            </button>
            <button
              type="button"
              className={cx(secondaryButton, "h-8 px-3 text-xs")}
              aria-keyshortcuts="E"
              disabled={!person.email}
              onClick={() => {
                if (person.email) writeTo(person.email);
              }}
            >
              <Mail aria-hidden className="size-3.5" />
              Email
              <Kbd>E</Kbd>
            </button>
            <NewCaseDialog
              activeOrgId={office}
              label="New case"
              compact
              shortcut
              constituent={newCaseConstituent}
              onCreated={(caseId) => void directedNavigate(casePath(caseId))}
            />
          </div>
        </div>
        <TabStrip tab={tab} counts={counts} onChoose={openTab} />
      </header>
      <div className="grid min-h-0 flex-1 gap-6 p-6 lg:grid-cols-[minmax(0,1fr)_300px]">
        <div className="min-w-0">
          {recordTabs.map(({ id: tabId }) => (
            <div
              key={tabId}
              role="tabpanel"
              id={`record-panel-${tabId}`}
              aria-labelledby={`record-tab-${tabId}`}
              hidden={tabId !== tab}
              tabIndex={tabId === tab && tabId !== "cases" ? 0 : undefined}
              className="focus-visible:outline-offset-4"
            >
              {tabId === tab ? <TabPanel data={data} /> : null}
            </div>
          ))}
        </div>
        <SideColumn data={data} />
      </div>
    </div>
  );
}

interface TabStripProps {
  tab: RecordTab;
  counts: { cases: number; documents: number | null; appointments: number | null };
  onChoose: (tab: RecordTab) => void;
}

/** The record's tab list; arrow keys, Home and End move between tabs and open them. */
function TabStrip({ tab, counts, onChoose }: TabStripProps) {
  const listRef = useRef<HTMLDivElement>(null);
  const choose = (next: RecordTab) => {
    onChoose(next);
    listRef.current?.querySelector<HTMLElement>(`#record-tab-${next}`)?.focus();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const index = recordTabs.findIndex((t) => t.id === tab);
    let next: number | null = null;
    if (event.key === "ArrowRight") next = (index + 1) % recordTabs.length;
    else if (event.key === "ArrowLeft") next = (index - 1 + recordTabs.length) % recordTabs.length;
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = recordTabs.length - 1;
    if (next === null) return;
    event.preventDefault();
    choose(recordTabs[next]!.id);
  };
  return (
    <div
      ref={listRef}
      role="tablist"
      aria-label="Constituent record"
      onKeyDown={onKeyDown}
      className="mt-4 -mb-px flex gap-1 overflow-x-auto"
    >
      {recordTabs.map(({ id }) => {
        const selected = id === tab;
        return (
          <button
            key={id}
            type="button"
            role="tab"
            id={`record-tab-${id}`}
            aria-controls={`record-panel-${id}`}
            aria-selected={selected}
            tabIndex={selected ? 0 : -1}
            onClick={() => onChoose(id)}
            className={cx(
              "shrink-0 border-b-2 px-3 py-2 text-sm whitespace-nowrap transition-colors focus-visible:-outline-offset-2",
              selected
                ? "border-primary font-medium text-ink"
                : "border-transparent text-secondary-text hover:text-ink",
            )}
          >
            {recordTabText(id, counts)}
          </button>
        );
      })}
    </div>
  );
}
