import { act, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, Outlet, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setNavigationRouter } from "../../foundation/navigation/navigate";
import { setActiveOrgId } from "../../foundation/stores/sessionStore";
import { fakeBridgeModule, fakeHost } from "../../foundation/testing/fakeHost";
import type { WorkspaceContext } from "../../foundation/workspace/context";
import { contactsRoute } from "./routes";

vi.mock("../../foundation/transport/bridge", () => fakeBridgeModule());

// The machines that run these are small and shared.
vi.setConfig({ testTimeout: 20_000 });
configure({ asyncUtilTimeout: 5000 });

const office = "o 1";
const listPath = "/api/crm/contacts?organizationId=o+1";
const detailPath = (id: string) => `/api/crm/contacts/${id}?organizationId=o%201`;

const contacts = [
  {
    id: "c1",
    kind: "ministry",
    name: "Ministry of Health",
    title: "",
    organizationName: "",
    caseCount: 1,
    openCaseCount: 0,
  },
  {
    id: "c2",
    kind: "agency",
    name: "Port Authority",
    title: null,
    organizationName: null,
    caseCount: 3,
    openCaseCount: 2,
  },
  {
    id: "c3",
    kind: "individual",
    name: "Dana Roy",
    title: "Clerk",
    organizationName: "City Hall",
    caseCount: 0,
    openCaseCount: 0,
  },
];

const detail = {
  contact: {
    id: "c3",
    kind: "individual",
    name: "Dana Roy",
    title: "Clerk",
    organizationName: "City Hall",
    email: "dana@example.org",
    phone: null,
    website: null,
    addressLine1: null,
    city: "Ottawa",
    province: "ON",
    postalCode: "K1A 0A1",
    notes: "Prefers mornings",
  },
  caseCount: 7,
  statusCounts: { closed: 2, resolved_long_ago: 5 },
  cases: [
    {
      id: "case 9",
      title: "Passport delay",
      status: "closed",
      role: "Case officer",
      openedAt: null,
      firstName: "Lee",
      lastName: "Wong",
    },
  ],
};

function renderAt(path: string) {
  setActiveOrgId(office);
  const context: WorkspaceContext = {
    user: { id: "u1", name: "Ana Lopez", email: "ana@example.org" },
    organizations: [{ id: office, name: "Riverside", slug: "riverside", role: "member" }],
    activeOrgId: office,
    summary: null,
    switchOrg: async () => {},
  };
  const router = createMemoryRouter(
    [
      {
        path: "/dashboard",
        element: <Outlet context={context} />,
        children: [contactsRoute, { path: "cases/:caseId", element: <p>Case page</p> }],
      },
    ],
    { initialEntries: [path] },
  );
  setNavigationRouter(router);
  render(<RouterProvider router={router} />);
  return router;
}

const requested = () => fakeHost.requests.map((r) => `${r.method} ${r.path}`);

beforeEach(() => fakeHost.reset());
afterEach(() => setNavigationRouter(null));

describe("contacts list", () => {
  it("shows the cards with their subtitles, counts and open lines", async () => {
    fakeHost.on(`GET ${listPath}`, { status: 200, body: contacts });
    renderAt("/dashboard/contacts");
    const list = await screen.findByRole("list", { name: "Contacts" });
    const cards = within(list).getAllByRole("button");
    expect(cards.map((card) => card.textContent)).toEqual([
      "Ministry of HealthMinistry1 case",
      "Port Authorityagency3 cases2 open",
      "Dana RoyClerk · City Hall0 cases",
    ]);
    expect(screen.getByText("3 contacts")).toBeInTheDocument();
    expect(document.title).toBe("Contacts — Ombrel");
  });

  it("searches 200 ms after the last keystroke with the trimmed text, and without it when cleared", async () => {
    fakeHost.on(`GET ${listPath}`, { status: 200, body: contacts });
    fakeHost.on(`GET ${listPath}&search=port+auth`, { status: 200, body: [contacts[1]] });
    fakeHost.on(`GET ${listPath}&search=zz`, { status: 200, body: [] });
    renderAt("/dashboard/contacts");
    await screen.findByText("3 contacts");
    const box = screen.getByRole("searchbox", {
      name: "Search contacts by name, organization, email, or phone",
    });
    // Whole values at once: on a slow machine keystrokes may lie more than 200 ms apart.
    fireEvent.change(box, { target: { value: "  port" } });
    fireEvent.change(box, { target: { value: "  port auth " } });
    await screen.findByText("1 contact");
    expect(requested()).toEqual([`GET ${listPath}`, `GET ${listPath}&search=port+auth`]);
    fireEvent.change(box, { target: { value: "zz" } });
    expect(await screen.findByText("No contacts matched")).toBeInTheDocument();
    fireEvent.change(box, { target: { value: "" } });
    await screen.findByText("3 contacts");
    expect(requested().filter((r) => r === `GET ${listPath}`)).toHaveLength(2);
  });

  it("shows the empty state and the error state with its retry", async () => {
    let calls = 0;
    fakeHost.on(`GET ${listPath}`, () =>
      ++calls === 1 ? { status: 500 } : { status: 200, body: [] },
    );
    renderAt("/dashboard/contacts");
    await userEvent.click(await screen.findByRole("button", { name: "Try again" }));
    expect(await screen.findByText("No contacts yet")).toBeInTheDocument();
    expect(screen.getByText("Add your first external contact.")).toBeInTheDocument();
    expect(calls).toBe(2);
  });

  it("keeps Save disabled for a blank name; a saved contact opens its detail page", async () => {
    fakeHost.on(`GET ${listPath}`, { status: 200, body: [] });
    fakeHost.on("POST /api/crm/contacts?organizationId=o%201", { status: 201, body: { id: "c3" } });
    fakeHost.on(`GET ${detailPath("c3")}`, { status: 200, body: detail });
    const router = renderAt("/dashboard/contacts");
    const opener = await screen.findByRole("button", { name: "New contact" });
    await userEvent.click(opener);
    const dialog = screen.getByRole("dialog", { name: "New contact" });
    const name = within(dialog).getByRole("textbox", { name: "Name" });
    await userEvent.type(name, "   ");
    expect(within(dialog).getByRole("button", { name: "Save" })).toBeDisabled();
    await userEvent.type(name, "{Enter}");
    expect(fakeHost.requests.some((r) => r.method === "POST")).toBe(false);
    await userEvent.type(name, "Dana Roy ");
    await userEvent.selectOptions(
      within(dialog).getByRole("combobox", { name: "Type" }),
      "individual",
    );
    await userEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(router.state.location.pathname).toBe("/dashboard/contacts/c3"));
    const post = fakeHost.requests.find((r) => r.method === "POST")!;
    expect(post.headers["content-type"]).toBe("application/json");
    expect(fakeHost.bodyOf(post)).toEqual({
      kind: "individual",
      name: "   Dana Roy ",
      organizationName: "",
      title: "",
      email: "",
      phone: "",
      website: "",
      addressLine1: "",
      city: "",
      province: "",
      postalCode: "",
      notes: "",
    });
    expect(await screen.findByRole("heading", { name: "Dana Roy" })).toBeInTheDocument();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    [true, "Couldn't save this contact.", "alert"],
    [false, "You're offline", "status"],
  ])(
    "a failed save while online=%s says %s and keeps the dialog",
    async (online, message, role) => {
      fakeHost.on(`GET ${listPath}`, { status: 200, body: [] });
      fakeHost.on(
        "POST /api/crm/contacts?organizationId=o%201",
        online ? { status: 401 } : "unreachable",
      );
      renderAt("/dashboard/contacts");
      await userEvent.click(await screen.findByRole("button", { name: "New contact" }));
      await userEvent.type(screen.getByRole("textbox", { name: "Name" }), "Dana");
      const onLine = vi.spyOn(window.navigator, "onLine", "get").mockReturnValue(online);
      await userEvent.click(screen.getByRole("button", { name: "Save" }));
      expect(await screen.findByText(message)).toHaveAttribute("role", role);
      expect(screen.getByRole("textbox", { name: "Name" })).toHaveValue("Dana");
      expect(screen.getByRole("dialog")).toBeInTheDocument();
      onLine.mockRestore();
    },
  );

  it("Cancel closes the dialog without a request and gives the focus back", async () => {
    fakeHost.on(`GET ${listPath}`, { status: 200, body: [] });
    renderAt("/dashboard/contacts");
    const opener = await screen.findByRole("button", { name: "New contact" });
    await userEvent.click(opener);
    await userEvent.keyboard("{Escape}");
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(opener).toHaveFocus();
    expect(requested()).toEqual([`GET ${listPath}`]);
  });
});

describe("contact detail", () => {
  it("shows the contact, the catalogue status pills only, and the involved cases", async () => {
    fakeHost.on(`GET ${detailPath("c3")}`, { status: 200, body: detail });
    const router = renderAt("/dashboard/contacts/c3");
    expect(await screen.findByRole("heading", { name: "Dana Roy" })).toBeInTheDocument();
    expect(screen.getByText("Clerk · City Hall")).toBeInTheDocument();
    expect(screen.getByText("Ottawa, ON, K1A 0A1")).toBeInTheDocument();
    expect(screen.queryByText("Prefers mornings")).toBeNull();
    expect(screen.getByText("7 cases")).toBeInTheDocument();
    const pills = within(screen.getByRole("list", { name: "Cases by status" })).getAllByRole(
      "listitem",
    );
    expect(pills.map((pill) => pill.textContent)).toEqual(["Closed 2"]);
    expect(screen.getByText("Lee Wong · Case officer · Opened —")).toBeInTheDocument();
    expect(requested()).toEqual([`GET ${detailPath("c3")}`]);
    await userEvent.click(screen.getByRole("button", { name: /Passport delay/ }));
    await waitFor(() => expect(router.state.location.pathname).toBe("/dashboard/cases/case%209"));
  });

  it("edits from the detail page: the update reloads the detail and stays on the contact", async () => {
    let detailCalls = 0;
    fakeHost.on(`GET ${detailPath("c3")}`, () => {
      detailCalls += 1;
      return {
        status: 200,
        body:
          detailCalls === 1
            ? detail
            : { ...detail, contact: { ...detail.contact, name: "Dana Roy-Li" } },
      };
    });
    fakeHost.on("PATCH /api/crm/contacts/c3?organizationId=o%201", { status: 200, body: {} });
    const router = renderAt("/dashboard/contacts/c3");
    await userEvent.click(await screen.findByRole("button", { name: "Edit" }));
    const dialog = screen.getByRole("dialog", { name: "Edit contact" });
    expect(within(dialog).getByRole("textbox", { name: "Notes" })).toHaveValue("Prefers mornings");
    expect(within(dialog).getByRole("textbox", { name: "Phone" })).toHaveValue("");
    await userEvent.type(within(dialog).getByRole("textbox", { name: "Name" }), "-Li");
    await userEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    expect(await screen.findByRole("heading", { name: "Dana Roy-Li" })).toBeInTheDocument();
    const patch = fakeHost.requests.find((r) => r.method === "PATCH")!;
    expect(fakeHost.bodyOf(patch)).toMatchObject({
      name: "Dana Roy-Li",
      notes: "Prefers mornings",
      phone: "",
    });
    expect(router.state.location.pathname).toBe("/dashboard/contacts/c3");
    await act(async () => {});
  });

  it("a contact without cases shows the compact empty state", async () => {
    fakeHost.on(`GET ${detailPath("c3")}`, {
      status: 200,
      body: {
        contact: { id: "c3", kind: "other", name: "X" },
        caseCount: 0,
        statusCounts: {},
        cases: [],
      },
    });
    renderAt("/dashboard/contacts/c3");
    expect(await screen.findByText("Not linked to any cases yet")).toBeInTheDocument();
    expect(screen.getByText("—")).toBeInTheDocument();
    expect(screen.getByText("Cases")).toBeInTheDocument();
  });
});
