import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { caseBrowserStore } from "../../casework/records/caseBrowserStore";
import { setNavigationRouter } from "../../foundation/navigation/navigate";
import { OPEN_SHORTCUTS_EVENT } from "../../foundation/stores/events";
import { fakeHost } from "../../foundation/testing/fakeHost";
import type { Organization, WorkspaceSummary } from "../../foundation/workspace/context";
import { Sidebar, officeBadge, roleLabel, userInitials, type SidebarProps } from "./Sidebar";

vi.mock("../../foundation/transport/bridge", async () =>
  (await import("../../foundation/testing/fakeHost")).fakeBridgeModule(),
);

const VIEWS = "GET /api/crm/inbox/views?organizationId=o1";
const CASES = "GET /api/crm/cases?organizationId=o1&status=all";

const organizations: Organization[] = [
  { id: "o1", name: "Riverside Office", slug: "riverside", role: "admin" },
  { id: "admin-org", name: "Platform", slug: "admin", role: "platform_admin" },
  { id: "o2", name: "hillcrest", slug: "hillcrest", role: "caseworker" },
];
const summary: WorkspaceSummary = {
  openCaseCount: 12,
  waitingCaseCount: 3,
  urgentCaseCount: null,
  resolvedThisMonthCount: 0,
};
const counts = {
  my_queue: 4,
  unassigned: 7,
  all_open: 19,
  email: 1,
  phone: 2,
  walk_in: 0,
  mail: 0,
  other: 0,
};

function renderSidebar(props: Partial<SidebarProps> = {}, path = "/dashboard/cases?queue=mine") {
  const handlers = {
    onSwitchOrg: vi.fn(),
    onRetrySummary: vi.fn(),
    onSignOut: vi.fn(),
  };
  const element = (
    <Sidebar
      user={{ id: "u1", name: "  Ana   maria Lopez ", email: "ana@example.org" }}
      organizations={organizations}
      activeOrgId="o1"
      summary={summary}
      summaryFailed={false}
      {...handlers}
      {...props}
    />
  );
  const router = createMemoryRouter([{ path: "*", element }], { initialEntries: [path] });
  setNavigationRouter(router);
  render(<RouterProvider router={router} />);
  return { ...handlers, router };
}

function navButtons(): string[] {
  const nav = screen.getByRole("navigation", { name: "Office" });
  return within(nav)
    .queryAllByRole("button")
    .map((button) => button.getAttribute("data-nav-item") ?? "")
    .filter((id) => id !== "");
}

beforeEach(() => {
  fakeHost.reset();
  fakeHost.on(VIEWS, { status: 200, body: { counts } });
  fakeHost.on(CASES, { status: 404 });
});

afterEach(() => {
  setNavigationRouter(null);
});

describe("sidebar helpers", () => {
  it.each([
    ["  Ana   maria Lopez ", "AM"],
    ["ana", "A"],
    ["", "O"],
    ["   ", "O"],
    ["Élodie Ørsted", "ÉØ"],
  ])("initials of %j are %j", (name, initials) => {
    expect(userInitials(name)).toBe(initials);
  });

  it.each([
    ["Riverside Office", "RI"],
    [" x", "X"],
  ])("office badge of %j is %j", (name, badge) => {
    expect(officeBadge(name)).toBe(badge);
  });

  it.each([
    ["admin", "Admin"],
    ["platform_admin", "Platform_admin"],
    ["caseworker", "Caseworker"],
    [null, ""],
  ])("the role %j reads %j", (role, label) => {
    expect(roleLabel(role)).toBe(label);
  });
});

describe("Sidebar", () => {
  it("shows the view counts next to the queues and marks the current item", async () => {
    renderSidebar();
    const myQueue = await screen.findByRole("button", { name: /My queue/ });
    await waitFor(() => expect(myQueue).toHaveTextContent("4"));
    expect(myQueue).toHaveAttribute("aria-current", "page");
    expect(screen.getByRole("button", { name: /All open/ })).toHaveTextContent("19");
    expect(screen.getByRole("button", { name: /All cases/ })).not.toHaveAttribute("aria-current");
    expect(fakeHost.requests[0]?.path).toBe("/api/crm/inbox/views?organizationId=o1");
  });

  it("shows a retry above the navigation when the counts fail", async () => {
    fakeHost.on(VIEWS, { status: 500 });
    fakeHost.on(CASES, { status: 500 });
    renderSidebar();
    const nav = screen.getByRole("navigation", { name: "Office" });
    expect(await within(nav).findByText("Couldn't load views")).toBeInTheDocument();
    expect(navButtons()).toHaveLength(10);

    fakeHost.on(VIEWS, { status: 200, body: { counts } });
    fakeHost.on(CASES, { status: 200, body: [] });
    await userEvent.click(within(nav).getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(within(nav).queryByText("Couldn't load views")).toBeNull());
    expect(screen.getByRole("button", { name: /Unassigned/ })).toHaveTextContent("7");
  });

  it("asks for no counts without an active office", async () => {
    renderSidebar({ activeOrgId: null, summary: null });
    expect(await screen.findByText("No queue snapshot")).toBeInTheDocument();
    expect(fakeHost.requests).toEqual([]);
  });

  it("filters the navigation and hides the snapshot while searching", async () => {
    renderSidebar();
    const search = screen.getByRole("searchbox", { name: "Search navigation" });
    expect(screen.getByText("Queue snapshot")).toBeInTheDocument();

    await userEvent.type(search, "open");
    expect(navButtons()).toEqual(["all_open"]);
    expect(screen.queryByText("Queue snapshot")).toBeNull();

    await userEvent.clear(search);
    await userEvent.type(search, "case");
    expect(navButtons()).toEqual(["my_queue", "unassigned", "all_open", "cases"]);
    expect(screen.getByText("Cases")).toBeInTheDocument();
    expect(screen.queryByText("Records")).toBeNull();

    await userEvent.clear(search);
    await userEvent.type(search, "zebra");
    expect(screen.getByText("No matching pages")).toBeInTheDocument();
    expect(navButtons()).toEqual([]);

    // Spaces alone match every page but still count as a search.
    await userEvent.clear(search);
    await userEvent.type(search, "   ");
    expect(navButtons()).toHaveLength(10);
    expect(screen.queryByText("Queue snapshot")).toBeNull();
    await userEvent.clear(search);
    expect(screen.getByText("Queue snapshot")).toBeInTheDocument();
  });

  it("shows the snapshot tiles with a dash for a missing number", () => {
    renderSidebar();
    const snapshot = screen.getByRole("region", { name: "Queue snapshot" });
    const tiles = Array.from(
      snapshot.querySelectorAll(".rounded-card"),
      (tile) => tile.textContent,
    );
    expect(tiles).toEqual(["Open files12", "Waiting3", "Urgent—", "Done this month0"]);
  });

  it("offers a retry when the snapshot failed", async () => {
    const { onRetrySummary } = renderSidebar({ summary: null, summaryFailed: true });
    const snapshot = screen.getByRole("region", { name: "Queue snapshot" });
    expect(within(snapshot).getByText("Couldn't load the queue")).toBeInTheDocument();
    await userEvent.click(within(snapshot).getByRole("button", { name: "Try again" }));
    expect(onRetrySummary).toHaveBeenCalledTimes(1);
  });

  it("lists every organization in the office menu and switches to the chosen one", async () => {
    const { onSwitchOrg } = renderSidebar({ activeOrgId: "o2" });
    const switcher = screen.getByRole("button", { name: /hillcrest/ });
    expect(switcher).toHaveTextContent("HIhillcrestCaseworker");
    await userEvent.click(switcher);
    const menu = screen.getByRole("menu", { name: "Tenants" });
    const rows = within(menu).getAllByRole("menuitem");
    expect(rows.map((row) => row.textContent)).toEqual([
      "RIRiverside OfficeCtrl1",
      "PLPlatformCtrl2",
      "HIhillcrestCtrl3",
    ]);
    await userEvent.click(rows[1] as HTMLElement);
    expect(onSwitchOrg).toHaveBeenCalledWith("admin-org");
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("falls back to the first organization when the active one is unknown", () => {
    renderSidebar({ activeOrgId: "gone" });
    expect(screen.getByRole("button", { name: /Riverside Office/ })).toHaveTextContent("Admin");
  });

  it("sets the case browser view and navigates when an item is chosen", async () => {
    caseBrowserStore.update({ view: "my_queue" });
    const { router } = renderSidebar({}, "/dashboard/overview");
    await userEvent.click(screen.getByRole("button", { name: /Unassigned/ }));
    await waitFor(() => expect(router.state.location.search).toBe("?queue=unassigned"));
    expect(router.state.location.pathname).toBe("/dashboard/cases");
    expect(caseBrowserStore.getSnapshot().view).toBe("unassigned");

    await userEvent.click(screen.getByRole("button", { name: /Contacts/ }));
    await waitFor(() => expect(router.state.location.pathname).toBe("/dashboard/contacts"));
    expect(caseBrowserStore.getSnapshot().view).toBe("unassigned");
  });

  it("opens the shortcut sheet and signs out from the user menu", async () => {
    const { onSignOut } = renderSidebar();
    const shortcuts = vi.fn();
    window.addEventListener(OPEN_SHORTCUTS_EVENT, shortcuts);
    const userButton = screen.getByRole("button", { name: /ana@example.org/ });
    expect(userButton).toHaveTextContent("AM");

    await userEvent.click(userButton);
    await userEvent.click(screen.getByRole("menuitem", { name: /Keyboard shortcuts/ }));
    expect(shortcuts).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("menu")).toBeNull();

    await userEvent.click(userButton);
    await userEvent.click(screen.getByRole("menuitem", { name: "Log out" }));
    expect(onSignOut).toHaveBeenCalledTimes(1);
    window.removeEventListener(OPEN_SHORTCUTS_EVENT, shortcuts);
  });

  it("moves through a menu with the arrow keys and closes it on Escape", async () => {
    renderSidebar();
    const trigger = screen.getByRole("button", { name: /ana@example.org/ });
    await userEvent.click(trigger);
    const menu = screen.getByRole("menu", { name: "Account" });
    const [shortcuts, logOut] = within(menu).getAllByRole("menuitem");
    expect(shortcuts).toHaveFocus();
    await userEvent.keyboard("{ArrowDown}");
    expect(logOut).toHaveFocus();
    await userEvent.keyboard("{ArrowDown}");
    expect(shortcuts).toHaveFocus();
    await userEvent.keyboard("{ArrowUp}");
    expect(logOut).toHaveFocus();
    await act(async () => {
      await userEvent.keyboard("{Escape}");
    });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(trigger).toHaveFocus();
  });
});
