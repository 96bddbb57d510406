import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setNavigationRouter } from "../../foundation/navigation/navigate";
import { getSession, setActiveOrganization, signOut } from "../../foundation/session/auth";
import { ACTIVE_ORG_KEY, CASE_STATUS_KEY } from "../../foundation/stores/sessionStore";
import { apiFetch, clearApiCache } from "../../foundation/transport/api";
import { workspaceRoute } from "./routes";

vi.mock("../../foundation/transport/api", () => ({ apiFetch: vi.fn(), clearApiCache: vi.fn() }));
vi.mock("../../foundation/session/auth", () => ({
  getSession: vi.fn(),
  setActiveOrganization: vi.fn(),
  signOut: vi.fn(),
}));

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
let requests: string[];

function json(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status });
}

beforeEach(() => {
  service = { organizations, bootstrapStatus: 200 };
  requests = [];
  vi.mocked(getSession).mockResolvedValue({ data: { user: { id: "u1" } }, error: null } as never);
  vi.mocked(setActiveOrganization).mockResolvedValue({ data: null, error: null } as never);
  vi.mocked(clearApiCache).mockResolvedValue(undefined);
  vi.mocked(apiFetch).mockImplementation(async (path: string) => {
    requests.push(path);
    if (path === "/api/me") return json(200, { user, organizations: service.organizations });
    if (path.startsWith("/api/crm/bootstrap")) return json(service.bootstrapStatus, { summary });
    if (path.startsWith("/api/crm/inbox/views")) return json(404, {});
    if (path.startsWith("/api/crm/cases")) return json(200, []);
    return json(404, {});
  });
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

const bootstrapCalls = () => requests.filter((path) => path.startsWith("/api/crm/bootstrap"));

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
    vi.mocked(getSession).mockResolvedValue({ data: null, error: null } as never);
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
    expect(signOut).toHaveBeenCalledTimes(1);
  });

  it("shows the route error when the account cannot be read", async () => {
    vi.mocked(apiFetch).mockResolvedValue(json(500, {}));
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
    renderAt("/dashboard/appointments");
    await userEvent.click(await screen.findByRole("button", { name: /Riverside/ }));
    await userEvent.click(screen.getByRole("menuitem", { name: /Hillcrest/ }));

    await waitFor(() => expect(bootstrapCalls()).toContain("/api/crm/bootstrap?organizationId=o2"));
    expect(setActiveOrganization).toHaveBeenCalledWith("o2");
    expect(clearApiCache).toHaveBeenCalledTimes(1);
    expect(sessionStorage.getItem(ACTIVE_ORG_KEY)).toBe("o2");
    expect(sessionStorage.getItem(CASE_STATUS_KEY)).toBeNull();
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
    expect(setActiveOrganization).toHaveBeenCalledWith("admin-org");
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
    vi.mocked(setActiveOrganization).mockRejectedValue(new Error("Request failed."));
    sessionStorage.setItem(CASE_STATUS_KEY, "{}");
    renderAt("/dashboard/appointments");
    await screen.findByText("No appointments yet");
    await userEvent.click(screen.getByRole("button", { name: /Riverside/ }));
    await userEvent.click(screen.getByRole("menuitem", { name: /Hillcrest/ }));

    await waitFor(() => expect(setActiveOrganization).toHaveBeenCalledWith("o2"));
    expect(clearApiCache).not.toHaveBeenCalled();
    expect(sessionStorage.getItem(ACTIVE_ORG_KEY)).toBe("o1");
    expect(bootstrapCalls()).toHaveLength(1);
    expect(screen.getByRole("navigation", { name: "Breadcrumb" })).toHaveTextContent("Riverside");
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
});
