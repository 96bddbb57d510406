import { act, configure, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, Outlet, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeHost, fakeBridgeModule } from "../../foundation/testing/fakeHost";
import { setNavigationRouter } from "../../foundation/navigation/navigate";
import type { WorkspaceContext } from "../../foundation/workspace/context";
import { DashboardScreen } from "./DashboardScreen";

vi.mock("../../foundation/transport/bridge", () => fakeBridgeModule());

// The machines that run these are small and shared.
vi.setConfig({ testTimeout: 20_000 });
configure({ asyncUtilTimeout: 5000 });

const office = "o 1";
const q = "organizationId=o+1";

const channelsAnswer = {
  insight: "Email is the busiest channel.",
  buckets: [
    { label: "Dec 1", counts: { email: 3, phone: 4, walk_in: 0, mail: 0, other: 0 } },
    { label: "Dec 8", counts: { email: 1, phone: 0, walk_in: 1, mail: 0, other: 0 } },
  ],
};
const keywordsAnswer = {
  terms: [{ term: "housing", series: [1, 4], delta: -3, comparison: "vs 4 wk" }],
};
const ageAnswer = { buckets: [{ id: "under_7", label: "Under 7 days", count: 4 }], openTotal: 4 };
const issuesAnswer = { issues: [{ label: "Roads, bridges", count: 4 }] };
const staffAnswer = { staff: [{ name: "Ana Lopez", open: 4, over30: 5, medianAgeDays: 2 }] };

function answerAll() {
  for (const bucket of ["day", "week", "month"]) {
    for (const range of ["7d", "8w", "6m"]) {
      fakeHost.on(`GET /api/crm/dashboard/channels?${q}&bucket=${bucket}&range=${range}`, {
        status: 200,
        body: channelsAnswer,
      });
    }
  }
  for (const range of ["7d", "8w", "6m"]) {
    fakeHost.on(`GET /api/crm/dashboard/keywords?${q}&range=${range}`, {
      status: 200,
      body: keywordsAnswer,
    });
  }
  fakeHost.on(`GET /api/crm/dashboard/open-by-age?${q}`, { status: 200, body: ageAnswer });
  fakeHost.on(`GET /api/crm/dashboard/open-by-issue?${q}`, { status: 200, body: issuesAnswer });
  fakeHost.on(`GET /api/crm/dashboard/open-by-staffer?${q}`, { status: 200, body: staffAnswer });
}

function renderScreen(activeOrgId: string | null = office) {
  const context: WorkspaceContext = {
    user: { id: "u1", name: "Ana Lopez", email: "ana@example.org" },
    organizations: [{ id: office, name: "Riverside", slug: "riverside", role: "member" }],
    activeOrgId,
    summary: null,
    switchOrg: async () => {},
  };
  const router = createMemoryRouter(
    [
      { path: "/login", element: <p>Sign-in screen</p> },
      {
        path: "/dashboard",
        element: <Outlet context={context} />,
        children: [{ path: "overview", element: <DashboardScreen /> }],
      },
    ],
    { initialEntries: ["/dashboard/overview"] },
  );
  setNavigationRouter(router);
  render(<RouterProvider router={router} />);
  return router;
}

const panel = (id: string) => document.querySelector<HTMLElement>(`[data-panel="${id}"]`)!;
const panelState = (id: string) => panel(id).getAttribute("data-panel-state");
const allReady = () =>
  waitFor(() => {
    for (const id of ["channels", "keywords", "age", "issues", "staffers"]) {
      expect(panelState(id)).toBe("ready");
    }
  });
const requested = () => fakeHost.requests.map((r) => `${r.method} ${r.path}`);

beforeEach(() => fakeHost.reset());
afterEach(() => setNavigationRouter(null));

describe("DashboardScreen", () => {
  it("loads the five panels and draws them", async () => {
    answerAll();
    renderScreen();
    await allReady();
    expect(document.title).toBe("Dashboard — Ombrel");
    expect(requested().sort()).toEqual(
      [
        `GET /api/crm/dashboard/channels?${q}&bucket=week&range=8w`,
        `GET /api/crm/dashboard/keywords?${q}&range=8w`,
        `GET /api/crm/dashboard/open-by-age?${q}`,
        `GET /api/crm/dashboard/open-by-issue?${q}`,
        `GET /api/crm/dashboard/open-by-staffer?${q}`,
      ].sort(),
    );
    const chart = screen.getByRole("img", { name: "Inbound cases by contact method" });
    expect(chart.querySelectorAll("rect[data-channel]")).toHaveLength(4);
    expect(
      [...chart.querySelectorAll("[data-tick]")].map((t) => t.getAttribute("data-tick")),
    ).toEqual(["0", "2.5", "5", "7.5"]);
    expect(chart.querySelector("title")!.textContent).toBe("Dec 1 Email: 3");
    // Axis values and period labels are page text over the drawing, none inside it.
    expect(chart.querySelectorAll("text")).toHaveLength(0);
    const labels = chart.parentElement!.querySelector("[data-chart-labels]")!;
    expect(labels).toHaveAttribute("aria-hidden", "true");
    expect([...labels.children].map((label) => label.textContent)).toEqual([
      "0",
      "2.5",
      "5",
      "7.5",
      "Dec 1",
      "Dec 8",
    ]);
    const table = screen.getByRole("table", { name: "Inbound cases by contact method" });
    expect(within(table).getAllByRole("row")).toHaveLength(3);
    expect(screen.getByText("Email is the busiest channel.")).toBeInTheDocument();
    expect(
      within(panel("keywords")).getByText("▼ 3 vs 4 wk", { selector: "[data-change]" }),
    ).toBeInTheDocument();
    expect(within(panel("age")).getByText("4 open")).toBeInTheDocument();
    const older = panel("staffers").querySelector("[data-older]")!;
    expect(older.textContent).toBe("5");
    expect(older.className).toContain("text-destructive");
    expect(screen.getByRole("button", { name: /Export CSV/ })).toBeEnabled();
  });

  it("fails only the panel whose answer is malformed, and its retry repeats its request", async () => {
    answerAll();
    let calls = 0;
    fakeHost.on(`GET /api/crm/dashboard/open-by-staffer?${q}`, () => {
      calls += 1;
      return calls === 1
        ? { status: 200, body: { staff: [{ name: "Ana", open: 1, over30: "2" }] } }
        : { status: 200, body: staffAnswer };
    });
    renderScreen();
    await waitFor(() => expect(panelState("staffers")).toBe("error"));
    for (const id of ["channels", "keywords", "age", "issues"]) {
      await waitFor(() => expect(panelState(id)).toBe("ready"));
    }
    expect(
      within(panel("staffers")).getByText("Couldn't load open by staffer"),
    ).toBeInTheDocument();
    await userEvent.click(within(panel("staffers")).getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(panelState("staffers")).toBe("ready"));
    expect(calls).toBe(2);
  });

  it("reloads channels and keywords for a new window, only channels for a new grouping", async () => {
    answerAll();
    renderScreen();
    await allReady();
    fakeHost.requests.length = 0;
    await userEvent.click(screen.getByRole("button", { name: /Last 8 weeks/ }));
    await userEvent.click(screen.getByRole("menuitemradio", { name: "Last 6 months" }));
    await allReady();
    expect(requested().sort()).toEqual([
      `GET /api/crm/dashboard/channels?${q}&bucket=week&range=6m`,
      `GET /api/crm/dashboard/keywords?${q}&range=6m`,
    ]);
    expect(screen.queryByRole("menu")).toBeNull();
    fakeHost.requests.length = 0;
    const group = screen.getByRole("group", { name: "Group by" });
    await userEvent.click(within(group).getByRole("button", { name: "Month" }));
    await allReady();
    expect(requested()).toEqual([`GET /api/crm/dashboard/channels?${q}&bucket=month&range=6m`]);
    expect(within(group).getByRole("button", { name: "Month" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
  });

  it.each([
    [409, "That term is already tracked."],
    [404, "Saving a keyword needs the dashboard API."],
    [401, "Sign in again to save a keyword."],
    [500, "Couldn't save that keyword."],
  ])("a keyword answered %d shows %s and keeps the form", async (status, notice) => {
    answerAll();
    fakeHost.on(`POST /api/crm/dashboard/keywords?${q}`, { status });
    renderScreen();
    await allReady();
    await userEvent.click(screen.getByRole("button", { name: "Add term" }));
    await userEvent.type(
      screen.getByRole("textbox", { name: "Keyword to track" }),
      "  housing {Enter}",
    );
    expect(await screen.findByText(notice)).toBeInTheDocument();
    const post = fakeHost.requests.find((r) => r.method === "POST")!;
    expect(fakeHost.bodyOf(post)).toEqual({ term: "housing" });
    expect(screen.getByRole("textbox", { name: "Keyword to track" })).toHaveValue("  housing ");
    expect(screen.queryByText("Sign-in screen")).toBeNull();
  });

  it("sends nothing for a term of blanks; a saved term closes the form and reloads the keywords", async () => {
    answerAll();
    fakeHost.on(`POST /api/crm/dashboard/keywords?${q}`, {
      status: 201,
      body: { id: "k1", term: "pension" },
    });
    renderScreen();
    await allReady();
    await userEvent.click(screen.getByRole("button", { name: "Add term" }));
    const input = screen.getByRole("textbox", { name: "Keyword to track" });
    await userEvent.type(input, "   {Enter}");
    expect(screen.getByRole("button", { name: "Save" })).toBeDisabled();
    expect(fakeHost.requests.some((r) => r.method === "POST")).toBe(false);
    await userEvent.type(input, "pension{Enter}");
    await waitFor(() =>
      expect(screen.queryByRole("textbox", { name: "Keyword to track" })).toBeNull(),
    );
    await waitFor(() =>
      expect(
        requested().filter((r) => r.startsWith("GET /api/crm/dashboard/keywords")),
      ).toHaveLength(2),
    );
    await waitFor(() => expect(screen.getByRole("button", { name: "Add term" })).toHaveFocus());
  });

  it("Escape in the keyword input closes the form", async () => {
    answerAll();
    renderScreen();
    await allReady();
    await userEvent.click(screen.getByRole("button", { name: "Add term" }));
    await userEvent.type(screen.getByRole("textbox", { name: "Keyword to track" }), "x{Escape}");
    expect(screen.queryByRole("textbox", { name: "Keyword to track" })).toBeNull();
  });

  it("exports with the key only when there is something to export", async () => {
    for (const path of ["channels", "keywords"]) {
      for (const extra of path === "channels" ? ["&bucket=week&range=8w"] : ["&range=8w"]) {
        fakeHost.on(`GET /api/crm/dashboard/${path}?${q}${extra}`, { status: 500 });
      }
    }
    for (const path of ["open-by-age", "open-by-issue", "open-by-staffer"]) {
      fakeHost.on(`GET /api/crm/dashboard/${path}?${q}`, "unreachable");
    }
    const createObjectURL = vi.fn(() => "blob:x");
    const revokeObjectURL = vi.fn();
    Object.assign(URL, { createObjectURL, revokeObjectURL });
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});
    renderScreen();
    await waitFor(() => {
      for (const id of ["channels", "keywords", "age", "issues", "staffers"]) {
        expect(panelState(id)).toBe("error");
      }
    });
    expect(screen.getByRole("button", { name: /Export CSV/ })).toBeDisabled();
    await userEvent.keyboard("{Control>}e{/Control}");
    expect(click).not.toHaveBeenCalled();

    answerAll();
    await userEvent.click(within(panel("issues")).getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(panelState("issues")).toBe("ready"));
    await userEvent.keyboard("{Control>}e{/Control}");
    expect(click).toHaveBeenCalledTimes(1);
    const anchor = click.mock.instances[0] as unknown as HTMLAnchorElement;
    expect(anchor.download).toBe("ombrel-dashboard.csv");
    expect(anchor.isConnected).toBe(false);
    expect(revokeObjectURL).toHaveBeenCalledWith("blob:x");
    const blob = (createObjectURL.mock.calls[0] as unknown as [Blob])[0];
    expect(blob.type).toBe("text/csv;charset=utf-8");
    const text = await new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as string);
      reader.readAsText(blob);
    });
    expect(text).toBe('section,label,value,detail\nissue,"Roads, bridges",4,');
  });

  it("leaves for the sign-in screen when a read is unauthorized", async () => {
    answerAll();
    fakeHost.on(`GET /api/crm/dashboard/open-by-age?${q}`, { status: 403 });
    const router = renderScreen();
    await waitFor(() => expect(router.state.location.pathname).toBe("/login"));
    expect(router.state.historyAction).toBe("REPLACE");
  });

  it("without an office shows only the empty state and sends nothing", async () => {
    renderScreen(null);
    expect(await screen.findByText("No office selected")).toBeInTheDocument();
    expect(screen.getByText("Choose an office to see the dashboard.")).toBeInTheDocument();
    await act(async () => {});
    expect(fakeHost.requests).toEqual([]);
  });
});
