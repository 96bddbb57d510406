import { act, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, Outlet, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runCommand } from "../../foundation/commands/registry";
import { setNavigationRouter } from "../../foundation/navigation/navigate";
import { clearActiveOrgId, setActiveOrgId } from "../../foundation/stores/sessionStore";
import { fakeBridgeModule, fakeHost } from "../../foundation/testing/fakeHost";
import type { WorkspaceContext } from "../../foundation/workspace/context";
import { constituentsRoute } from "./routes";

vi.mock("../../foundation/transport/bridge", () => fakeBridgeModule());

vi.setConfig({ testTimeout: 20_000 });
configure({ asyncUtilTimeout: 5000 });

const office = "o 1";
const list = (page: number, search?: string) =>
  `GET /api/crm/constituents/list?organizationId=o+1&page=${page}${
    search === undefined
      ? ""
      : `&search=${new URLSearchParams([["s", search]]).toString().slice(2)}`
  }`;

const person = (n: number, extra: Record<string, unknown> = {}) => ({
  id: `k${n}`,
  firstName: `First${n}`,
  lastName: `Last${n}`,
  email: `p${n}@example.org`,
  phone: null,
  city: "Ottawa",
  province: n % 2 ? "ON" : null,
  openCaseCount: n % 3,
  closedCaseCount: 0,
  ...extra,
});

function renderAt(
  path: string,
  organizations = [{ id: office, name: "Riverside", slug: "r", role: "member" }],
) {
  setActiveOrgId(office);
  const context: WorkspaceContext = {
    user: { id: "u1", name: "Ana Lopez", email: "ana@example.org" },
    organizations,
    activeOrgId: office,
    summary: null,
    switchOrg: async () => {},
  };
  const router = createMemoryRouter(
    [
      { path: "/dashboard", element: <Outlet context={context} />, children: [constituentsRoute] },
      { path: "/login", element: <p>Sign in</p> },
    ],
    { initialEntries: [path] },
  );
  setNavigationRouter(router);
  render(<RouterProvider router={router} />);
  return router;
}

const requested = () => fakeHost.requests.map((r) => `${r.method} ${r.path}`);
const rows = () =>
  within(screen.getByRole("list", { name: "Constituents" })).getAllByRole("button");

beforeEach(() => fakeHost.reset());
afterEach(() => {
  setNavigationRouter(null);
  vi.useRealTimers();
});

describe("constituent directory", () => {
  it("shows the rows with names, details, counts, the range and the total", async () => {
    fakeHost.on(list(1), {
      status: 200,
      body: {
        data: [
          person(1),
          {
            id: "k2",
            preferredName: " ",
            firstName: null,
            lastName: null,
            email: "",
            openCaseCount: -2,
            closedCaseCount: "4",
          },
          person(3, { closedCaseCount: 2 }),
        ],
        total: 3,
        pageCount: 1,
      },
    });
    renderAt("/dashboard/constituents");
    await screen.findByRole("list", { name: "Constituents" });
    const [first, second, third] = rows();
    expect(first).toHaveAccessibleName("View First1 Last1");
    expect(first).toHaveAccessibleDescription("p1@example.org, Ottawa, ON, 1 open, 0 closed");
    expect(first).toHaveAttribute("aria-current", "true");
    expect(first!.closest("li")!.textContent).toBe(
      "FLFirst1 Last1p1@example.org—Ottawa, ON1—p1@example.org, Ottawa, ON, 1 open, 0 closed",
    );
    expect(second).toHaveAccessibleName("View Unnamed constituent");
    expect(second!.closest("li")!.textContent).not.toMatch(/undefined|NaN|null/);
    expect(third).toHaveAccessibleName("View First3 Last3");
    expect(screen.getByText("1–3 of 3")).toBeInTheDocument();
    expect(screen.getByText("3 constituents")).toBeInTheDocument();
    expect(screen.queryByText(/Page 1 of/)).toBeNull();
    expect(document.title).toBe("Constituents — Ombrel");
    expect(screen.getByRole("navigation", { name: "Breadcrumb" }).textContent).toBe(
      "Riverside/Constituents",
    );
  });

  it("searches 200 ms after the last keystroke, back on page 1, with the text as typed", async () => {
    fakeHost.on(list(2), { status: 200, body: { data: [person(26)], total: 26, pageCount: 2 } });
    fakeHost.on(list(1, " hélène roy"), { status: 200, body: { data: [person(5)], total: 1 } });
    const router = renderAt("/dashboard/constituents?page=2");
    await screen.findByText("26–26 of 26");
    const box = screen.getByRole("textbox", { name: "Search constituents by name or email" });
    expect(box).toHaveAttribute("placeholder", "Search by name or email…");
    vi.useFakeTimers({ shouldAdvanceTime: true });
    fireEvent.change(box, { target: { value: " hélène" } });
    act(() => vi.advanceTimersByTime(150));
    fireEvent.change(box, { target: { value: " hélène roy" } });
    act(() => vi.advanceTimersByTime(150));
    // Not yet: the second keystroke restarted the wait.
    expect(router.state.location.search).toBe("?page=2");
    act(() => vi.advanceTimersByTime(60));
    await waitFor(() =>
      expect(router.state.location.search).toBe("?page=1&search=+h%C3%A9l%C3%A8ne+roy"),
    );
    vi.useRealTimers();
    await screen.findByText("1 constituent");
    expect(requested()).toEqual([list(2), list(1, " hélène roy")]);
    // The search replaced the address instead of adding to the history.
    expect(router.state.historyAction).toBe("REPLACE");
  });

  it("asks for a search's page once, shows placeholders while it loads, then its rows", async () => {
    fakeHost.on(list(1), { status: 200, body: { data: [person(1), person(2)], total: 2 } });
    let release!: () => void;
    fakeHost.on(
      list(1, "roy"),
      () =>
        new Promise((resolve) => {
          release = () => resolve({ status: 200, body: { data: [person(7)], total: 1 } });
        }),
    );
    const router = renderAt("/dashboard/constituents");
    await screen.findByText("2 constituents");
    fireEvent.change(screen.getByRole("textbox", { name: /Search constituents/ }), {
      target: { value: "roy" },
    });
    await waitFor(() => expect(router.state.location.search).toBe("?search=roy&page=1"));
    await waitFor(() => expect(requested()).toEqual([list(1), list(1, "roy")]));
    await screen.findByText("Loading constituents");
    act(() => release());
    await screen.findByText("1 constituent");
    expect(rows().map((row) => row.getAttribute("data-constituent-id"))).toEqual(["k7"]);
    expect(requested()).toEqual([list(1), list(1, "roy")]);
  });

  it("sends nothing when the typed text equals the parameter, and clears with Escape and the clear button", async () => {
    fakeHost.on(list(1, "roy"), { status: 200, body: { data: [person(1)], total: 1 } });
    fakeHost.on(list(1), { status: 200, body: { data: [person(1), person(2)], total: 2 } });
    const router = renderAt("/dashboard/constituents?search=roy");
    await screen.findByText("1 constituent");
    const box = screen.getByRole("textbox", { name: "Search constituents by name or email" });
    expect(box).toHaveValue("roy");
    fireEvent.change(box, { target: { value: "ro" } });
    fireEvent.change(box, { target: { value: "roy" } });
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(requested()).toEqual([list(1, "roy")]);

    await userEvent.type(box, "{Escape}");
    expect(box).toHaveValue("");
    await waitFor(() => expect(router.state.location.search).toBe("?page=1"));
    await screen.findByText("2 constituents");

    await userEvent.type(box, "x");
    fakeHost.on(list(1, "x"), { status: 200, body: { data: [], total: 0 } });
    await userEvent.click(screen.getByRole("button", { name: "Clear search" }));
    expect(box).toHaveValue("");
    expect(box).toHaveFocus();
  });

  it.each([
    ["0", 1],
    ["-4", 1],
    ["abc", 1],
  ])("reads page %j as page %i", async (page, expected) => {
    fakeHost.on(list(expected), { status: 200, body: { data: [person(1)], total: 1 } });
    renderAt(`/dashboard/constituents?page=${page}`);
    await screen.findByText("1–1 of 1");
    expect(requested()).toEqual([list(expected)]);
  });

  it("lands on the last page when the page is past the end", async () => {
    fakeHost.on(list(9), { status: 200, body: { data: [], total: 30, pageCount: 2 } });
    fakeHost.on(list(2), {
      status: 200,
      body: { data: [person(26), person(27)], total: 30, pageCount: 2 },
    });
    const router = renderAt("/dashboard/constituents?page=9");
    await screen.findByText("26–27 of 30");
    expect(router.state.location.search).toBe("?page=2");
    expect(screen.getByText("Page 2 of 2")).toBeInTheDocument();
  });

  it("lands on page 1 when a search past the first page finds nobody", async () => {
    fakeHost.on(list(3, "zz"), { status: 200, body: { data: [], total: 0, pageCount: 1 } });
    fakeHost.on(list(1, "zz"), { status: 200, body: { data: [], total: 0, pageCount: 1 } });
    const router = renderAt("/dashboard/constituents?page=3&search=zz");
    await waitFor(() => expect(router.state.location.search).toBe("?page=1&search=zz"));
    expect(await screen.findByText("No constituents matched")).toBeInTheDocument();
  });

  it("pages forward and back through the address", async () => {
    fakeHost.on(list(1), {
      status: 200,
      body: { data: Array.from({ length: 25 }, (_, i) => person(i + 1)), total: 51, pageCount: 3 },
    });
    fakeHost.on(list(2), {
      status: 200,
      body: { data: Array.from({ length: 25 }, (_, i) => person(i + 26)), total: 51, pageCount: 3 },
    });
    fakeHost.on(list(3), { status: 200, body: { data: [person(51)], total: 51, pageCount: 3 } });
    const router = renderAt("/dashboard/constituents");
    await screen.findByText("1–25 of 51");
    expect(screen.getByRole("button", { name: "Previous page" })).toBeDisabled();
    await userEvent.click(screen.getByRole("button", { name: "Next page" }));
    await screen.findByText("26–50 of 51");
    expect(router.state.location.search).toBe("?page=2");
    await userEvent.click(screen.getByRole("button", { name: "Next page" }));
    await screen.findByText("51–51 of 51");
    expect(screen.getByText("Page 3 of 3")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Next page" })).toBeDisabled();
    await userEvent.click(screen.getByRole("button", { name: "Previous page" }));
    await screen.findByText("26–50 of 51");
    expect(router.state.location.search).toBe("?page=2");
  });

  it("moves the selection with next and previous, stopping at the ends, and opens it", async () => {
    fakeHost.on(list(1), {
      status: 200,
      body: { data: [person(1), person(2), person(3)], total: 3 },
    });
    fakeHost.on(`GET /api/crm/constituents/k2?organizationId=o+1`, { status: 404 });
    const router = renderAt("/dashboard/constituents");
    await screen.findByRole("list", { name: "Constituents" });
    await waitFor(() => expect(runCommand("previous")).toBe(true));
    const selected = () => rows().findIndex((row) => row.getAttribute("aria-current") === "true");
    expect(selected()).toBe(0);
    act(() => void runCommand("next"));
    act(() => void runCommand("next"));
    act(() => void runCommand("next"));
    expect(selected()).toBe(2);
    act(() => void runCommand("previous"));
    expect(selected()).toBe(1);
    act(() => void runCommand("open"));
    await waitFor(() => expect(router.state.location.pathname).toBe("/dashboard/constituents/k2"));
    // The directory yields: its list and its commands are gone.
    await screen.findByText("This constituent isn't available");
    expect(screen.queryByRole("list", { name: "Constituents" })).toBeNull();
    expect(runCommand("next")).toBe(false);
  });

  it("opens a row with a click and with Enter", async () => {
    fakeHost.on(list(1), { status: 200, body: { data: [person(1), person(2)], total: 2 } });
    fakeHost.on(`GET /api/crm/constituents/k1?organizationId=o+1`, { status: 404 });
    fakeHost.on(`GET /api/crm/constituents/k2?organizationId=o+1`, { status: 404 });
    const router = renderAt("/dashboard/constituents");
    await screen.findByRole("list", { name: "Constituents" });
    rows()[1]!.focus();
    await userEvent.keyboard("{Enter}");
    await waitFor(() => expect(router.state.location.pathname).toBe("/dashboard/constituents/k2"));
  });

  it("shows the empty states and the error with its retry", async () => {
    let calls = 0;
    fakeHost.on(list(1), () =>
      ++calls === 1 ? { status: 500 } : { status: 200, body: { data: [], total: 0 } },
    );
    fakeHost.on(list(1, "zz"), { status: 200, body: { data: [], total: 0 } });
    renderAt("/dashboard/constituents");
    await userEvent.click(await screen.findByRole("button", { name: "Try again" }));
    expect(screen.queryByText("Couldn't load constituents")).toBeNull();
    expect(await screen.findByText("No constituents yet")).toBeInTheDocument();
    expect(screen.getByText("People you add to a case will show up here.")).toBeInTheDocument();
    expect(screen.queryByText(/ of /)).toBeNull();
    const box = screen.getByRole("textbox", { name: "Search constituents by name or email" });
    fireEvent.change(box, { target: { value: "zz" } });
    expect(await screen.findByText("No constituents matched")).toBeInTheDocument();
    expect(screen.getByText("Try a different name or email.")).toBeInTheDocument();
  });

  it("goes to the sign-in screen on 401", async () => {
    fakeHost.on(list(1), { status: 401 });
    const router = renderAt("/dashboard/constituents");
    await waitFor(() => expect(router.state.location.pathname).toBe("/login"));
  });

  it("sends the user to the workspace when no office is stored", async () => {
    const router = renderAt("/dashboard/constituents");
    clearActiveOrgId();
    await act(() => router.navigate("/dashboard/constituents?page=2"));
    await waitFor(() => expect(router.state.location.pathname).toBe("/dashboard"));
  });
});
