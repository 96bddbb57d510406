import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useEffect, useRef, useState } from "react";
import { createMemoryRouter, Outlet, RouterProvider, useLocation, useParams } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NewCaseDialog } from "../../casework";
import { caseBrowserStore } from "../../casework/records";
import { bindCommand } from "../../foundation/commands/registry";
import { setNavigationRouter } from "../../foundation/navigation/navigate";
import { requestShortcuts } from "../../foundation/stores/events";
import {
  CASE_STATUS_KEY,
  NEW_CASE_PENDING_KEY,
  takeCaseSearchFocus,
} from "../../foundation/stores/sessionStore";
import { fakeHost } from "../../foundation/testing/fakeHost";
import { PaletteHost } from "./PaletteHost";

vi.mock("../../foundation/transport/bridge", async () =>
  (await import("../../foundation/testing/fakeHost")).fakeBridgeModule(),
);

const PEOPLE = "/api/crm/constituents?organizationId=o1&search=";
const CASES = "GET /api/crm/cases?organizationId=o1&status=all";

const people = [
  { id: "p 1", firstName: "Ana", lastName: "Lopez", city: "Ottawa", province: "ON" },
  { id: "p2", preferredName: "Luis Lopez" },
];
const cases = Array.from({ length: 30 }, (_, n) => ({
  id: `c${n}`,
  reference: `REF-${n}`,
  title: `Passport renewal ${n}`,
  constituentLastName: "Lopez",
}));

let nextRuns: number;

/** The case workspace stand-in: takes the search mark, answers "next", opens new cases. */
function Queue() {
  const search = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (takeCaseSearchFocus()) search.current?.focus();
  }, []);
  bindCommand("next", () => {
    nextRuns += 1;
  });
  return (
    <div>
      <h1>Queue</h1>
      <input ref={search} aria-label="Search cases" />
      <NewCaseDialog activeOrgId="o1" onCreated={() => undefined} />
    </div>
  );
}

function Contacts() {
  const [notes, setNotes] = useState("");
  return (
    <div>
      <h1>Contacts</h1>
      <button type="button">Add contact</button>
      <input aria-label="Notes" value={notes} onChange={(e) => setNotes(e.target.value)} />
    </div>
  );
}

function Record() {
  const { id } = useParams();
  const { search } = useLocation();
  return <h1>{`Record ${id} ${search}`}</h1>;
}

function CasePage() {
  const { id } = useParams();
  return <h1>{`Case ${id}`}</h1>;
}

function renderAt(path: string) {
  const router = createMemoryRouter(
    [
      {
        path: "/dashboard",
        element: (
          <>
            <PaletteHost activeOrgId="o1" />
            <Outlet />
          </>
        ),
        children: [
          { index: true, element: <Queue /> },
          { path: "contacts", element: <Contacts /> },
          { path: "constituents", element: <h1>Constituents</h1> },
          { path: "constituents/:id", element: <Record /> },
          { path: "cases", element: <h1>Case list</h1> },
          { path: "cases/:id", element: <CasePage /> },
          { path: "overview", element: <h1>Overview</h1> },
        ],
      },
      { path: "/login", element: <h1>Sign in</h1> },
    ],
    { initialEntries: [path] },
  );
  setNavigationRouter(router);
  render(<RouterProvider router={router} />);
  return router;
}

const palette = () => screen.queryByRole("dialog", { name: "Command palette" });
const paletteInput = () => screen.getByRole("combobox", { name: "Search the command palette" });
const peopleRequests = () =>
  fakeHost.requests.map((r) => r.path).filter((path) => path.startsWith(PEOPLE));

async function openPalette(user: ReturnType<typeof userEvent.setup>) {
  await user.keyboard("{Control>}k{/Control}");
  expect(palette()).not.toBeNull();
  return paletteInput();
}

beforeEach(() => {
  nextRuns = 0;
  fakeHost.reset();
  fakeHost.on("GET /api/crm/constituents?organizationId=o1", { status: 200, body: people });
  fakeHost.on("GET /api/crm/members?organizationId=o1", { status: 200, body: [] });
  for (const text of ["lopez", "l", "lo", "lop", "lope", "passport"]) {
    fakeHost.on(`GET ${PEOPLE}${text}`, { status: 200, body: text === "passport" ? [] : people });
  }
  fakeHost.on(CASES, { status: 200, body: cases });
  caseBrowserStore.update({ view: "my_queue" });
});

afterEach(() => {
  setNavigationRouter(null);
  vi.restoreAllMocks();
});

describe("command palette", () => {
  it("opens and closes by the modifier with K, and gives the focus back", async () => {
    const user = userEvent.setup();
    renderAt("/dashboard/contacts");
    const button = await screen.findByRole("button", { name: "Add contact" });
    button.focus();
    const input = await openPalette(user);
    expect(input).toHaveFocus();
    expect(palette()).toHaveAttribute("aria-modal", "true");
    // An empty query: the ten views and the ten actions, no search.
    expect(within(palette()!).getAllByRole("option")).toHaveLength(20);
    expect(within(palette()!).getByRole("listbox", { name: "Results" })).toBeInTheDocument();
    expect(peopleRequests()).toEqual([]);
    await user.keyboard("{Control>}k{/Control}");
    expect(palette()).toBeNull();
    expect(button).toHaveFocus();
  });

  it("closes on Escape and on a press on the backdrop, each time opening empty", async () => {
    const user = userEvent.setup();
    renderAt("/dashboard/contacts");
    await screen.findByText("Contacts");
    await user.type(await openPalette(user), "zzz");
    await user.keyboard("{Escape}");
    expect(palette()).toBeNull();
    expect(await openPalette(user)).toHaveValue("");
    await user.click(document.querySelector("[data-overlay-backdrop]")!);
    expect(palette()).toBeNull();
  });

  it("searches for the words besides the tab word, once, and opens that tab", async () => {
    const user = userEvent.setup();
    const router = renderAt("/dashboard/contacts");
    await screen.findByText("Contacts");
    await user.type(await openPalette(user), "documents Lopez");
    expect(within(palette()!).getByText("Searching")).toBeInTheDocument();
    const ana = await within(palette()!).findByRole("option", { name: "Ana Lopez · Documents" });
    expect(peopleRequests()).toEqual([`${PEOPLE}lopez`]);
    expect(
      within(palette()!).getByText("Opening the documents tab on the constituent record."),
    ).toBeInTheDocument();
    expect(ana).toHaveAttribute("aria-selected", "true");
    expect(ana.id).not.toMatch(/\s/);
    expect(paletteInput()).toHaveAttribute("aria-activedescendant", ana.id);
    await user.keyboard("{Enter}");
    expect(palette()).toBeNull();
    await screen.findByText("Record p 1 ?tab=documents");
    expect(router.state.location.search).toBe("?tab=documents");
  });

  it("shows the first 20 matching cases", async () => {
    const user = userEvent.setup();
    renderAt("/dashboard/contacts");
    await screen.findByText("Contacts");
    await user.type(await openPalette(user), "passport");
    const found = await within(palette()!).findByRole("group", { name: "Cases" });
    const rows = within(found).getAllByRole("option");
    expect(rows).toHaveLength(20);
    expect(rows[0]).toHaveTextContent("REF-0 Passport renewal 0");
    expect(rows[19]).toHaveTextContent("REF-19 Passport renewal 19");
    expect(within(palette()!).queryByRole("group", { name: "Constituents" })).toBeNull();
  });

  it("wraps the selection and selects the first item again as the text changes", async () => {
    const user = userEvent.setup();
    renderAt("/dashboard/contacts");
    await screen.findByText("Contacts");
    const input = await openPalette(user);
    const options = () => within(palette()!).getAllByRole("option");
    const selectedId = () => input.getAttribute("aria-activedescendant");
    expect(selectedId()).toBe(options()[0]!.id);
    await user.keyboard("{ArrowUp}");
    expect(selectedId()).toBe(options()[19]!.id);
    expect(options()[19]).toHaveAttribute("aria-selected", "true");
    await user.keyboard("{ArrowDown}");
    expect(selectedId()).toBe(options()[0]!.id);
    await user.keyboard("{ArrowDown}{ArrowDown}");
    expect(selectedId()).toBe(options()[2]!.id);
    await user.type(input, "s");
    expect(selectedId()).toBe(options()[0]!.id);
  });

  it("drops a superseded search: only the last text is asked for", async () => {
    const user = userEvent.setup();
    renderAt("/dashboard/contacts");
    await screen.findByText("Contacts");
    await user.type(await openPalette(user), "lope");
    await within(palette()!).findByRole("option", { name: "Ana Lopez · Ottawa, ON" });
    expect(peopleRequests()).toEqual([`${PEOPLE}lope`]);
    expect(fakeHost.requests.filter((r) => r.path.startsWith("/api/crm/cases"))).toHaveLength(1);
  });

  it("shows the error line for a case answer of the wrong shape, and tries again", async () => {
    fakeHost.on(CASES, { status: 200, body: { cases } });
    const user = userEvent.setup();
    renderAt("/dashboard/contacts");
    await screen.findByText("Contacts");
    await user.type(await openPalette(user), "lopez");
    const alert = await within(palette()!).findByRole("alert");
    expect(alert).toHaveTextContent("Couldn't search");
    // "lopez" names no view or action either: the failure alone is said.
    expect(within(palette()!).queryByText("Nothing matched")).toBeNull();
    expect(within(palette()!).queryByRole("group", { name: "Constituents" })).toBeNull();
    fakeHost.on(CASES, { status: 200, body: cases });
    await user.click(within(alert).getByRole("button", { name: "Try again" }));
    expect(
      await within(palette()!).findByRole("option", { name: "Ana Lopez · Ottawa, ON" }),
    ).toBeInTheDocument();
    expect(peopleRequests()).toEqual([`${PEOPLE}lopez`, `${PEOPLE}lopez`]);
  });

  it("leaves for the sign-in screen, replacing the entry, when the search is refused", async () => {
    fakeHost.on(`GET ${PEOPLE}lopez`, { status: 403 });
    window.sessionStorage.setItem(CASE_STATUS_KEY, "{}");
    const user = userEvent.setup();
    const router = renderAt("/dashboard/contacts");
    await screen.findByText("Contacts");
    await user.type(await openPalette(user), "lopez");
    await screen.findByText("Sign in");
    expect(router.state.historyAction).toBe("REPLACE");
    expect(window.sessionStorage.getItem(CASE_STATUS_KEY)).toBeNull();
  });

  it("opens a case in a new window with the modifier and Enter", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const user = userEvent.setup();
    const router = renderAt("/dashboard/contacts");
    await screen.findByText("Contacts");
    await user.type(await openPalette(user), "passport");
    await within(palette()!).findByRole("group", { name: "Cases" });
    await user.keyboard("{Control>}{Enter}{/Control}");
    expect(open).toHaveBeenCalledWith("/dashboard/cases/c0", "_blank", "noopener");
    expect(palette()).toBeNull();
    expect(router.state.location.pathname).toBe("/dashboard/contacts");
  });

  it("goes to a view on a click, setting the case browser's view", async () => {
    const user = userEvent.setup();
    const router = renderAt("/dashboard/contacts");
    await screen.findByText("Contacts");
    await user.type(await openPalette(user), "unassigned");
    await user.click(within(palette()!).getByRole("option", { name: "Unassigned · Cases" }));
    await screen.findByText("Case list");
    expect(router.state.location.search).toBe("?queue=unassigned");
    expect(caseBrowserStore.getSnapshot().view).toBe("unassigned");
  });

  it("says nothing matched", async () => {
    const user = userEvent.setup();
    fakeHost.on(`GET ${PEOPLE}qqq`, { status: 200, body: [] });
    renderAt("/dashboard/contacts");
    await screen.findByText("Contacts");
    await user.type(await openPalette(user), "qqq");
    expect(await within(palette()!).findByText("Nothing matched")).toBeInTheDocument();
  });
});

describe("window keys", () => {
  it("types J in a text field and runs next elsewhere", async () => {
    const user = userEvent.setup();
    renderAt("/dashboard");
    const field = await screen.findByRole("textbox", { name: "Search cases" });
    await user.click(field);
    await user.keyboard("j");
    expect(field).toHaveValue("j");
    expect(nextRuns).toBe(0);
    field.blur();
    await user.keyboard("j");
    expect(nextRuns).toBe(1);
  });

  it("does nothing over the new-case dialog, not even the palette key", async () => {
    const user = userEvent.setup();
    renderAt("/dashboard");
    await user.click(await screen.findByRole("button", { name: "New case" }));
    await screen.findByRole("dialog", { name: "New case" });
    await user.keyboard("{Control>}k{/Control}");
    expect(palette()).toBeNull();
  });

  it("opens the new-case dialog once, on the queue, from a page without one", async () => {
    const user = userEvent.setup();
    const router = renderAt("/dashboard/contacts");
    await screen.findByText("Contacts");
    await user.keyboard("{Control>}n{/Control}");
    expect(await screen.findByRole("dialog", { name: "New case" })).toBeInTheDocument();
    expect(router.state.location.pathname).toBe("/dashboard");
    expect(window.sessionStorage.getItem(NEW_CASE_PENDING_KEY)).toBeNull();
  });

  it("opens the dialog in place where a new-case control is shown, storing nothing", async () => {
    const user = userEvent.setup();
    renderAt("/dashboard");
    await screen.findByText("Queue");
    await user.keyboard("{Control>}n{/Control}");
    expect(await screen.findByRole("dialog", { name: "New case" })).toBeInTheDocument();
    expect(window.sessionStorage.getItem(NEW_CASE_PENDING_KEY)).toBeNull();
  });

  it("focuses the case search on the queue from a page without a search box", async () => {
    const user = userEvent.setup();
    renderAt("/dashboard/contacts");
    await screen.findByText("Contacts");
    await user.keyboard("{Control>}f{/Control}");
    expect(await screen.findByRole("textbox", { name: "Search cases" })).toHaveFocus();
  });

  it.each([
    ["1", "/dashboard/cases", "?queue=mine", "my_queue"],
    ["2", "/dashboard/cases", "?queue=unassigned", "unassigned"],
    ["3", "/dashboard/cases", "?queue=open", "all_open"],
    ["4", "/dashboard/constituents", "", "my_queue"],
    ["5", "/dashboard/overview", "", "my_queue"],
  ])("modifier and %s go to %s%s", async (digit, pathname, search, view) => {
    const user = userEvent.setup();
    const router = renderAt("/dashboard/contacts");
    await screen.findByText("Contacts");
    await user.keyboard(`{Control>}${digit}{/Control}`);
    await waitFor(() => expect(router.state.location.pathname).toBe(pathname));
    expect(router.state.location.search).toBe(search);
    expect(caseBrowserStore.getSnapshot().view).toBe(view);
  });
});

describe("shortcut sheet", () => {
  it("opens by ?, lists every key, closes by ? and Escape, and gives way to the palette", async () => {
    const user = userEvent.setup();
    renderAt("/dashboard/contacts");
    await screen.findByText("Contacts");
    await user.keyboard("?");
    const sheet = screen.getByRole("dialog", { name: "Keyboard shortcuts" });
    expect(sheet).toHaveFocus();
    for (const label of ["Command palette", "Switch view", "Select all", "Send / save"])
      expect(within(sheet).getByText(label)).toBeInTheDocument();
    expect(within(sheet).getAllByRole("term")).toHaveLength(16);
    await user.keyboard("?");
    expect(screen.queryByRole("dialog", { name: "Keyboard shortcuts" })).toBeNull();
    await user.keyboard("?");
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: "Keyboard shortcuts" })).toBeNull();
    await user.keyboard("?");
    await user.keyboard("{Control>}k{/Control}");
    expect(screen.queryByRole("dialog", { name: "Keyboard shortcuts" })).toBeNull();
    expect(palette()).not.toBeNull();
  });

  it("opens on the window event and from the palette's button, closing the palette", async () => {
    const user = userEvent.setup();
    renderAt("/dashboard/contacts");
    await screen.findByText("Contacts");
    act(() => requestShortcuts());
    expect(screen.getByRole("dialog", { name: "Keyboard shortcuts" })).toBeInTheDocument();
    await user.keyboard("{Escape}");
    await openPalette(user);
    await user.click(screen.getByRole("button", { name: /all shortcuts/ }));
    expect(palette()).toBeNull();
    expect(screen.getByRole("dialog", { name: "Keyboard shortcuts" })).toBeInTheDocument();
  });
});
