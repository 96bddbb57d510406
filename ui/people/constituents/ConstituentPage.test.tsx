import { act, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, Outlet, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setNavigationRouter } from "../../foundation/navigation/navigate";
import { setActiveOrgId } from "../../foundation/stores/sessionStore";
import { fakeBridgeModule, fakeHost, type FakeAnswer } from "../../foundation/testing/fakeHost";
import type { WorkspaceContext } from "../../foundation/workspace/context";
import { mailLinks } from "./mail";
import { constituentsRoute } from "./routes";

vi.mock("../../foundation/transport/bridge", () => fakeBridgeModule());

vi.setConfig({ testTimeout: 20_000 });
configure({ asyncUtilTimeout: 5000 });

const office = "o1";
const path = (part = "") => `GET /api/crm/constituents/k%201${part}?organizationId=o1`;
const parts = ["/profile", "/activity", "/documents", "/appointments", "/audit"];

const person = {
  id: "k 1",
  firstName: "Hélène",
  lastName: "Roy",
  email: "helene.roy@example.org",
  phone: "613-555-0142",
  city: "Ottawa",
  province: "ON",
  postalCode: null,
};

const cases = [
  {
    id: "case-a",
    title: "Passport renewal",
    status: "waiting_on_external",
    contactMethod: "walk_in",
    assignedToName: "Ana Lopez",
    openedAt: "2025-03-04T12:00:00Z",
  },
  { id: "case-b", title: "Benefits appeal", status: "resolved", contactMethod: "email" },
  { id: "case-c", title: "Noise complaint", status: "call", contactMethod: "phone" },
];

const activity = [
  {
    id: "a1",
    at: "2025-03-04T12:00:00Z",
    kind: "case",
    caseId: "case-a",
    title: "Passport renewal",
    actor: "Ana Lopez",
  },
  {
    id: "a2",
    at: "2025-03-05T12:00:00Z",
    kind: "call",
    caseId: "case-a",
    title: "Passport renewal",
    counterparty: "Passport Office",
    body: "Booked",
  },
  {
    id: "a3",
    at: "2025-03-06T12:00:00Z",
    kind: "interaction",
    caseId: "case-b",
    title: "Benefits appeal",
    status: "closed",
  },
  {
    id: "a4",
    at: "2025-03-07T12:00:00Z",
    kind: "interaction",
    caseId: "case-b",
    title: "Benefits appeal",
    body: "Sent the form",
  },
  {
    id: "a5",
    at: "2025-03-08T12:00:00Z",
    kind: "email",
    caseId: "case-b",
    title: "Benefits appeal",
    actor: "Ana Lopez",
  },
  { id: "bad", kind: "note" },
];

interface Answers {
  record?: FakeAnswer;
  profile?: FakeAnswer;
  activity?: FakeAnswer;
  documents?: FakeAnswer;
  appointments?: FakeAnswer;
  audit?: FakeAnswer;
}

function answer(overrides: Answers = {}) {
  fakeHost.on(path(), overrides.record ?? { status: 200, body: { constituent: person, cases } });
  fakeHost.on(
    path("/profile"),
    overrides.profile ?? {
      status: 200,
      body: {
        profile: {
          addressLine: "12 Elm St",
          preferredContact: "walk_in",
          language: "French",
          riding: "Northfield",
          memberSince: "2024-03-15T12:00:00Z",
          consentOnFile: true,
          household: "Roy family",
          labels: [{ name: "Needs/Interpreter" }, "Housing"],
        },
      },
    },
  );
  fakeHost.on(path("/activity"), overrides.activity ?? { status: 200, body: { items: activity } });
  fakeHost.on(
    path("/documents"),
    overrides.documents ?? {
      status: 200,
      body: {
        documents: [
          {
            id: "d1",
            filename: "old.pdf",
            caseReference: "O-CASEA",
            createdAt: "2024-01-01T00:00:00Z",
          },
          { id: "d2", name: "undated.png" },
          { id: "d3", filename: "new.pdf", uploadedAt: "2025-01-01T00:00:00Z" },
        ],
      },
    },
  );
  fakeHost.on(
    path("/appointments"),
    overrides.appointments ?? {
      status: 200,
      body: {
        appointments: [
          {
            id: "v2",
            at: "2099-05-06T14:30:00Z",
            withName: "Ana Lopez",
            summary: "Bring passport",
          },
          { id: "v1", startsAt: "2020-05-06T14:30:00Z", assigneeName: "Sam" },
        ],
      },
    },
  );
  fakeHost.on(
    path("/audit"),
    overrides.audit ?? {
      status: 200,
      body: {
        entries: [
          {
            id: "e1",
            at: "2024-01-01T10:00:00Z",
            field: "constituent",
            actorName: "Ana Lopez",
            newValue: "Hélène Roy",
          },
          {
            id: "e2",
            at: "2025-01-01T10:00:00Z",
            field: "contactMethod",
            action: " UPDATE ",
            oldValue: "phone",
            newValue: "walk_in",
          },
          {
            id: "e3",
            at: "2025-02-01T10:00:00Z",
            field: "email",
            action: "update",
            oldValue: null,
            newValue: "helene.roy@example.org",
          },
          {
            id: "e4",
            at: "someday",
            field: "postalCode",
            action: "retyped",
            oldValue: false,
            newValue: { code: "K1A" },
          },
        ],
      },
    },
  );
  fakeHost.on("POST /api/crm/cases/suggestions?organizationId=o1", {
    status: 200,
    body: { similarCases: [] },
  });
}

function renderAt(at: string) {
  setActiveOrgId(office);
  const context: WorkspaceContext = {
    user: { id: "u1", name: "Ana Lopez", email: "ana@example.org" },
    organizations: [{ id: office, name: "Riverside", slug: "r", role: "member" }],
    activeOrgId: office,
    summary: null,
    switchOrg: async () => {},
  };
  const router = createMemoryRouter(
    [
      {
        path: "/dashboard",
        element: <Outlet context={context} />,
        children: [constituentsRoute, { path: "cases/:caseId", element: <p>Case page</p> }],
      },
      { path: "/login", element: <p>Sign in</p> },
    ],
    { initialEntries: [at] },
  );
  setNavigationRouter(router);
  render(<RouterProvider router={router} />);
  return router;
}

const requested = () => fakeHost.requests.map((r) => `${r.method} ${r.path}`);
const tab = (name: RegExp | string) => screen.getByRole("tab", { name });

beforeEach(() => {
  fakeHost.reset();
  document.title = "Ombrel";
});
afterEach(() => {
  setNavigationRouter(null);
  vi.restoreAllMocks();
});

describe("constituent page", () => {
  it("reads the record first, then the five further reads together", async () => {
    answer();
    let release!: () => void;
    fakeHost.on(
      path(),
      () =>
        new Promise((resolve) => {
          release = () => resolve({ status: 200, body: { constituent: person, cases } });
        }),
    );
    renderAt("/dashboard/constituents/k%201");
    expect(await screen.findByText("Loading constituent record")).toBeInTheDocument();
    await waitFor(() => expect(requested()).toEqual([path()]));
    expect(document.title).toBe("Constituent — Ombrel");
    act(() => release());
    await screen.findByRole("heading", { name: "Hélène Roy", level: 1 });
    const reads = () => requested().filter((r) => r.startsWith("GET "));
    await waitFor(() => expect(reads()).toHaveLength(6));
    expect(reads().slice(1).sort()).toEqual(parts.map((p) => path(p)).sort());
    expect(document.title).toBe("Hélène Roy — Ombrel");
  });

  it("shows the person's header: initials, title line, breadcrumb tail and tab counts", async () => {
    answer();
    renderAt("/dashboard/constituents/k%201");
    await screen.findByText(
      "613-555-0142 · helene.roy@example.org · 12 Elm St, Ottawa ON · Prefers walk-in · French",
    );
    const crumbs = screen.getByRole("navigation", { name: "Breadcrumb" });
    expect(within(crumbs).getByRole("link", { name: "Constituents" })).toHaveAttribute(
      "href",
      "/dashboard/constituents",
    );
    expect(crumbs.textContent).toBe("ConstituentsNorthfield");
    const tablist = screen.getByRole("tablist", { name: "Constituent record" });
    await waitFor(() =>
      expect(
        within(tablist)
          .getAllByRole("tab")
          .map((t) => t.textContent),
      ).toEqual(["Overview", "Cases 3", "Activity", "Documents 3", "Appointments 2", "Audit log"]),
    );
    expect(tab("Cases 3")).toHaveAttribute("aria-selected", "true");
    expect(tab("Cases 3")).toHaveAttribute("id", "record-tab-cases");
    expect(tab("Cases 3")).toHaveAttribute("aria-controls", "record-panel-cases");
    expect(screen.getByRole("tabpanel")).toHaveAttribute("id", "record-panel-cases");
  });

  it("keeps the tab in the address: an unknown tab opens the cases tab, choosing cases removes it", async () => {
    answer();
    const router = renderAt("/dashboard/constituents/k%201?tab=nonsense");
    await screen.findByRole("heading", { name: "Hélène Roy" });
    expect(tab(/^Cases/)).toHaveAttribute("aria-selected", "true");
    await userEvent.click(tab("Audit log"));
    expect(router.state.location.search).toBe("?tab=audit");
    expect(router.state.historyAction).toBe("REPLACE");
    await screen.findByRole("heading", { name: "Changes to this record" });
    await userEvent.click(tab(/^Cases/));
    expect(router.state.location.search).toBe("");
    await waitFor(() => expect(tab(/^Cases/)).toHaveAttribute("aria-selected", "true"));
    // Arrow keys move between the tabs and open them.
    tab(/^Cases/).focus();
    await userEvent.keyboard("{ArrowLeft}");
    expect(router.state.location.search).toBe("?tab=overview");
    expect(tab("Overview")).toHaveFocus();
    await userEvent.keyboard("{End}");
    expect(router.state.location.search).toBe("?tab=audit");
  });

  it("shows the not-found texts for a constituent that does not exist", async () => {
    answer({ record: { status: 404, body: { error: "No such constituent in this office." } } });
    renderAt("/dashboard/constituents/k%201");
    expect(await screen.findByText("This constituent isn't available")).toBeInTheDocument();
    expect(
      screen.getByText("It may have been removed, or the link is out of date."),
    ).toBeInTheDocument();
    expect(requested()).toEqual([path()]);
  });

  it("shows a failed record with its retry, which reads the record again", async () => {
    answer({ record: { status: 500 } });
    renderAt("/dashboard/constituents/k%201");
    expect(await screen.findByText("Couldn't load this constituent")).toBeInTheDocument();
    answer();
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    await screen.findByRole("heading", { name: "Hélène Roy" });
  });

  it("names the window after the person and gives the title back when the page goes", async () => {
    answer();
    fakeHost.on("GET /api/crm/constituents/list?organizationId=o1&page=1", {
      status: 200,
      body: { data: [], total: 0 },
    });
    const router = renderAt("/dashboard/constituents/k%201");
    await screen.findByRole("heading", { name: "Hélène Roy" });
    expect(document.title).toBe("Hélène Roy — Ombrel");
    await userEvent.click(screen.getByRole("link", { name: "Constituents" }));
    await waitFor(() => expect(router.state.location.pathname).toBe("/dashboard/constituents"));
    expect(document.title).toBe("Constituents — Ombrel");
  });

  it("opens the appointments tab with B and Book visit, and writes with E and Email", async () => {
    answer();
    const open = vi.spyOn(mailLinks, "open").mockImplementation(() => {});
    const router = renderAt("/dashboard/constituents/k%201");
    await screen.findByRole("heading", { name: "Hélène Roy" });
    await userEvent.keyboard("b");
    expect(router.state.location.search).toBe("?tab=appointments");
    await userEvent.click(tab("Overview"));
    await userEvent.click(screen.getByRole("button", { name: /Book visit/ }));
    expect(router.state.location.search).toBe("?tab=appointments");
    await userEvent.keyboard("{Shift>}E{/Shift}");
    expect(open).not.toHaveBeenCalled();
    (document.activeElement as HTMLElement | null)?.blur();
    await userEvent.keyboard("E");
    expect(open).toHaveBeenCalledWith("mailto:helene.roy@example.org");
    await userEvent.click(screen.getByRole("button", { name: /Email/ }));
    expect(open).toHaveBeenCalledTimes(2);

    // Not while the new-case dialog is open.
    await userEvent.click(screen.getByRole("button", { name: /New case/ }));
    const dialog = await screen.findByRole("dialog");
    fireEvent.keyDown(dialog, { key: "e" });
    fireEvent.keyDown(document.body, { key: "e" });
    expect(open).toHaveBeenCalledTimes(2);
    // The dialog shows the person chosen.
    expect(within(dialog).getAllByText(/Hélène Roy/).length).toBeGreaterThan(0);
  });

  it("names the person by the preferred name, as the directory does", async () => {
    answer({
      record: { status: 200, body: { constituent: { ...person, preferredName: " Lena " }, cases } },
    });
    renderAt("/dashboard/constituents/k%201");
    await screen.findByRole("heading", { name: "Lena", level: 1 });
    expect(document.title).toBe("Lena — Ombrel");
  });

  it("does nothing on E and disables Email for a person without email", async () => {
    answer({
      record: { status: 200, body: { constituent: { ...person, email: "  " }, cases: [] } },
    });
    const open = vi.spyOn(mailLinks, "open").mockImplementation(() => {});
    renderAt("/dashboard/constituents/k%201");
    await screen.findByRole("heading", { name: "Hélène Roy" });
    expect(screen.getByRole("button", { name: /Email/ })).toBeDisabled();
    await userEvent.keyboard("e");
    expect(open).not.toHaveBeenCalled();
  });

  it("lists the cases, selects by click and arrows, and opens the selected case with Enter", async () => {
    answer();
    const router = renderAt("/dashboard/constituents/k%201");
    const table = await screen.findByRole("table", { name: "Cases" });
    const bodyRows = within(table).getAllByRole("row").slice(1);
    expect(bodyRows.map((row) => row.textContent)).toEqual([
      "O-CASEAPassport renewalWalk-inWaiting on departmentAna LopezMar 4, 2025",
      "O-CASEBBenefits appealEmailClosedUnassigned—",
      "O-CASECNoise complaintPhoneCallUnassigned—",
    ]);
    expect(bodyRows[0]).toHaveAttribute("aria-current", "true");
    expect(screen.getByRole("heading", { name: "O-CASEA · Timeline" })).toBeInTheDocument();
    await screen.findByText(/logged a call with Passport Office/);
    // The selected case's similar cases in the side column.
    await screen.findByRole("region", { name: "Similar cases & assistant" });

    await userEvent.click(bodyRows[1]!);
    expect(router.state.location.pathname).toBe("/dashboard/constituents/k%201");
    expect(screen.getByRole("heading", { name: "O-CASEB · Timeline" })).toBeInTheDocument();
    // The status change without an actor.
    const status = await screen.findByText(/moved this to Closed/);
    expect(status.parentElement).toHaveTextContent(/^Staff moved this to Closed/);

    table.focus();
    await userEvent.keyboard("{ArrowDown}{ArrowDown}{ArrowUp}{ArrowUp}{ArrowUp}{ArrowDown}");
    expect(screen.getByRole("heading", { name: "O-CASEB · Timeline" })).toBeInTheDocument();
    await userEvent.keyboard("{Enter}");
    await waitFor(() => expect(router.state.location.pathname).toBe("/dashboard/cases/case-b"));
  });

  it("ignores the case keys while focus is on a button", async () => {
    answer();
    const router = renderAt("/dashboard/constituents/k%201");
    await screen.findByRole("table", { name: "Cases" });
    screen.getByRole("button", { name: /Book visit/ }).focus();
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(screen.getByRole("heading", { name: "O-CASEA · Timeline" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: /Open case/ }));
    await waitFor(() => expect(router.state.location.pathname).toBe("/dashboard/cases/case-a"));
  });

  it("shows the overview's tiles and the four most recent items", async () => {
    answer();
    renderAt("/dashboard/constituents/k%201?tab=overview");
    await screen.findByRole("heading", { name: "Recent activity" });
    const tiles = document.querySelector("[data-overview-tiles]")!;
    expect(tiles.textContent).toBe("Open2Closed1Total3");
    const panel = screen.getByRole("tabpanel");
    expect(within(panel).queryByText(/Case opened/)).toBeNull();
    expect(within(panel).getByText(/logged a call with Passport Office/)).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "View activity" }));
    // The activity tab: every item, with the filters.
    await screen.findByText(/Case opened · assigned to Ana Lopez/);
  });

  it.each<[string, Answers, string, string | null]>([
    [
      "activity failed without cases",
      {
        activity: { status: 500 },
        record: { status: 200, body: { constituent: person, cases: [] } },
      },
      "Couldn't load this record",
      null,
    ],
    [
      "activity failed with cases",
      { activity: { status: 500 } },
      "Couldn't load activity",
      "Open2Closed1Total3",
    ],
    [
      "nothing at all",
      {
        activity: { status: 200, body: [] },
        record: { status: 200, body: { constituent: person, cases: [] } },
      },
      "Nothing on file yet",
      null,
    ],
    [
      "no activity with cases",
      { activity: { status: 200, body: [] } },
      "No activity yet",
      "Open2Closed1Total3",
    ],
  ])("overview: %s", async (_, answers, text, tiles) => {
    answer(answers);
    renderAt("/dashboard/constituents/k%201?tab=overview");
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(document.querySelector("[data-overview-tiles]")?.textContent ?? null).toBe(tiles);
  });

  it("shows the empty record: no cases and the assistant box on every tab", async () => {
    answer({
      record: { status: 200, body: { constituent: person, cases: [] } },
      documents: { status: 200, body: [] },
      appointments: { status: 200, body: [] },
      audit: { status: 200, body: [] },
      profile: { status: 200, body: {} },
    });
    renderAt("/dashboard/constituents/k%201");
    expect(await screen.findByText("No cases")).toBeInTheDocument();
    expect(screen.getByText("Select a case to see similar files.")).toBeInTheDocument();
    expect(await screen.findByText("No details on file")).toBeInTheDocument();
    expect(await screen.findByText("No upcoming visit")).toBeInTheDocument();
    for (const [name, text] of [
      ["Documents", "No documents"],
      ["Appointments", "No appointments"],
      ["Audit log", "No audit entries"],
    ]) {
      await userEvent.click(tab(name!));
      expect(await screen.findByText(text!)).toBeInTheDocument();
      expect(screen.getByText("Select a case to see similar files.")).toBeInTheDocument();
    }
  });

  it("shows the side column's details and the next visit", async () => {
    answer();
    renderAt("/dashboard/constituents/k%201?tab=activity");
    const details = await waitFor(() => {
      const found = document.querySelector("[data-profile-details]");
      expect(found).not.toBeNull();
      return found!;
    });
    expect(details.textContent).toBe(
      "RidingNorthfieldConstituent sinceMar 2024Consent on fileYesHouseholdRoy familyLabelsNeeds/InterpreterNeeds · InterpreterHousingHousing",
    );
    expect(screen.getByText("Select a case to see similar files.")).toBeInTheDocument();
    const next = document.querySelector("[data-next-visit]")!;
    expect(next.textContent).toMatch(/^Wed, May 6 · \d+:30 [AP]M · with Ana LopezBring passport$/);
  });

  it("lists documents newest first and appointments oldest first", async () => {
    answer();
    renderAt("/dashboard/constituents/k%201?tab=documents");
    const documents = await screen.findByRole("list", { name: "Documents" });
    expect(
      within(documents)
        .getAllByRole("listitem")
        .map((li) => li.textContent),
    ).toEqual(["new.pdfJan 1, 2025", "old.pdfO-CASEAJan 1, 2024", "undated.png—"]);
    await userEvent.click(tab(/^Appointments/));
    const visits = await screen.findByRole("list", { name: "Appointments" });
    const items = within(visits)
      .getAllByRole("listitem")
      .map((li) => li.textContent);
    expect(items[0]).toMatch(/^Wed, May 6 · .* · with Sam$/);
    expect(items[1]).toMatch(/with Ana LopezBring passport$/);
  });

  it("shows the audit log newest first with labels, actions and values", async () => {
    answer();
    renderAt("/dashboard/constituents/k%201?tab=audit");
    const table = await screen.findByRole("table");
    expect(table).toHaveAccessibleDescription("Most recent first · entries can't be edited");
    const rows = within(table).getAllByRole("row").slice(1);
    const cells = rows.map((row) =>
      within(row)
        .getAllByRole("cell")
        .slice(1)
        .map((cell) => cell.textContent),
    );
    expect(cells).toEqual([
      ["SStaff", "Updated", "Email", "—", "helene.roy@example.org"],
      ["SStaff", "Updated", "Preferred contact", "Phone", "Walk-in"],
      ["ALAna Lopez", "Created", "Record", "—", "Hélène Roy"],
      ["SStaff", "Updated", "Postal code", "false", '{"code":"K1A"}'],
    ]);
    expect(within(rows[0]!).getAllByRole("cell")[5]!.querySelector("wbr")).not.toBeNull();
    expect(rows[3]!.querySelector("time")).toHaveAttribute("datetime", "someday");
    expect(rows[3]!.querySelector("time")).toHaveTextContent("—");
  });

  it("fails each further read on its own; a retry re-runs only that read", async () => {
    let profileCalls = 0;
    answer({ documents: { status: 500 } });
    fakeHost.on(path("/profile"), () =>
      ++profileCalls === 1 ? { status: 503 } : { status: 200, body: { riding: "Eastside" } },
    );
    renderAt("/dashboard/constituents/k%201?tab=documents");
    expect(await screen.findByText("Couldn't load documents")).toBeInTheDocument();
    expect(await screen.findByText("Couldn't load details")).toBeInTheDocument();
    expect(tab("Documents")).toBeInTheDocument();
    const before = requested().length;
    const details = screen
      .getByText("Couldn't load details")
      .closest("[role=alert]") as HTMLElement;
    await userEvent.click(within(details).getByRole("button", { name: "Try again" }));
    await screen.findByText("Eastside", { selector: "dd" });
    expect(requested().slice(before)).toEqual([path("/profile")]);
  });

  it("leaves for the sign-in screen when a further read answers 403", async () => {
    answer({ audit: { status: 403 } });
    const router = renderAt("/dashboard/constituents/k%201");
    await waitFor(() => expect(router.state.location.pathname).toBe("/login"));
    expect(router.state.historyAction).toBe("REPLACE");
  });
});
