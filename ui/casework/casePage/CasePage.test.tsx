import { act, configure, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, Outlet, RouterProvider } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { runCommand } from "../../foundation/commands/registry";
import { setNavigationRouter } from "../../foundation/navigation/navigate";
import { ACTIVE_ORG_KEY } from "../../foundation/stores/sessionStore";
import { fakeHost, type FakeAnswer } from "../../foundation/testing/fakeHost";
import { RouteError } from "../../foundation/ui/RouteError";
import type { WorkspaceContext } from "../../foundation/workspace/context";
import type { ApiRequest } from "../../foundation/transport/api";
import { CasesOutlet } from "../list/CasesOutlet";
import { caseDetailLoader } from "./caseDetail";
import { CasePageRoute } from "./CasePage";

vi.mock("../../foundation/transport/bridge", async () =>
  (await import("../../foundation/testing/fakeHost")).fakeBridgeModule(),
);

// The page mounts a good deal at once: give slow, shared machines time to draw it.
configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 20_000 });

const context: WorkspaceContext = {
  user: { id: "u1", name: "Ana Lopez", email: "ana@example.org" },
  organizations: [{ id: "o1", name: "Riverside", slug: "riverside", role: "admin" }],
  activeOrgId: "o1",
  summary: null,
  switchOrg: async () => undefined,
};

const CASE = "/api/crm/cases/c1?organizationId=o1";
const day = 86_400_000;

function caseRecord(fields: Record<string, unknown> = {}) {
  return {
    id: "c1",
    title: "Passport renewal",
    status: "call",
    priority: "high_priority",
    contactMethod: "phone",
    constituentFirstName: "Marie",
    constituentLastName: "Roy",
    constituentEmail: "marie@example.org",
    openedAt: "2026-01-05T10:00:00Z",
    ...fields,
  };
}

function detail(fields: Record<string, unknown> = {}, caseFields: Record<string, unknown> = {}) {
  return {
    case: caseRecord(caseFields),
    notes: [],
    interactions: [],
    documents: [],
    contacts: [{ id: "k1", name: "Dr. Paul", organizationName: "Clinic" }],
    ...fields,
  };
}

/** Serves the detail (a function is asked anew on every load) and the page's side panels. */
function serve(answer: FakeAnswer | (() => FakeAnswer)) {
  fakeHost.on(`GET ${CASE}`, typeof answer === "function" ? answer : () => answer);
  fakeHost.on("GET /api/crm/cases/c1/audit?organizationId=o1", { status: 200, body: [] });
  fakeHost.on("POST /api/crm/cases/suggestions?organizationId=o1", {
    status: 200,
    body: { similarCases: [] },
  });
}

function renderPage(path = "/dashboard/cases/c1?queue=mine") {
  const router = createMemoryRouter(
    [
      {
        path: "/dashboard",
        element: <Outlet context={context} />,
        children: [
          {
            path: "cases",
            element: <CasesOutlet />,
            children: [
              { index: true, element: <p>Case list</p> },
              {
                path: ":caseId",
                loader: caseDetailLoader,
                element: <CasePageRoute />,
                errorElement: <RouteError label="this case" />,
              },
            ],
          },
          { path: "templates", element: <p>Templates screen</p> },
        ],
      },
      { path: "/login", element: <p>Sign-in screen</p> },
    ],
    { initialEntries: [path] },
  );
  setNavigationRouter(router);
  render(<RouterProvider router={router} />);
  return router;
}

const sent = (method: string, path: string) =>
  fakeHost.requests.filter((r) => r.method === method && r.path === path);
const bodyOf = (request: ApiRequest | undefined) => (request ? fakeHost.bodyOf(request) : null);
const sheet = () => document.querySelector<HTMLElement>("[data-compose-sheet]")!;

beforeEach(() => {
  fakeHost.reset();
  sessionStorage.setItem(ACTIVE_ORG_KEY, "o1");
});

// The page binds its commands in an effect after the heading shows: until then a run does nothing.
async function runOnceBound(name: string) {
  await waitFor(() => {
    let ran = false;
    act(() => {
      ran = runCommand(name);
    });
    expect(ran).toBe(true);
  });
}

describe("loading and bad input", () => {
  it("renders a detail with missing lists, unknown types and statuses, and unparsable dates", async () => {
    serve({
      status: 200,
      body: {
        case: caseRecord({ status: "made_up", dueAt: "soon", priority: undefined }),
        interactions: [
          { id: "i1", type: "call", body: "Left a message", occurredAt: "2026-01-06T10:00:00Z" },
          { id: "i2", type: "fax", body: "Odd one", occurredAt: "yesterday-ish" },
          { type: "email", body: "no id, dropped" },
        ],
        statusEvents: [{ id: "s1", createdAt: "2026-01-07T10:00:00Z", toStatus: "weird" }],
        documents: [{ id: "d1", filename: "no-time.pdf" }],
        contacts: "not a list",
      },
    });
    renderPage();
    expect(
      await screen.findByRole("heading", { name: "Passport renewal", level: 1 }),
    ).toBeVisible();
    const panel = document.querySelector("[data-case-panel]")!;
    expect(panel.querySelector("[data-case-status]")).toHaveTextContent("Need more info");
    expect(panel).toHaveTextContent("normal");
    // A service "call" is no "phone_call": it shows as an email.
    expect(screen.getByText("Left a message").closest("[data-kind]")).toHaveAttribute(
      "data-kind",
      "email",
    );
    expect(screen.getByText("Undated")).toBeInTheDocument();
    expect(screen.getByText(/moved this to Need more info/)).toBeInTheDocument();
    expect(screen.queryByText("no id, dropped")).toBeNull();
    expect(screen.queryByText("no-time.pdf")).toBeNull();
    expect(screen.getByRole("button", { name: "Add a tag" })).toBeInTheDocument();
    expect(document.querySelectorAll("[data-labels-row] [data-label-chip]")).toHaveLength(0);
    expect(screen.getByRole("tab", { name: "Documents 1" })).toBeInTheDocument();
    expect(screen.getByRole("tab", { name: "Contacts" })).toBeInTheDocument();
  });

  it.each([
    [404, "this case isn't available", "It may have been removed, or the link is out of date."],
    [500, "Couldn't load this case", "Check the connection and try again."],
  ])("a %i shows %s", async (status, title, detailText) => {
    serve({ status });
    renderPage();
    expect(await screen.findByText(title)).toBeInTheDocument();
    expect(screen.getByText(detailText)).toBeInTheDocument();
  });

  it("shows a due date that has passed in red, and one to come not", async () => {
    const yesterday = new Date(Date.now() - day).toISOString();
    let due = yesterday;
    serve(() => ({ status: 200, body: detail({}, { dueAt: due }) }));
    const router = renderPage();
    const line = await screen.findByText(/· Due/);
    expect(line).toHaveAttribute("data-overdue", "true");
    due = new Date(Date.now() + day).toISOString();
    await act(() => router.revalidate());
    await waitFor(() => expect(screen.getByText(/· Due/)).not.toHaveAttribute("data-overdue"));
  });

  it("keeps the list's query in the breadcrumb and the way back", async () => {
    serve({ status: 200, body: detail() });
    const router = renderPage("/dashboard/cases/c1?queue=open&search=pass");
    await screen.findByRole("heading", { level: 1 });
    const crumbs = screen.getByRole("navigation", { name: "Breadcrumb" });
    expect(within(crumbs).getByRole("link", { name: "Cases" })).toHaveAttribute(
      "href",
      "/dashboard/cases?queue=open&search=pass",
    );
    await userEvent
      .setup({ delay: null })
      .click(screen.getByRole("link", { name: "Back to cases" }));
    await waitFor(() =>
      expect(router.state.location.pathname + router.state.location.search).toBe(
        "/dashboard/cases?queue=open&search=pass",
      ),
    );
  });
});

describe("composing", () => {
  it("restores the draft when saving fails, with the recipient back on the constituent", async () => {
    const user = userEvent.setup({ delay: null });
    serve({ status: 200, body: detail() });
    fakeHost.on("POST /api/crm/cases/c1/interactions?organizationId=o1", { status: 500 });
    renderPage();
    await screen.findByRole("heading", { level: 1 });
    await user.click(screen.getByRole("button", { name: /Log call/ }));
    expect(sheet()).toHaveAttribute("data-open", "true");
    expect(screen.getByRole("dialog", { name: "Log call" })).toBeInTheDocument();

    await user.selectOptions(screen.getByRole("combobox", { name: "Call with" }), "+ New contact…");
    await user.type(screen.getByLabelText("New contact name (required)"), "  Jo Case  ");
    await user.type(screen.getByLabelText("New contact phone"), " 555-0101 ");
    await user.type(screen.getByLabelText("Call description"), "  Talked it through  ");
    await user.selectOptions(screen.getByRole("combobox", { name: "Then set status" }), "Hold");
    await user.click(screen.getByRole("button", { name: "Log call" }));

    const [request] = sent("POST", "/api/crm/cases/c1/interactions?organizationId=o1");
    expect(bodyOf(request)).toEqual({
      type: "phone_call",
      body: "Talked it through",
      status: "hold",
      newContact: { name: "Jo Case", phone: "555-0101" },
    });
    expect(
      await screen.findByText("Couldn't save — your draft was restored. Please try again."),
    ).toBeVisible();
    expect(sheet()).toHaveAttribute("data-open", "true");
    expect(screen.getByRole("dialog", { name: "Log call" })).toBeInTheDocument();
    expect(screen.getByLabelText("Call description")).toHaveValue("Talked it through");
    expect(screen.getByRole("combobox", { name: "Then set status" })).toHaveValue("hold");
    expect(screen.getByRole("combobox", { name: "Call with" })).toHaveValue("constituent");
    expect(screen.queryByLabelText("New contact name (required)")).toBeNull();
    expect(document.querySelector('[data-pending="true"]')).toBeNull();
    // Editing the text clears the error.
    await user.type(screen.getByLabelText("Call description"), "!");
    expect(
      screen.queryByText("Couldn't save — your draft was restored. Please try again."),
    ).toBeNull();
  });

  it("shows the note at once as Saving…, sends Keep as no status, and drops it when the case reloads", async () => {
    const user = userEvent.setup({ delay: null });
    let notes: unknown[] = [];
    serve(() => ({ status: 200, body: detail({ notes }) }));
    let release: (answer: FakeAnswer) => void = () => undefined;
    fakeHost.on(
      "POST /api/crm/cases/c1/notes?organizationId=o1",
      () => new Promise<FakeAnswer>((resolve) => (release = resolve)),
    );
    renderPage();
    await screen.findByRole("heading", { level: 1 });
    await runOnceBound("note");
    const note = await screen.findByRole("textbox", { name: "Internal note" });
    await user.type(note, "Called the passport office");
    await user.keyboard("{Control>}{Enter}{/Control}");

    expect(sheet()).toHaveAttribute("data-open", "false");
    expect(sheet()).toHaveAttribute("aria-hidden", "true");
    const pending = document.querySelector('[data-pending="true"]')!;
    expect(pending).toHaveTextContent("Ana Lopez added an internal note");
    expect(pending).toHaveTextContent("Saving…");
    const [request] = sent("POST", "/api/crm/cases/c1/notes?organizationId=o1");
    expect(bodyOf(request)).toEqual({ body: "Called the passport office", isPrivate: true });

    notes = [
      {
        id: "n1",
        body: "Called the passport office",
        createdAt: new Date().toISOString(),
        createdByName: "Ana Lopez",
      },
    ];
    await act(async () => release({ status: 201, body: {} }));
    await waitFor(() => expect(document.querySelector('[data-pending="true"]')).toBeNull());
    expect(document.querySelector('[data-entry-id="n1"]')).toHaveTextContent(
      "Called the passport office",
    );
    expect(screen.getByRole("button", { name: /Internal note/ })).toHaveTextContent(
      "Only staff can see it",
    );
  });

  it("keeps the draft when the sheet closes with Escape, and says so on the tile", async () => {
    const user = userEvent.setup({ delay: null });
    serve({ status: 200, body: detail() });
    renderPage();
    await screen.findByRole("heading", { level: 1 });
    const replyTile = screen.getByRole("button", { name: /^Reply/ });
    await user.click(replyTile);
    await user.type(await screen.findByRole("textbox", { name: "Reply message" }), "Booked");
    const outside = vi.fn();
    window.addEventListener("keydown", outside);
    await user.keyboard("{Escape}");
    window.removeEventListener("keydown", outside);
    expect(outside).not.toHaveBeenCalled();
    expect(sheet()).toHaveAttribute("data-open", "false");
    expect(replyTile).toHaveTextContent("Draft saved. Pick up where you left off.");
    expect(replyTile).toHaveFocus();
    // Switching modes keeps the text.
    await user.click(screen.getByRole("button", { name: /Internal note/ }));
    expect(screen.getByRole("textbox", { name: "Internal note" })).toHaveValue("Booked");
  });

  it("focuses the text area once the sheet is up, unless the user has moved the focus meanwhile", async () => {
    const user = userEvent.setup({ delay: null });
    serve({ status: 200, body: detail() });
    renderPage();
    await screen.findByRole("heading", { level: 1 });
    const tile = screen.getByRole("button", { name: /Log call/ });
    await user.click(tile);
    const description = screen.getByLabelText("Call description");
    await waitFor(() => expect(description).toHaveFocus());

    await user.keyboard("{Escape}");
    expect(tile).toHaveFocus();
    await user.click(tile);
    await user.selectOptions(screen.getByRole("combobox", { name: "Call with" }), "+ New contact…");
    const name = screen.getByLabelText("New contact name (required)");
    await user.click(name);
    await user.keyboard("Jo");
    await act(() => new Promise((resolve) => setTimeout(resolve, 300)));
    await user.keyboard(" Tester");
    expect(name).toHaveFocus();
    expect(name).toHaveValue("Jo Tester");
    expect(description).toHaveValue("");
  });

  it("refuses a template slot left unfilled", async () => {
    const user = userEvent.setup({ delay: null });
    serve({ status: 200, body: detail() });
    renderPage();
    await screen.findByRole("heading", { level: 1 });
    await runOnceBound("reply");
    await user.type(await screen.findByRole("textbox", { name: "Reply message" }), "Dear {{when}");
    expect(screen.getByRole("button", { name: "Send reply" })).toBeDisabled();
    act(() => {
      runCommand("send");
    });
    expect(await within(sheet()).findByRole("alert")).toHaveTextContent(
      "Fill the highlighted fields before sending.",
    );
    expect(sent("POST", "/api/crm/cases/c1/interactions?organizationId=o1")).toHaveLength(0);
  });

  it("the status command focuses Then set status while the sheet is open, else opens the menu", async () => {
    serve({ status: 200, body: detail() });
    renderPage();
    await screen.findByRole("heading", { level: 1 });
    await runOnceBound("status");
    expect(await screen.findByRole("menu", { name: "Set case status" })).toBeInTheDocument();
    act(() => {
      runCommand("call");
    });
    act(() => {
      runCommand("status");
    });
    expect(screen.getByRole("combobox", { name: "Then set status" })).toHaveFocus();
    expect(screen.getByRole("option", { name: "Keep “Call”" })).toBeInTheDocument();
  });
});

describe("status, assignment and labels", () => {
  it("closes on the current status without a request, keeps the menu open on a 403", async () => {
    const user = userEvent.setup({ delay: null });
    serve({ status: 200, body: detail() });
    fakeHost.on(`PATCH ${CASE}`, { status: 403 });
    renderPage();
    await screen.findByRole("heading", { level: 1 });
    const tile = screen.getByRole("button", { name: /Update status/ });
    expect(tile).toHaveTextContent("Now Call");
    await user.click(tile);
    const menu = screen.getByRole("menu", { name: "Set case status" });
    const current = within(menu).getByRole("menuitemradio", { checked: true });
    expect(current).toHaveTextContent("Call");
    expect(within(current).getByRole("img", { name: "Current status" })).toBeInTheDocument();
    await user.click(current);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(sent("PATCH", CASE)).toHaveLength(0);

    await user.click(tile);
    await user.click(within(screen.getByRole("menu")).getByRole("menuitemradio", { name: /Hold/ }));
    expect(await screen.findByText("You can't change the status of this case.")).toBeVisible();
    expect(screen.getByRole("menu", { name: "Set case status" })).toBeInTheDocument();
    expect(bodyOf(sent("PATCH", CASE)[0])).toEqual({ status: "hold" });
  });

  it("a status change closes the menu and reloads the case and the audit log", async () => {
    const user = userEvent.setup({ delay: null });
    let status = "call";
    serve(() => ({ status: 200, body: detail({}, { status }) }));
    fakeHost.on(`PATCH ${CASE}`, (request) => {
      status = (fakeHost.bodyOf(request) as { status: string }).status;
      return { status: 200, body: {} };
    });
    renderPage();
    await screen.findByRole("heading", { level: 1 });
    const audits = () => sent("GET", "/api/crm/cases/c1/audit?organizationId=o1").length;
    await waitFor(() => expect(audits()).toBe(1));
    await user.click(screen.getByRole("button", { name: /Update status/ }));
    await user.click(screen.getByRole("menuitemradio", { name: /Review/ }));
    await waitFor(() =>
      expect(document.querySelector("[data-case-status]")).toHaveTextContent("Review"),
    );
    expect(screen.queryByRole("menu")).toBeNull();
    await waitFor(() => expect(audits()).toBe(2));
  });

  it.each([
    ["assigned to the user", { assignedToUserId: "u1", assignedToName: "Ana Lopez" }, false, true],
    ["unassigned", {}, true, false],
    ["assigned to someone else", { assignedToUserId: "u2", assignedToName: "Bo" }, true, true],
  ])("a case %s offers the right shortcuts", async (_, fields, toMe, unassign) => {
    const user = userEvent.setup({ delay: null });
    serve({ status: 200, body: detail({}, fields) });
    fakeHost.on("GET /api/crm/members?organizationId=o1", {
      status: 200,
      body: [
        { id: "u1", name: "Ana Lopez" },
        { id: "u2", name: "Bo" },
      ],
    });
    renderPage();
    await screen.findByRole("heading", { level: 1 });
    await user.click(document.querySelector<HTMLElement>("[data-assignee-button]")!);
    const list = await screen.findByRole("list", { name: "Assign case to" });
    expect(within(list).queryByRole("button", { name: "Assign to me" }) !== null).toBe(toMe);
    expect(within(list).queryByRole("button", { name: "Unassign" }) !== null).toBe(unassign);
    expect(screen.getByRole("searchbox", { name: "Find someone…" })).toHaveFocus();
  });

  it("assigns to me, and shows the failure while keeping the popover", async () => {
    const user = userEvent.setup({ delay: null });
    serve({ status: 200, body: detail() });
    fakeHost.on("GET /api/crm/members?organizationId=o1", {
      status: 200,
      body: [{ id: "u1", name: "Ana Lopez" }],
    });
    let answer: FakeAnswer | "unreachable" = "unreachable";
    fakeHost.on(`PATCH ${CASE}`, () => answer);
    renderPage();
    await screen.findByRole("heading", { level: 1 });
    await user.click(screen.getByRole("button", { name: "Assign" }));
    await user.click(await screen.findByRole("button", { name: "Assign to me" }));
    expect(await screen.findByText("Couldn't assign. Try again.")).toBeVisible();
    answer = { status: 200, body: {} };
    await user.click(screen.getByRole("button", { name: "Assign to me" }));
    await waitFor(() => expect(screen.queryByRole("list", { name: "Assign case to" })).toBeNull());
    expect(sent("PATCH", CASE).map(bodyOf)).toEqual([
      { assignedToUserId: "u1" },
      { assignedToUserId: "u1" },
    ]);
    expect(sent("GET", "/api/crm/members?organizationId=o1")).toHaveLength(1);
  });

  it("offers a new tag for a valid, unused name and shows a refusal, leaving the labels as the service has them", async () => {
    const user = userEvent.setup({ delay: null });
    const office = [
      { id: "l1", name: "Housing/Repairs", color: "#2563EB" },
      { id: "l2", name: "vip" },
    ];
    serve({ status: 200, body: detail({ labels: [office[0]] }) });
    fakeHost.on("GET /api/crm/labels?organizationId=o1", { status: 200, body: { labels: office } });
    fakeHost.on("POST /api/crm/cases/c1/labels?organizationId=o1", { status: 422 });
    renderPage();
    await screen.findByRole("heading", { level: 1 });
    await user.click(screen.getByRole("button", { name: "Tag" }));
    const search = await screen.findByRole("searchbox", { name: "Find or create a label" });
    expect(search).toHaveFocus();
    expect(await screen.findByRole("radiogroup", { name: /Housing/ })).toBeInTheDocument();
    expect(screen.getByRole("radio", { name: "Housing/Repairs" })).toBeChecked();
    expect(screen.getByRole("checkbox", { name: "vip" })).not.toBeChecked();

    await user.type(search, "Housing / Urgent ");
    const make = screen.getByRole("button", { name: /Make a new tag/ });
    expect(make).toHaveAttribute("data-make-tag", "Housing/Urgent");
    await user.clear(search);
    await user.type(search, "HOUSING/repairs");
    expect(screen.queryByRole("button", { name: /Make a new tag/ })).toBeNull();
    await user.clear(search);
    await user.type(search, "a/b/c");
    expect(screen.queryByRole("button", { name: /Make a new tag/ })).toBeNull();

    await user.clear(search);
    const loads = sent("GET", CASE).length;
    await user.click(screen.getByRole("checkbox", { name: "vip" }));
    expect(await screen.findByText(/A case can carry only one label per group/)).toBeVisible();
    expect(bodyOf(sent("POST", "/api/crm/cases/c1/labels?organizationId=o1")[0])).toEqual({
      labelId: "l2",
    });
    await waitFor(() => expect(sent("GET", CASE).length).toBe(loads + 1));
    expect(screen.getByRole("checkbox", { name: "vip" })).not.toBeChecked();
  });
});

describe("tabs", () => {
  it("shows the contact's kind when it has no title or organization", async () => {
    const user = userEvent.setup({ delay: null });
    serve({
      status: 200,
      body: detail({
        contacts: [{ id: "k9", name: "Service desk", kind: "government_office", role: "Lead" }],
      }),
    });
    renderPage();
    await screen.findByRole("heading", { level: 1 });
    await user.click(screen.getByRole("tab", { name: "Contacts 1" }));
    const card = within(screen.getByRole("tabpanel")).getByText("Service desk").closest("li")!;
    expect(card).toHaveTextContent("government office");
    expect(card).toHaveTextContent("Lead");
  });

  it("shows the details with fallbacks and opens the assignment popover", async () => {
    const user = userEvent.setup({ delay: null });
    serve({ status: 200, body: detail({}, { contactMethod: "fax" }) });
    fakeHost.on("GET /api/crm/members?organizationId=o1", { status: 503 });
    renderPage();
    await screen.findByRole("heading", { level: 1 });
    await user.click(screen.getByRole("tab", { name: "Details" }));
    expect(screen.getByText("No description provided.")).toBeInTheDocument();
    expect(screen.getByText("Contact method").nextElementSibling).toHaveTextContent("Not recorded");
    expect(screen.getByText("Resolved").nextElementSibling).toHaveTextContent("—");
    await user.click(screen.getByRole("button", { name: "Unassigned" }));
    expect(await screen.findByText("Couldn't load staff")).toBeVisible();
  });
});
