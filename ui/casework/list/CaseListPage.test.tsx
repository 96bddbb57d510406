import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, Outlet, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runCommand } from "../../foundation/commands/registry";
import { setNavigationRouter } from "../../foundation/navigation/navigate";
import { ACTIVE_ORG_KEY, CASE_STATUS_KEY } from "../../foundation/stores/sessionStore";
import { fakeHost, type FakeAnswer } from "../../foundation/testing/fakeHost";
import { RouteError } from "../../foundation/ui/RouteError";
import type { WorkspaceContext } from "../../foundation/workspace/context";
import { caseBrowserStore } from "../records/caseBrowserStore";
import { CaseListPage } from "./CaseListPage";
import { CasesOutlet } from "./CasesOutlet";
import { caseListLoader } from "./loader";

vi.mock("../../foundation/transport/bridge", async () =>
  (await import("../../foundation/testing/fakeHost")).fakeBridgeModule(),
);

const context: WorkspaceContext = {
  user: { id: "u1", name: "Ana Lopez", email: "ana@example.org" },
  organizations: [{ id: "o1", name: "Riverside", slug: "riverside", role: "admin" }],
  activeOrgId: "o1",
  summary: null,
  switchOrg: async () => undefined,
};

const record = (id: string, fields: Record<string, unknown> = {}) => ({
  id,
  title: `Case ${id}`,
  status: "need_more_info",
  openedAt: new Date(Date.now() - 3 * 86400000).toISOString(),
  ...fields,
});

const listRequests = () =>
  fakeHost.requests.filter((r) => r.path.startsWith("/api/crm/cases?")).map((r) => r.path);

function renderAt(path: string) {
  const router = createMemoryRouter(
    [
      {
        path: "/dashboard",
        element: <Outlet context={context} />,
        children: [
          { index: true, element: <p>Board screen</p> },
          {
            path: "cases",
            element: <CasesOutlet />,
            errorElement: <RouteError label="cases" />,
            children: [
              {
                index: true,
                loader: caseListLoader,
                element: <CaseListPage />,
                errorElement: <RouteError label="cases" />,
              },
              { path: ":caseId", element: <p>Case page</p> },
            ],
          },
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

const here = (router: ReturnType<typeof renderAt>) =>
  router.state.location.pathname + router.state.location.search;

beforeEach(() => {
  fakeHost.reset();
  sessionStorage.setItem(ACTIVE_ORG_KEY, "o1");
  caseBrowserStore.update({ selectedCaseId: null, layout: "list", view: "my_queue", search: "" });
});

afterEach(() => setNavigationRouter(null));

/** Answers every case list request by its query, in the order the service would. */
function serveCases(handler: (params: URLSearchParams) => FakeAnswer | Promise<FakeAnswer>) {
  const original = fakeHost.routes.get.bind(fakeHost.routes);
  fakeHost.routes.get = (key: string) => {
    if (key.startsWith("GET /api/crm/cases?")) {
      return () => handler(new URLSearchParams(key.slice(key.indexOf("?") + 1)));
    }
    return original(key);
  };
}

describe("the case list page", () => {
  it("lists the service's records for the address's filters, dropping unusable ones", async () => {
    serveCases(() => ({
      status: 200,
      body: [
        record("c1", {
          constituentFirstName: "Maria",
          constituentLastName: "Silva",
          city: "Halifax",
          province: "NS",
          assignedToName: "Bo Chen",
          priority: "urgent",
          status: "waiting_on_client",
        }),
        record("c2", { priority: "low_touch" }),
        { id: "   ", title: "no id" },
        { id: "c3", title: "  " },
        "junk",
      ],
    }));
    renderAt("/dashboard/cases?queue=mine&status=closed&contactMethod=phone&search=hydro%20bill");
    const list = await screen.findByRole("list", { name: "Cases" });
    expect(listRequests()).toEqual([
      "/api/crm/cases?organizationId=o1&status=closed&search=hydro+bill&queue=mine&contactMethod=phone",
    ]);
    const rows = within(list).getAllByRole("button");
    expect(rows).toHaveLength(2);
    expect(rows[0]).toHaveTextContent("Maria Silva · Halifax, NS · Assigned to Bo Chen");
    expect(rows[0]).toHaveTextContent("Waiting on client");
    expect(rows[0]).toHaveTextContent("Urgent");
    expect(rows[1]).toHaveTextContent("Low touch");
    expect(within(rows[0]!).getByText("3d")).toHaveAttribute(
      "title",
      expect.stringMatching(/^Opened /),
    );
    expect(screen.getByText("2 files")).toBeInTheDocument();
    expect(screen.getByRole("navigation", { name: "Breadcrumb" })).toHaveTextContent(
      "Riverside/Cases/My queue",
    );
    expect(screen.getByLabelText("Search cases")).toHaveValue("hydro bill");
    expect(screen.getByRole("tab", { name: "Closed" })).toHaveAttribute("aria-selected", "true");
    expect(document.title).toBe("Cases — Ombrel CRM");
  });

  it("writes the filters to the address, replacing, and the search 200 ms after typing", async () => {
    serveCases(() => ({ status: 200, body: [record("c1")] }));
    const router = renderAt("/dashboard/cases?queue=open");
    const user = userEvent.setup();
    await screen.findByRole("list", { name: "Cases" });
    await user.click(screen.getByRole("tab", { name: "Waiting on department" }));
    await waitFor(() =>
      expect(here(router)).toBe("/dashboard/cases?queue=open&status=waiting_on_department"),
    );
    await user.selectOptions(screen.getByLabelText("Contact method"), "walk_in");
    await waitFor(() => expect(router.state.location.search).toContain("contactMethod=walk_in"));
    await user.type(screen.getByLabelText("Search cases"), "pass");
    expect(router.state.location.search).not.toContain("search=");
    await waitFor(() => expect(router.state.location.search).toContain("search=pass"));
    expect(listRequests().at(-1)).toBe(
      "/api/crm/cases?organizationId=o1&status=waiting_on_department&search=pass&queue=open&contactMethod=walk_in",
    );
    await user.keyboard("{Escape}");
    await waitFor(() => expect(router.state.location.search).not.toContain("search="));
    expect(router.state.historyAction).toBe("REPLACE");
  });

  it("lets a view chosen while a cleared search waits win over that search's write", async () => {
    let release: () => void = () => undefined;
    serveCases((params) =>
      params.get("queue") === "open"
        ? new Promise<FakeAnswer>((resolve) => {
            release = () => resolve({ status: 200, body: [record("c9")] });
          })
        : { status: 200, body: [record("c1")] },
    );
    const router = renderAt("/dashboard/cases?status=waiting_on_client&search=bridge");
    const user = userEvent.setup();
    await screen.findByRole("list", { name: "Cases" });
    await user.click(screen.getByRole("button", { name: "Clear search" }));
    // The sidebar's view, whose list is still on its way when the search's write comes due.
    void router.navigate("/dashboard/cases?queue=open");
    await waitFor(() => expect(router.state.navigation.state).toBe("loading"));
    await act(() => new Promise((resolve) => setTimeout(resolve, 350)));
    release();
    await waitFor(() => expect(router.state.navigation.state).toBe("idle"));
    await act(() => new Promise((resolve) => setTimeout(resolve, 250)));
    expect(here(router)).toBe("/dashboard/cases?queue=open");
    expect(await screen.findByText("Case c9")).toBeInTheDocument();
  });

  it("clears the filters but keeps the queue, and tells an empty office from an empty search", async () => {
    serveCases((params) => ({
      status: 200,
      body: params.get("status") === "all" && !params.get("search") ? [] : [],
    }));
    const router = renderAt("/dashboard/cases?queue=mine&status=closed&search=zzz");
    expect(await screen.findByText("No cases matched")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Clear filters" }));
    await waitFor(() => expect(here(router)).toBe("/dashboard/cases?queue=mine"));
    expect(await screen.findByText("No cases yet")).toBeInTheDocument();
    expect(screen.getByLabelText("Search cases")).toHaveValue("");
  });

  it.each<[string, FakeAnswer, string]>([
    ["an answer that is no list", { status: 200, body: { cases: [] } }, "Couldn't load cases"],
    ["a failure", { status: 500 }, "Couldn't load cases"],
    ["a 404", { status: 404 }, "cases isn't available"],
  ])("shows the error with its retry for %s", async (_name, answer, title) => {
    serveCases(() => answer);
    renderAt("/dashboard/cases");
    expect(await screen.findByText(title)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Try again" })).toBeInTheDocument();
  });

  it("goes to sign in on a 401 and forgets the local case changes", async () => {
    sessionStorage.setItem(CASE_STATUS_KEY, "{}");
    serveCases(() => ({ status: 401 }));
    const router = renderAt("/dashboard/cases");
    expect(await screen.findByText("Sign-in screen")).toBeInTheDocument();
    expect(router.state.location.pathname).toBe("/login");
    expect(sessionStorage.getItem(CASE_STATUS_KEY)).toBeNull();
  });

  it("moves the selection with next and previous and opens it", async () => {
    serveCases(() => ({ status: 200, body: [record("a"), record("b"), record("c")] }));
    const router = renderAt("/dashboard/cases?queue=open");
    await screen.findByRole("list", { name: "Cases" });
    // The page binds its commands in an effect after the list shows: until then a run does nothing.
    await waitFor(() => {
      act(() => void runCommand("previous"));
      expect(caseBrowserStore.getSnapshot().selectedCaseId).toBe("c");
    });
    act(() => void runCommand("next"));
    expect(caseBrowserStore.getSnapshot().selectedCaseId).toBe("c");
    act(() => void runCommand("previous"));
    expect(caseBrowserStore.getSnapshot().selectedCaseId).toBe("b");
    expect(screen.getByRole("button", { current: true })).toHaveAttribute("data-case-id", "b");
    act(() => void runCommand("open"));
    await waitFor(() => expect(here(router)).toBe("/dashboard/cases/b?queue=open"));
  });

  it("switches to the board with the method view and the search, also for view=kanban", async () => {
    serveCases(() => ({ status: 200, body: [record("a")] }));
    const router = renderAt("/dashboard/cases?queue=open&contactMethod=phone");
    await screen.findByRole("list", { name: "Cases" });
    await userEvent.type(screen.getByLabelText("Search cases"), "hydro ");
    await userEvent.click(screen.getByRole("button", { name: "Board" }));
    await waitFor(() => expect(here(router)).toBe("/dashboard"));
    expect(caseBrowserStore.getSnapshot()).toMatchObject({
      layout: "board",
      view: "phone",
      search: "hydro",
    });

    caseBrowserStore.update({ layout: "list" });
    const requestsBefore = listRequests().length;
    const second = renderAt("/dashboard/cases?queue=unassigned&view=kanban");
    await waitFor(() => expect(here(second)).toBe("/dashboard"));
    expect(second.state.historyAction).toBe("REPLACE");
    expect(caseBrowserStore.getSnapshot()).toMatchObject({
      layout: "board",
      view: "unassigned",
      search: "hydro",
    });
    expect(listRequests()).toHaveLength(requestsBefore);
  });
});
