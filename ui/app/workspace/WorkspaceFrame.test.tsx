import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { caseBrowserStore } from "../../casework/records";
import { setNavigationRouter } from "../../foundation/navigation/navigate";
import { ACTIVE_ORG_KEY, CASE_STATUS_KEY } from "../../foundation/stores/sessionStore";
import { fakeHost } from "../../foundation/testing/fakeHost";
import { workspaceRoute } from "./routes";

vi.mock("../../foundation/transport/bridge", async () =>
  (await import("../../foundation/testing/fakeHost")).fakeBridgeModule(),
);

const organizations = [
  { id: "o1", name: "Riverside", slug: "riverside", role: "admin" },
  { id: "o2", name: "Hillcrest", slug: "hillcrest", role: "caseworker" },
  { id: "admin-org", name: "Platform", slug: "admin", role: "platform_admin" },
];
const user = { id: "u1", name: "Ana Lopez", email: "ana@example.org" };
const summary = {
  openCaseCount: 5,
  waitingCaseCount: 2,
  urgentCaseCount: 1,
  resolvedThisMonthCount: 9,
};

let service: {
  organizations: unknown[];
  bootstrapStatus: number;
};

beforeEach(() => {
  service = { organizations, bootstrapStatus: 200 };
  fakeHost.reset();
  fakeHost.on("GET /api/auth/get-session", { status: 200, body: { user: { id: "u1" } } });
  fakeHost.on("POST /api/auth/organization/set-active", { status: 200, body: {} });
  fakeHost.on("POST /api/auth/sign-out", { status: 200, body: {} });
  fakeHost.on("GET /api/me", () => ({
    status: 200,
    body: { user, organizations: service.organizations },
  }));
  for (const office of ["o1", "o2", "admin-org"]) {
    fakeHost.on(`GET /api/crm/bootstrap?organizationId=${office}`, () => ({
      status: service.bootstrapStatus,
      body: { summary },
    }));
    fakeHost.on(`GET /api/crm/inbox/views?organizationId=${office}`, { status: 404, body: {} });
    fakeHost.on(`GET /api/crm/cases?organizationId=${office}&status=all`, {
      status: 200,
      body: [],
    });
  }
});

afterEach(() => {
  setNavigationRouter(null);
});

function renderAt(path: string) {
  const router = createMemoryRouter(
    [workspaceRoute, { path: "/login", element: <p>Sign-in screen</p> }],
    { initialEntries: [path] },
  );
  setNavigationRouter(router);
  render(<RouterProvider router={router} />);
  return router;
}

const paths = () => fakeHost.requests.map((request) => request.path);
const bootstrapCalls = () => paths().filter((path) => path.startsWith("/api/crm/bootstrap"));
const setActiveCalls = () =>
  fakeHost.requests
    .filter((request) => request.path === "/api/auth/organization/set-active")
    .map((request) => fakeHost.bodyOf(request));
const cacheClears = () => fakeHost.commands.filter((command) => command.cmd === "clear_api_cache");

describe("workspace frame", () => {
  it("opens the child screen inside the frame for the chosen office", async () => {
    renderAt("/dashboard/appointments");
    expect(await screen.findByText("No appointments yet")).toBeInTheDocument();
    const crumbs = screen.getByRole("navigation", { name: "Breadcrumb" });
    expect(crumbs).toHaveTextContent("Riverside");
    expect(screen.getByRole("navigation", { name: "Office" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /Appointments/ })).toHaveAttribute(
      "aria-current",
      "page",
    );
    expect(sessionStorage.getItem(ACTIVE_ORG_KEY)).toBe("o1");
  });

  it("sends a signed-out user to sign in", async () => {
    fakeHost.on("GET /api/auth/get-session", { status: 200, body: null });
    const router = renderAt("/dashboard/appointments");
    expect(await screen.findByText("Sign-in screen")).toBeInTheDocument();
    expect(router.state.location.pathname).toBe("/login");
  });

  it("shows the no-office screen with the address and a sign-out", async () => {
    service.organizations = [organizations[2]];
    renderAt("/dashboard/appointments");
    expect(await screen.findByText("This account has no riding office")).toBeInTheDocument();
    expect(
      screen.getByText(/^ana@example\.org isn't a member of a riding office/),
    ).toBeInTheDocument();
    expect(screen.queryByRole("navigation", { name: "Office" })).toBeNull();
    expect(screen.queryByText("No appointments yet")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Sign out" }));
    expect(await screen.findByText("Sign-in screen")).toBeInTheDocument();
    expect(paths()).toContain("/api/auth/sign-out");
    expect(cacheClears()).toHaveLength(1);
  });

  it("shows the route error when the account cannot be read", async () => {
    fakeHost.on("GET /api/me", { status: 500, body: {} });
    renderAt("/dashboard/appointments");
    expect(await screen.findByText("Couldn't load the office")).toBeInTheDocument();
  });

  it("keeps the frame when the snapshot fails and reloads it on Try again", async () => {
    service.bootstrapStatus = 500;
    renderAt("/dashboard/appointments");
    const snapshot = await screen.findByRole("region", { name: "Queue snapshot" });
    expect(within(snapshot).getByText("Couldn't load the queue")).toBeInTheDocument();
    expect(screen.getByText("No appointments yet")).toBeInTheDocument();

    service.bootstrapStatus = 200;
    await userEvent.click(within(snapshot).getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(within(snapshot).getByText("Open files")).toBeInTheDocument());
    expect(bootstrapCalls()).toHaveLength(2);
  });

  it("switches office: tells the service, empties the cache, stores it and reloads", async () => {
    sessionStorage.setItem(CASE_STATUS_KEY, "{}");
    caseBrowserStore.selectCase("case-of-riverside");
    renderAt("/dashboard/appointments");
    await userEvent.click(await screen.findByRole("button", { name: /Riverside/ }));
    await userEvent.click(screen.getByRole("menuitem", { name: /Hillcrest/ }));

    await waitFor(() => expect(bootstrapCalls()).toContain("/api/crm/bootstrap?organizationId=o2"));
    expect(setActiveCalls()).toEqual([{ organizationId: "o2" }]);
    expect(cacheClears()).toHaveLength(1);
    expect(sessionStorage.getItem(ACTIVE_ORG_KEY)).toBe("o2");
    expect(sessionStorage.getItem(CASE_STATUS_KEY)).toBeNull();
    expect(caseBrowserStore.getSnapshot().selectedCaseId).toBeNull();
    await waitFor(() =>
      expect(screen.getByRole("navigation", { name: "Breadcrumb" })).toHaveTextContent("Hillcrest"),
    );
  });

  it("ends on the first office again after switching to the administration organization", async () => {
    renderAt("/dashboard/appointments");
    await screen.findByText("No appointments yet");
    await userEvent.click(screen.getByRole("button", { name: /Riverside/ }));
    await userEvent.click(screen.getByRole("menuitem", { name: /Platform/ }));

    await waitFor(() => expect(bootstrapCalls()).toHaveLength(2));
    expect(setActiveCalls()).toEqual([{ organizationId: "admin-org" }]);
    await waitFor(() => expect(sessionStorage.getItem(ACTIVE_ORG_KEY)).toBe("o1"));
    await waitFor(() =>
      expect(screen.getByRole("navigation", { name: "Breadcrumb" })).toHaveTextContent("Riverside"),
    );
    expect(bootstrapCalls()).toEqual([
      "/api/crm/bootstrap?organizationId=o1",
      "/api/crm/bootstrap?organizationId=o1",
    ]);
  });

  it("stays on the office when the service cannot be told about a switch", async () => {
    fakeHost.on("POST /api/auth/organization/set-active", "unreachable");
    sessionStorage.setItem(CASE_STATUS_KEY, "{}");
    caseBrowserStore.selectCase("case-of-riverside");
    renderAt("/dashboard/appointments");
    await screen.findByText("No appointments yet");
    await userEvent.click(screen.getByRole("button", { name: /Riverside/ }));
    await userEvent.click(screen.getByRole("menuitem", { name: /Hillcrest/ }));

    await waitFor(() => expect(setActiveCalls()).toEqual([{ organizationId: "o2" }]));
    expect(cacheClears()).toHaveLength(0);
    expect(sessionStorage.getItem(ACTIVE_ORG_KEY)).toBe("o1");
    expect(bootstrapCalls()).toHaveLength(1);
    expect(caseBrowserStore.getSnapshot().selectedCaseId).toBe("case-of-riverside");
    expect(screen.getByRole("navigation", { name: "Breadcrumb" })).toHaveTextContent("Riverside");
  });

  it("shows a path without a screen inside the frame, with the way back to /dashboard", async () => {
    const router = renderAt("/dashboard/not-yet-here");
    expect(await screen.findByText("This page isn't available")).toBeInTheDocument();
    expect(screen.getByRole("navigation", { name: "Office" })).toBeInTheDocument();
    expect(document.title).toBe("Page not found — Ombrel");
    const back = screen.getByRole("link", { name: "Back to the workspace" });
    expect(back).toHaveAttribute("href", "/dashboard");
    await userEvent.click(back);
    // The workspace's index may forward on to the case list, by the layout the user chose.
    await waitFor(() => expect(router.state.location.pathname).toMatch(/^\/dashboard(\/cases)?$/));
    await waitFor(() => expect(screen.queryByText("This page isn't available")).toBeNull());
    expect(document.title).not.toBe("Page not found — Ombrel");
  });

  it("leaves no page title behind for another account's no-office screen", async () => {
    const router = renderAt("/dashboard/appointments");
    await screen.findByText("No appointments yet");
    expect(document.title).toBe("Appointments — Ombrel");
    service.organizations = [organizations[2]];
    await act(() => router.revalidate());
    expect(await screen.findByText("This account has no riding office")).toBeInTheDocument();
    expect(document.title).toBe("No riding office — Ombrel");
  });

  it("keeps the focus on the office switcher after a switch", async () => {
    renderAt("/dashboard/appointments");
    const switcher = await screen.findByRole("button", { name: /Riverside/ });
    await userEvent.click(switcher);
    await userEvent.keyboard("{ArrowDown}{Enter}");
    await waitFor(() => expect(bootstrapCalls()).toContain("/api/crm/bootstrap?organizationId=o2"));
    await waitFor(() => expect(screen.getByRole("button", { name: /Hillcrest/ })).toHaveFocus());
  });

  it("marks the direction of plain link clicks", async () => {
    renderAt("/dashboard/appointments");
    await screen.findByText("No appointments yet");
    const link = document.createElement("a");
    link.setAttribute("href", "/dashboard/constituents/p1/more?tab=x");
    link.addEventListener("click", (event) => event.preventDefault());
    document.body.appendChild(link);
    link.click();
    expect(document.documentElement.getAttribute("data-nav")).toBe("forward");
    link.setAttribute("href", "/dashboard");
    link.click();
    expect(document.documentElement.getAttribute("data-nav")).toBe("back");
    link.remove();
  });

  it("opens the shortcut sheet from the user menu, and gives the focus to the menu's button after", async () => {
    renderAt("/dashboard/appointments");
    await screen.findByText("No appointments yet");
    const userButton = screen.getByRole("button", { name: /ana@example.org/ });
    await userEvent.click(userButton);
    await userEvent.click(screen.getByRole("menuitem", { name: /Keyboard shortcuts/ }));
    expect(screen.getByRole("dialog", { name: "Keyboard shortcuts" })).toHaveFocus();
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: "Keyboard shortcuts" })).toBeNull();
    expect(userButton).toHaveFocus();
  });

  it("has the palette's keys only with an office", async () => {
    service.organizations = [organizations[2]];
    renderAt("/dashboard");
    await screen.findByText("This account has no riding office");
    await userEvent.keyboard("{Control>}k{/Control}");
    expect(screen.queryByRole("dialog", { name: "Command palette" })).toBeNull();
  });
});
