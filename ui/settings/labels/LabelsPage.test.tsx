import { configure, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, Outlet, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setNavigationRouter } from "../../foundation/navigation/navigate";
import { fakeHost } from "../../foundation/testing/fakeHost";
import type { ApiRequest } from "../../foundation/transport/api";
import type { WorkspaceContext } from "../../foundation/workspace/context";
import { LabelsPage, labelsLoader } from "./LabelsPage";

vi.mock("../../foundation/transport/bridge", async () =>
  (await import("../../foundation/testing/fakeHost")).fakeBridgeModule(),
);

// The machine running the suite may be busy; the screen itself answers at once.
configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 30000 });

const LIST = "GET /api/crm/labels?organizationId=o%201";
const CREATE = "POST /api/crm/labels?organizationId=o%201";

const seeded = [
  {
    id: "l1",
    name: "Housing/Eviction",
    group: "Housing",
    tag: "Eviction",
    color: "#E0609A",
    description: "Notice to leave",
    caseCount: 2,
    constituentCount: 1,
  },
  {
    id: "l2",
    name: "Housing/Repairs",
    group: "Housing",
    tag: "Repairs",
    color: null,
    description: null,
    caseCount: 0,
    constituentCount: 0,
  },
  {
    id: "l3",
    name: "Urgent",
    group: null,
    tag: "Urgent",
    color: "#7B3FC4",
    description: null,
    caseCount: 1,
    constituentCount: 0,
  },
];

function renderScreen(role: string) {
  window.sessionStorage.setItem("crm-active-org-id", "o 1");
  const context: WorkspaceContext = {
    user: { id: "u1", name: "Ana Lopez", email: "ana@example.org" },
    organizations: [{ id: "o 1", name: "Riverside Office", slug: "riverside", role }],
    activeOrgId: "o 1",
    summary: null,
    switchOrg: async () => {},
  };
  const router = createMemoryRouter(
    [
      {
        path: "/dashboard",
        element: <Outlet context={context} />,
        children: [{ path: "settings/labels", loader: labelsLoader, element: <LabelsPage /> }],
      },
      { path: "/login", element: <p>sign-in screen</p> },
    ],
    { initialEntries: ["/dashboard/settings/labels"] },
  );
  setNavigationRouter(router);
  render(<RouterProvider router={router} />);
  return router;
}

const writes = () => fakeHost.requests.filter((r) => r.method !== "GET");
const bodies = (requests: ApiRequest[]) => requests.map((r) => fakeHost.bodyOf(r));

beforeEach(() => {
  fakeHost.reset();
  fakeHost.on(LIST, { status: 200, body: { labels: seeded } });
});
afterEach(() => setNavigationRouter(null));

describe("the labels screen", () => {
  it("lists the groups with their labels and usage, and sets the title", async () => {
    renderScreen("admin");
    const housing = await screen.findByRole("region", { name: "Housing" });
    expect(within(housing).getByText("Notice to leave")).toBeInTheDocument();
    expect(within(housing).getByText("2 cases · 1 constituent")).toBeInTheDocument();
    expect(within(housing).getByText("Not used yet")).toBeInTheDocument();
    expect(within(housing).getByText("pick one")).toBeInTheDocument();
    const loose = screen.getByRole("region", { name: "Odds & ends" });
    expect(within(loose).getByText("mix & match")).toBeInTheDocument();
    expect(screen.getByText("3 labels in 1 group")).toBeInTheDocument();
    // Chips carry the full name for screen readers, without the group part on view.
    expect(within(housing).getAllByText("Housing/Eviction")[0]).toHaveClass("sr-only");
    expect(document.title).toBe("Labels — Ombrel");
    expect(screen.getByRole("button", { name: "Edit Housing/Eviction" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Delete Urgent" })).toBeInTheDocument();
  });

  it("draws a large office's first rows at once and the rest right after", async () => {
    const many = Array.from({ length: 120 }, (_, i) => ({
      id: `m${i}`,
      name: i % 2 ? `Group ${i % 7}/Tag ${i}` : `Loose ${i}`,
      group: i % 2 ? `Group ${i % 7}` : null,
      tag: i % 2 ? `Tag ${i}` : `Loose ${i}`,
      color: null,
      description: null,
      caseCount: 0,
      constituentCount: 0,
    }));
    fakeHost.on(LIST, { status: 200, body: { labels: many } });
    renderScreen("admin");
    await waitFor(() => expect(document.querySelectorAll("li[data-label-id]")).toHaveLength(120), {
      timeout: 15000,
    });
    expect(screen.getByText("120 labels in 7 groups")).toBeInTheDocument();
  });

  it("is read-only for staff who are not office admins, who can still make a label", async () => {
    const user = userEvent.setup();
    renderScreen("caseworker");
    await screen.findByRole("region", { name: "Housing" });
    expect(screen.queryByRole("button", { name: /^Edit / })).toBeNull();
    expect(screen.queryByRole("button", { name: /^Delete / })).toBeNull();
    await user.click(screen.getByRole("button", { name: "New label" }));
    expect(screen.getByRole("dialog", { name: "Make a label" })).toBeInTheDocument();
  });

  it("folds a card to its chips and filters by name or description", async () => {
    const user = userEvent.setup();
    renderScreen("admin");
    const header = within(await screen.findByRole("region", { name: "Housing" })).getByRole(
      "button",
      { expanded: true },
    );
    await user.click(header);
    expect(header).toHaveAttribute("aria-expanded", "false");
    expect(screen.queryByText("Notice to leave")).toBeNull();
    expect(screen.queryByRole("button", { name: "Add a label to Housing" })).toBeNull();

    await user.type(screen.getByRole("searchbox", { name: "Filter labels" }), "NOTICE");
    expect(screen.queryByRole("region", { name: "Odds & ends" })).toBeNull();
    expect(screen.getByRole("region", { name: "Housing" })).toBeInTheDocument();
    await user.clear(screen.getByRole("searchbox", { name: "Filter labels" }));
    await user.type(screen.getByRole("searchbox", { name: "Filter labels" }), "zzz");
    expect(screen.getByText("No matching labels")).toBeInTheDocument();
    expect(screen.getByText("Try a different word.")).toBeInTheDocument();
  });

  it("shows the empty state, and the error state with a retry", async () => {
    const user = userEvent.setup();
    fakeHost.on(LIST, { status: 500 });
    renderScreen("admin");
    expect(await screen.findByText("Couldn't load labels")).toBeInTheDocument();
    fakeHost.on(LIST, { status: 200, body: { labels: [] } });
    await user.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("No labels yet")).toBeInTheDocument();
    expect(
      screen.getByText("Make one here, or type a new name when you tag a case."),
    ).toBeInTheDocument();
  });

  it("leaves for the sign-in screen when the list answers 403", async () => {
    fakeHost.on(LIST, { status: 403 });
    renderScreen("admin");
    expect(await screen.findByText("sign-in screen")).toBeInTheDocument();
  });
});

describe("the label dialog", () => {
  it("makes a group of three where the second exists, and keeps the dialog open", async () => {
    const user = userEvent.setup();
    fakeHost.on(CREATE, (request) => {
      const { name } = fakeHost.bodyOf(request) as { name: string };
      return { status: name.toLowerCase() === "benefits/cpp" ? 409 : 201, body: {} };
    });
    renderScreen("admin");
    await user.click(await screen.findByRole("button", { name: "New group" }));
    const dialog = screen.getByRole("dialog", { name: "Make a group" });
    expect(within(dialog).getByText("Your labels show up here")).toBeInTheDocument();
    await user.type(within(dialog).getByLabelText("Group"), " Benefits ");
    await user.type(
      within(dialog).getByLabelText(/Labels in this group/),
      "OAS, cpp{Enter}CPP,GIS,,",
    );
    await user.click(within(dialog).getByRole("button", { name: "Colour #5E9E67" }));
    expect(within(dialog).getByRole("button", { name: "Colour #5E9E67" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
    expect(
      within(dialog).getByText(
        "Labels in “Benefits” are pick-one: a case or constituent gets at most one of them.",
      ),
    ).toBeInTheDocument();
    await user.click(within(dialog).getByRole("button", { name: "Make group with 3" }));

    expect(
      await within(dialog).findByText("Already existed, so left as they were: cpp."),
    ).toBeInTheDocument();
    expect(bodies(writes())).toEqual([
      { name: "Benefits/OAS", color: "#5E9E67", description: null },
      { name: "Benefits/cpp", color: "#5E9E67", description: null },
      { name: "Benefits/GIS", color: "#5E9E67", description: null },
    ]);
    expect(screen.getByRole("dialog", { name: "Make a group" })).toBeInTheDocument();
    await waitFor(() =>
      expect(fakeHost.requests.filter((r) => r.method === "GET")).toHaveLength(2),
    );
  });

  it("stops a group at the first failure other than 409 and says so", async () => {
    const user = userEvent.setup();
    let n = 0;
    fakeHost.on(CREATE, () => (++n === 2 ? "unreachable" : { status: 201 }));
    renderScreen("admin");
    await user.click(await screen.findByRole("button", { name: "New group" }));
    const dialog = screen.getByRole("dialog");
    await user.type(within(dialog).getByLabelText("Group"), "Type");
    await user.type(within(dialog).getByLabelText(/Labels in this group/), "A, B, C");
    await user.click(within(dialog).getByRole("button", { name: "Make group with 3" }));
    expect(
      await within(dialog).findByText(
        "Couldn't save every label. Check the connection and try again.",
      ),
    ).toBeInTheDocument();
    expect(writes()).toHaveLength(2);
  });

  it.each([
    [409, "A label with that name already exists."],
    [
      422,
      "Some records already have another “Housing” label. A record can carry only one label per group, so tidy those up first.",
    ],
    [500, "Couldn't save the label. Try again."],
    ["unreachable", "Couldn't save the label. Check the connection."],
  ] as const)("a save answered %s shows its message and keeps the fields", async (answer, text) => {
    const user = userEvent.setup();
    fakeHost.on(CREATE, answer === "unreachable" ? "unreachable" : { status: answer });
    renderScreen("caseworker");
    await user.click(await screen.findByRole("button", { name: "Add a label to Housing" }));
    const dialog = screen.getByRole("dialog", { name: "Make a label" });
    const name = within(dialog).getByLabelText("Name");
    expect(name).toHaveFocus();
    expect(within(dialog).getByLabelText(/Group/)).toHaveValue("Housing");
    await user.type(within(dialog).getByLabelText(/Description/), "  Mould and leaks ");
    await user.type(name, " Mould {Enter}");
    expect(await within(dialog).findByRole("alert")).toHaveTextContent(text);
    expect(bodies(writes())).toEqual([
      { name: "Housing/Mould", color: null, description: "Mould and leaks" },
    ]);
    expect(name).toHaveValue(" Mould ");
    expect(within(dialog).getByRole("button", { name: "Make label" })).toBeEnabled();
  });

  it.each([["a/b/c"], ["Housing//Eviction"], ["   "], ["/Urgent"], ["Urgent/"], ["x".repeat(81)]])(
    "refuses the name %j before any request",
    async (typed) => {
      const user = userEvent.setup();
      renderScreen("admin");
      await user.click(await screen.findByRole("button", { name: "New label" }));
      const dialog = screen.getByRole("dialog", { name: "Make a label" });
      const name = within(dialog).getByLabelText("Name");
      await user.click(name);
      await user.paste(typed);
      await user.keyboard("{Enter}");
      if (typed.trim() !== "") expect(name).toHaveAttribute("aria-invalid", "true");
      if (typed.trim() !== "")
        expect(
          within(dialog).getByText(
            "Labels nest one level deep: a group, then a name. Leave slashes out.",
          ),
        ).toBeInTheDocument();
      expect(within(dialog).getByRole("button", { name: "Make label" })).toBeDisabled();
      expect(writes()).toEqual([]);
    },
  );

  it("moves a loose label into a group typed while editing, then closes and reloads", async () => {
    const user = userEvent.setup();
    fakeHost.on("PATCH /api/crm/labels/l3?organizationId=o%201", { status: 200 });
    renderScreen("admin");
    await user.click(await screen.findByRole("button", { name: "Edit Urgent" }));
    const dialog = screen.getByRole("dialog", { name: "Edit label" });
    expect(within(dialog).getByLabelText("Name")).toHaveFocus();
    expect(within(dialog).getByRole("button", { name: "Colour #7B3FC4" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
    await user.type(within(dialog).getByLabelText(/Group/), "Priority ");
    await user.click(within(dialog).getByRole("button", { name: "Plain kraft paper, no colour" }));
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(bodies(writes())).toEqual([{ name: "Priority/Urgent", color: null, description: null }]);
    await waitFor(() =>
      expect(fakeHost.requests.filter((r) => r.method === "GET")).toHaveLength(2),
    );
  });

  it("keeps the focus inside and gives it back on closing", async () => {
    const user = userEvent.setup();
    renderScreen("admin");
    const opener = await screen.findByRole("button", { name: "New label" });
    await user.click(opener);
    const dialog = screen.getByRole("dialog", { name: "Make a label" });
    expect(within(dialog).getByLabelText(/Group/)).toHaveFocus();
    await user.tab({ shift: true });
    expect(within(dialog).getByRole("button", { name: "Close" })).toHaveFocus();
    await user.tab({ shift: true });
    expect(within(dialog).getByRole("button", { name: "Cancel" })).toHaveFocus();
    await user.tab();
    expect(within(dialog).getByRole("button", { name: "Close" })).toHaveFocus();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(opener).toHaveFocus();
  });
});

describe("deleting", () => {
  it("asks with the number of records and deletes only on confirmation", async () => {
    const user = userEvent.setup();
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    fakeHost.on("DELETE /api/crm/labels/l1?organizationId=o%201", { status: 200 });
    renderScreen("admin");
    await user.click(await screen.findByRole("button", { name: "Delete Housing/Eviction" }));
    expect(confirm).toHaveBeenLastCalledWith(
      'Delete "Housing/Eviction"? It will be removed from 3 records.',
    );
    expect(writes()).toEqual([]);

    confirm.mockReturnValue(true);
    await user.click(screen.getByRole("button", { name: "Delete Housing/Eviction" }));
    await waitFor(() => expect(writes().map((r) => r.method)).toEqual(["DELETE"]));
    await waitFor(() =>
      expect(fakeHost.requests.filter((r) => r.method === "GET")).toHaveLength(2),
    );
    await user.click(screen.getByRole("button", { name: "Delete Housing/Repairs" }));
    expect(confirm).toHaveBeenLastCalledWith('Delete "Housing/Repairs"?');
  });
});
