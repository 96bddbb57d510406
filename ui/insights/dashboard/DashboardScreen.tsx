// The overview dashboard: five panels that load, fail and retry on their own, the window and
// grouping controls, adding a tracked keyword, and the CSV export.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Download, Plus } from "lucide-react";
import { paneLoader, type LoaderState } from "../../foundation/data/loaders";
import { directedNavigate } from "../../foundation/navigation/navigate";
import { clearLocalActivity } from "../../foundation/stores/sessionStore";
import { cx } from "../../foundation/ui/cx";
import { usePageTitle } from "../../foundation/ui/pageTitle";
import { secondaryButton } from "../../foundation/ui/controls";
import { Kbd } from "../../foundation/ui/Kbd";
import { hasModifier, isTypingTarget, modifierLabel } from "../../foundation/ui/keyboard";
import { EmptyState } from "../../foundation/ui/states";
import { useWorkspace } from "../../foundation/workspace/context";
import { ChannelsChart } from "./ChannelsChart";
import { dashboardCsv, saveCsv } from "./csv";
import {
  dashboardClient as defaultClient,
  DashboardRequestError,
  type DashboardClient,
} from "./dashboardClient";
import { KeywordChart } from "./KeywordChart";
import { KeywordForm } from "./KeywordForm";
import { AgeBars, IssueTable, StafferTable } from "./OpenPanels";
import { Panel } from "./Panel";
import { buckets, isEmpty, type Bucket, type Range } from "./reports";
import { WindowMenu } from "./WindowMenu";
import { formatNumber } from "./charts";

const noOffice = () => Promise.reject(new DashboardRequestError("failed"));

const keywordNotices: Record<string, string> = {
  missing: "Saving a keyword needs the dashboard API.",
  conflict: "That term is already tracked.",
  offline: "You're offline.",
  unauthorized: "Sign in again to save a keyword.",
};

const readyData = <T,>(state: LoaderState<T>): T | null =>
  state.status === "ready" ? state.data : null;

const reasonOf = (state: LoaderState<unknown>) =>
  state.status === "error" && state.error instanceof DashboardRequestError
    ? state.error.reason
    : null;

export function DashboardScreen({ client = defaultClient }: { client?: DashboardClient }) {
  const { activeOrgId: office } = useWorkspace();
  const [bucket, setBucket] = useState<Bucket>("week");
  const [range, setRange] = useState<Range>("8w");

  usePageTitle("Dashboard — Ombrel");

  const channels = paneLoader(
    () => (office ? client.loadChannels(office, bucket, range) : noOffice()),
    [client, office, bucket, range],
  );
  const keywords = paneLoader(
    () => (office ? client.loadKeywords(office, range) : noOffice()),
    [client, office, range],
  );
  const age = paneLoader(
    () => (office ? client.loadOpenByAge(office) : noOffice()),
    [client, office],
  );
  const issues = paneLoader(
    () => (office ? client.loadOpenByIssue(office) : noOffice()),
    [client, office],
  );
  const staffers = paneLoader(
    () => (office ? client.loadOpenByStaffer(office) : noOffice()),
    [client, office],
  );

  const states = [channels.state, keywords.state, age.state, issues.state, staffers.state];
  const unauthorized = states.some((state) => reasonOf(state) === "unauthorized");
  useEffect(() => {
    if (!unauthorized) return;
    clearLocalActivity();
    void directedNavigate("/login", { replace: true });
  }, [unauthorized]);

  // Adding a keyword.
  const [adding, setAdding] = useState(false);
  const [term, setTerm] = useState("");
  const [saving, setSaving] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const savingRef = useRef(false);
  const addButton = useRef<HTMLButtonElement>(null);
  const retryKeywords = keywords.retry;

  const closeForm = useCallback(() => {
    setAdding(false);
    setNotice(null);
    // The "Add term" button comes back in place of the form; give it the focus.
    requestAnimationFrame(() => addButton.current?.focus());
  }, []);

  const addKeyword = useCallback(async () => {
    const trimmed = term.trim();
    if (trimmed === "" || savingRef.current || !office) return;
    savingRef.current = true;
    setSaving(true);
    setNotice(null);
    try {
      await client.addKeyword(office, trimmed);
      setTerm("");
      closeForm();
      retryKeywords();
    } catch (error) {
      const reason = error instanceof DashboardRequestError ? error.reason : "failed";
      setNotice(keywordNotices[reason] ?? "Couldn't save that keyword.");
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  }, [term, office, client, closeForm, retryKeywords]);

  // The export holds every panel whose report is in.
  const channelsData = readyData(channels.state);
  const keywordsData = readyData(keywords.state);
  const ageData = readyData(age.state);
  const issuesData = readyData(issues.state);
  const staffersData = readyData(staffers.state);
  const csv = useMemo(
    () =>
      dashboardCsv({
        channels: channelsData,
        keywords: keywordsData,
        age: ageData,
        issues: issuesData,
        staffers: staffersData,
      }),
    [channelsData, keywordsData, ageData, issuesData, staffersData],
  );
  const exportCsv = useCallback(() => {
    if (csv !== null) saveCsv(csv);
  }, [csv]);

  useEffect(() => {
    if (!office) return;
    const onKey = (event: KeyboardEvent) => {
      if (!hasModifier(event) || event.shiftKey || event.altKey) return;
      if (event.key.toLowerCase() !== "e" || isTypingTarget(event.target)) return;
      if (csv === null) return;
      event.preventDefault();
      saveCsv(csv);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [office, csv]);

  if (!office) {
    return (
      <div className="flex min-h-[420px] flex-1 items-center justify-center bg-[#FFF6E8]/60 p-6">
        <EmptyState title="No office selected" detail="Choose an office to see the dashboard." />
      </div>
    );
  }

  return (
    <div className="flex min-w-0 flex-col">
      <header className="sticky top-0 z-20 flex min-h-16 shrink-0 flex-wrap items-center gap-3 border-b border-line bg-white/70 px-6 py-3 backdrop-blur-md">
        <h1 className="text-2xl text-ink">Dashboard</h1>
        <div className="ml-auto flex items-center gap-2">
          <WindowMenu value={range} onChange={setRange} />
          <button
            type="button"
            className={secondaryButton}
            disabled={csv === null}
            onClick={exportCsv}
            aria-keyshortcuts={modifierLabel() === "⌘" ? "Meta+E" : "Control+E"}
          >
            <Download aria-hidden className="size-4" />
            Export CSV
            <Kbd>{`${modifierLabel()}E`}</Kbd>
          </button>
        </div>
      </header>
      <div className="grid grid-cols-1 gap-4 p-6 2xl:grid-cols-[1.45fr_1fr]">
        <Panel
          id="channels"
          title="Inbound cases by contact method"
          state={channels.state}
          isEmpty={isEmpty.channels}
          empty={{ title: "No inbound cases", detail: "Nothing arrived in this window." }}
          onRetry={channels.retry}
          extras={() => (
            <div
              role="group"
              aria-label="Group by"
              className="flex rounded-card border border-line p-0.5"
            >
              {buckets.map((item) => (
                <button
                  key={item.id}
                  type="button"
                  aria-pressed={bucket === item.id}
                  data-bucket-id={item.id}
                  onClick={() => setBucket(item.id)}
                  className={cx(
                    "h-7 rounded-[0.6rem] px-3 text-xs font-medium transition-colors",
                    "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40",
                    bucket === item.id
                      ? "bg-primary text-primary-foreground"
                      : "text-secondary-text hover:bg-accent hover:text-accent-foreground",
                  )}
                >
                  {item.label}
                </button>
              ))}
            </div>
          )}
        >
          {(report) => <ChannelsChart report={report} />}
        </Panel>
        <Panel
          id="keywords"
          title="Tracked keywords"
          state={keywords.state}
          isEmpty={isEmpty.keywords}
          empty={{
            title: "No tracked keywords",
            detail: "Add a term to watch how often it shows up in case titles and descriptions.",
          }}
          onRetry={keywords.retry}
          extras={() =>
            adding ? (
              <KeywordForm
                term={term}
                saving={saving}
                onTerm={setTerm}
                onSubmit={() => void addKeyword()}
                onCancel={closeForm}
              />
            ) : (
              <button
                ref={addButton}
                type="button"
                className={cx(secondaryButton, "h-8 px-3")}
                onClick={() => setAdding(true)}
              >
                <Plus aria-hidden className="size-4" />
                Add term
              </button>
            )
          }
          notice={
            notice ? (
              <p role="alert" className="mt-2 text-sm text-destructive" data-keyword-notice>
                {notice}
              </p>
            ) : null
          }
        >
          {(report) => <KeywordChart report={report} />}
        </Panel>
        <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
          <Panel
            id="age"
            title="Open cases by age"
            state={age.state}
            isEmpty={isEmpty.age}
            empty={{
              title: "No open cases",
              detail: "Open files will show up by how long they've been waiting.",
            }}
            onRetry={age.retry}
            extras={(report) =>
              report && !isEmpty.age(report) ? (
                <span className="text-sm text-secondary-text" data-open-total>
                  {formatNumber(report.openTotal)} open
                </span>
              ) : null
            }
          >
            {(report) => <AgeBars report={report} />}
          </Panel>
          <Panel
            id="issues"
            title="Open by issue"
            state={issues.state}
            isEmpty={isEmpty.issues}
            empty={{ title: "No open cases", detail: "Issue totals appear when cases are open." }}
            onRetry={issues.retry}
          >
            {(report) => <IssueTable report={report} />}
          </Panel>
        </div>
        <Panel
          id="staffers"
          title="Open by staffer"
          state={staffers.state}
          isEmpty={isEmpty.staffers}
          empty={{
            title: "No open cases",
            detail: "Assignments show up here once a case is open.",
          }}
          onRetry={staffers.retry}
        >
          {(report) => <StafferTable report={report} />}
        </Panel>
      </div>
    </div>
  );
}
