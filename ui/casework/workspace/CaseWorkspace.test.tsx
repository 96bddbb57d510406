import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, Outlet, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setNavigationRouter } from "../../foundation/navigation/navigate";
import { fakeHost, type FakeAnswer } from "../../foundation/testing/fakeHost";
import type { WorkspaceContext } from "../../foundation/workspace/context";
import { caseBrowserStore } from "../records/caseBrowserStore";
import { CaseWorkspace, FAILED_NOTE, PENDING_NOTE } from "./CaseWorkspace";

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

const ALL = "GET /api/crm/cases?organizationId=o1&status=all";
const day = 86400000;
const record = (id: string, status: string, age: number, fields: Record<string, unknown> = {}) => ({
  id,
  title: `Case ${id}`,
  status,
  openedAt: new Date(Date.now() - age * day).toISOString(),
  ...fields,
});

function renderBoard(path = "/dashboard") {
  const router = createMemoryRouter(
    [
      {
        path: "/dashboard",
        element: <Outlet context={context} />,
        children: [
          { index: true, element: <CaseWorkspace /> },
          { path: "cases", element: <p>Case list</p> },
          { path: "cases/:caseId", element: <p>Case page</p> },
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

const column = (label: string) => screen.getByRole("region", { name: label });
const cardsIn = (label: string) =>
  within(column(label))
    .queryAllByRole("button")
    .map((b) => b.getAttribute("data-case-id"));

beforeEach(() => {
  fakeHost.reset();
  caseBrowserStore.update({ selectedCaseId: null, layout: "board", view: "all_open", search: "" });
  fakeHost.on(ALL, {
    status: 200,
    body: [
      record("a", "need_more_info", 1, { assignedToName: "Bo Chen", priority: "urgent" }),
      record("b", "in_progress", 2),
      record("c", "closed", 3),
      record("d", "call", 4, { contactMethod: "email" }),
      { id: "", title: "dropped" },
    ],
  });
});

afterEach(() => setNavigationRouter(null));

const records: Record<string, ReturnType<typeof record>> = {};
function threadOf(id: string, extra: Record<string, unknown> = {}) {
  return {
    status: 200,
    body: {
      case: { ...(records[id] ?? record(id, "call", 1)), constituentCity: "Ottawa" },
      notes: [],
      interactions: [],
      ...extra,
    },
  };
}

beforeEach(() => {
  for (const r of [
    record("a", "need_more_info", 1, { assignedToName: "Bo Chen", priority: "urgent" }),
    record("b", "in_progress", 2),
    record("d", "call", 4, { contactMethod: "email" }),
  ]) {
    records[r.id] = r;
    fakeHost.on(`GET /api/crm/cases/${r.id}?organizationId=o1`, threadOf(r.id));
  }
  fakeHost.on("POST /api/crm/cases/suggestions?organizationId=o1", {
    status: 200,
    body: { similarCases: [] },
  });
});

describe("the board at /dashboard", () => {
  it("puts the open cases of the view in their columns and selects the newest", async () => {
    renderBoard();
    expect(await screen.findByRole("region", { name: "Status columns" })).toBeInTheDocument();
    expect(cardsIn("Need more info")).toEqual(["a"]);
    expect(cardsIn("Call")).toEqual(["b", "d"]);
    expect(cardsIn("Closed")).toEqual([]);
    expect(screen.getByText(/^3 open/)).toBeInTheDocument();
    await waitFor(() => expect(caseBrowserStore.getSnapshot().selectedCaseId).toBe("a"));
    const card = within(column("Need more info")).getByRole("button");
    expect(card).toHaveAttribute("aria-pressed", "true");
    expect(card).toHaveTextContent("Urgent");
    expect(within(card).getByTitle("Bo Chen")).toHaveTextContent("BC");
    expect(document.title).toBe("Case board — Ombrel");
  });

  it("selects a card on click", async () => {
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    await userEvent.click(within(column("Call")).getAllByRole("button")[1]!);
    expect(caseBrowserStore.getSnapshot().selectedCaseId).toBe("d");
  });

  it("keeps a queue on 'Any method' and replaces it with a method", async () => {
    caseBrowserStore.update({ view: "unassigned" });
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    await userEvent.click(screen.getByRole("button", { name: "Contact method" }));
    await userEvent.click(screen.getByRole("menuitemradio", { name: "Any method" }));
    expect(caseBrowserStore.getSnapshot().view).toBe("unassigned");
    await userEvent.click(screen.getByRole("button", { name: "Contact method" }));
    await userEvent.click(screen.getByRole("menuitemradio", { name: "Email" }));
    expect(caseBrowserStore.getSnapshot().view).toBe("email");
    expect(await screen.findByRole("button", { name: "Email" })).toHaveAttribute(
      "aria-haspopup",
      "menu",
    );
    expect(screen.getByRole("button", { name: "Assignee: All" })).toBeInTheDocument();
  });

  it.each<[string, FakeAnswer, string]>([
    ["a failure", { status: 500 }, "Couldn't load cases"],
    ["an answer of the wrong shape", { status: 200, body: { cases: [] } }, "Couldn't load cases"],
    ["no cases", { status: 200, body: [] }, "Nothing in All open"],
    [
      "cases without any method in a method view",
      { status: 200, body: [record("x", "call", 1)] },
      "Can't filter by contact method",
    ],
  ])("shows %s", async (name, answer, text) => {
    if (name.includes("method view")) caseBrowserStore.update({ view: "phone" });
    fakeHost.on(ALL, answer);
    renderBoard();
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it("goes to the list layout's page when the layout is the list", async () => {
    caseBrowserStore.update({ layout: "list", view: "walk_in" });
    const router = renderBoard();
    await waitFor(() =>
      expect(router.state.location.pathname + router.state.location.search).toBe(
        "/dashboard/cases?queue=open&contactMethod=walk_in",
      ),
    );
  });

  it("moves a card at once and keeps it when saved; a failure puts it back with a note", async () => {
    let answer: FakeAnswer = { status: 200, body: {} };
    let release: (() => void) | null = null;
    const settle = async () => {
      await waitFor(() => expect(release).not.toBeNull());
      await act(async () => {
        release!();
        release = null;
      });
    };
    fakeHost.on(
      "PATCH /api/crm/cases/a?organizationId=o1",
      () =>
        new Promise<FakeAnswer>((resolve) => {
          release = () => resolve(answer);
        }),
    );
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    const { onStatus } = boardHandle();
    act(() => onStatus("a", "hold"));
    expect(cardsIn("Hold")).toEqual(["a"]);
    await settle();
    expect(cardsIn("Hold")).toEqual(["a"]);
    expect(fakeHost.bodyOf(fakeHost.requests.find((r) => r.method === "PATCH")!)).toEqual({
      status: "hold",
    });

    answer = { status: 500 };
    act(() => onStatus("a", "review"));
    expect(cardsIn("Review")).toEqual(["a"]);
    await settle();
    expect(cardsIn("Hold")).toEqual(["a"]);
    expect(screen.getByText(FAILED_NOTE)).toHaveAttribute("role", "alert");

    answer = { status: 404 };
    act(() => onStatus("a", "review"));
    await settle();
    expect(cardsIn("Review")).toEqual(["a"]);
    expect(screen.getByText(PENDING_NOTE)).toHaveAttribute("role", "status");
  });
});

/** The board's status change, as a drop calls it (the drag itself is covered by drag.test). */
function boardHandle() {
  return {
    onStatus(id: string, status: string) {
      const card = screen
        .getAllByRole("button")
        .find((b) => b.getAttribute("data-case-id") === id)!;
      dropOn(card, status);
    },
  };
}

/** Drives a drop through the row's pointer handlers with a stand-in for the column geometry. */
function dropOn(card: HTMLElement, status: string) {
  const row = card.closest<HTMLElement>("[data-status-columns]")!;
  const columns = Array.from(row.querySelectorAll<HTMLElement>("[data-column]"));
  columns.forEach((column, index) => {
    column.getBoundingClientRect = () =>
      ({ left: index * 240, right: index * 240 + 220, top: 0, bottom: 800 }) as DOMRect;
  });
  row.getBoundingClientRect = () => ({ left: 0, right: 4000, top: 0, bottom: 800 }) as DOMRect;
  const target = columns.findIndex((c) => c.dataset.column === status);
  const from = columns.findIndex((c) => c.contains(card));
  // jsdom has no PointerEvent: a mouse event with a pointer id stands in for it.
  const pointer = (type: string, x: number) => {
    const event = new MouseEvent(type, { bubbles: true, button: 0, clientX: x, clientY: 100 });
    Object.defineProperty(event, "pointerId", { value: 1 });
    card.dispatchEvent(event);
  };
  card.setPointerCapture = () => undefined;
  pointer("pointerdown", from * 240 + 100);
  pointer("pointermove", from * 240 + 110);
  pointer("pointermove", target * 240 + 100);
  pointer("pointerup", target * 240 + 100);
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((res) => {
    resolve = res;
  });
  return { promise, resolve };
}

/** Answers each PATCH of a case when the test says so, in any order. */
function heldPatches(id: string) {
  const held: Array<{ body: unknown; answer: (a: FakeAnswer) => void }> = [];
  fakeHost.on(`PATCH /api/crm/cases/${id}?organizationId=o1`, (request) => {
    const { promise, resolve } = deferred<FakeAnswer>();
    held.push({ body: fakeHost.bodyOf(request), answer: resolve });
    return promise;
  });
  return {
    async answer(index: number, answer: FakeAnswer) {
      await waitFor(() => expect(held.length).toBeGreaterThan(index));
      await act(async () => {
        held[index]!.answer(answer);
        await new Promise((r) => setTimeout(r, 0));
      });
    },
    bodies: () => held.map((h) => h.body),
  };
}

const cardOf = (id: string) =>
  screen.getAllByRole("button").find((b) => b.getAttribute("data-case-id") === id)!;

describe("status changes", () => {
  it("counts only the second of two quick changes on one card", async () => {
    const patches = heldPatches("a");
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    act(() => dropOn(cardOf("a"), "hold"));
    act(() => dropOn(cardOf("a"), "review"));
    expect(cardsIn("Review")).toEqual(["a"]);
    await patches.answer(1, { status: 200, body: {} });
    // The first change's failure comes in last: it is an outdated outcome and changes nothing.
    await patches.answer(0, { status: 500 });
    expect(cardsIn("Review")).toEqual(["a"]);
    expect(cardsIn("Need more info")).toEqual([]);
    expect(screen.queryByText(FAILED_NOTE)).toBeNull();
    expect(patches.bodies()).toEqual([{ status: "hold" }, { status: "review" }]);
  });

  it("puts back the status shown before the second change when the second fails", async () => {
    const patches = heldPatches("a");
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    act(() => dropOn(cardOf("a"), "hold"));
    act(() => dropOn(cardOf("a"), "review"));
    await patches.answer(0, { status: 200, body: {} });
    expect(cardsIn("Review")).toEqual(["a"]);
    await patches.answer(1, { status: 500 });
    expect(cardsIn("Hold")).toEqual(["a"]);
    expect(cardsIn("Review")).toEqual([]);
    expect(screen.getByText(FAILED_NOTE)).toHaveAttribute("role", "alert");
  });

  it("shows the pending note once per visit, however many changes the service can't store", async () => {
    fakeHost.on("PATCH /api/crm/cases/a?organizationId=o1", { status: 404 });
    fakeHost.on("PATCH /api/crm/cases/b?organizationId=o1", { status: 200, body: {} });
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    act(() => dropOn(cardOf("a"), "hold"));
    expect(await screen.findByText(PENDING_NOTE)).toBeInTheDocument();
    act(() => dropOn(cardOf("b"), "review"));
    await waitFor(() => expect(screen.queryByText(PENDING_NOTE)).toBeNull());
    act(() => dropOn(cardOf("a"), "closed"));
    await waitFor(() =>
      expect(fakeHost.requests.filter((r) => r.method === "PATCH")).toHaveLength(3),
    );
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    expect(cardsIn("Closed")).toEqual(["a"]);
    expect(screen.queryByText(PENDING_NOTE)).toBeNull();
  });

  it("leaves for the sign-in screen when a change is refused as unauthorized", async () => {
    fakeHost.on("PATCH /api/crm/cases/a?organizationId=o1", { status: 401 });
    const router = renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    act(() => dropOn(cardOf("a"), "hold"));
    await waitFor(() => expect(router.state.location.pathname).toBe("/login"));
  });
});

describe("address, search and keys", () => {
  it("takes the view and the case from the address", async () => {
    fakeHost.on("GET /api/crm/cases/abc?organizationId=o1", threadOf("abc"));
    renderBoard("/dashboard?view=unassigned&case=abc");
    await screen.findByRole("region", { name: "Status columns" });
    expect(caseBrowserStore.getSnapshot()).toMatchObject({
      view: "unassigned",
      selectedCaseId: "abc",
    });
  });

  it("highlights hits, selects the first one, and says when nothing matches", async () => {
    fakeHost.on("GET /api/crm/search/cases?organizationId=o1&q=passport&view=all_open", {
      status: 200,
      body: {
        hits: [
          {
            ...record("d", "call", 4),
            title: "Passport renewal",
            highlights: { title: [{ start: 0, end: 8 }] },
          },
          { ...record("b", "call", 2), title: "Passport lost" },
        ],
      },
    });
    fakeHost.on("GET /api/crm/search/cases?organizationId=o1&q=zzz&view=all_open", {
      status: 200,
      body: [],
    });
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    const box = screen.getByRole("searchbox", { name: "Search cases" });
    await userEvent.type(box, "passport");
    const mark = await screen.findByText("Passport", { selector: "mark" });
    expect(mark.closest("[data-case-id]")).toHaveAttribute("data-case-id", "d");
    await waitFor(() => expect(caseBrowserStore.getSnapshot().selectedCaseId).toBe("d"));
    expect(caseBrowserStore.getSnapshot().search).toBe("passport");
    await userEvent.clear(box);
    await userEvent.type(box, "zzz");
    expect(await screen.findByText("No matching cases")).toBeInTheDocument();
    expect(screen.getByText("Nothing in All open matches “zzz”.")).toBeInTheDocument();
    const searches = () => fakeHost.requests.filter((r) => r.path.startsWith("/api/crm/search"));
    expect(searches().map((r) => r.path)).toEqual([
      "/api/crm/search/cases?organizationId=o1&q=passport&view=all_open",
      "/api/crm/search/cases?organizationId=o1&q=zzz&view=all_open",
    ]);
    // Clearing the box returns to the view's cases without a request.
    await userEvent.clear(box);
    await waitFor(() => expect(cardsIn("Need more info")).toEqual(["a"]));
    expect(searches()).toHaveLength(2);
  });

  it("asks once per query, and asks again on retry rather than reusing the failed answer", async () => {
    const path = "/api/crm/search/cases?organizationId=o1&q=visa&view=all_open";
    let calls = 0;
    fakeHost.on(`GET ${path}`, () =>
      Promise.resolve(
        ++calls === 1
          ? { status: 500 }
          : { status: 200, body: [{ ...record("b", "call", 2), title: "Visa renewal" }] },
      ),
    );
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    const box = screen.getByRole("searchbox", { name: "Search cases" });
    await userEvent.type(box, "visa");
    expect(await screen.findByText("Couldn't load cases")).toBeInTheDocument();
    // Only spaces more: the same query, no request.
    await userEvent.type(box, "  ");
    await waitFor(() => expect(caseBrowserStore.getSnapshot().search).toBe("visa  "));
    await new Promise((r) => setTimeout(r, 20));
    expect(calls).toBe(1);
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("Visa renewal")).toBeInTheDocument();
    expect(fakeHost.requests.filter((r) => r.path === path)).toHaveLength(2);
  });

  it("drops a search answer that comes after a newer search started", async () => {
    const slow = deferred<FakeAnswer>();
    fakeHost.on(
      "GET /api/crm/search/cases?organizationId=o1&q=old&view=all_open",
      () => slow.promise,
    );
    fakeHost.on("GET /api/crm/search/cases?organizationId=o1&q=new&view=all_open", {
      status: 200,
      body: [{ ...record("b", "call", 2), title: "The new one" }],
    });
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    const box = screen.getByRole("searchbox", { name: "Search cases" });
    await userEvent.type(box, "old");
    await waitFor(() => expect(fakeHost.requests.some((r) => r.path.includes("q=old"))).toBe(true));
    await userEvent.clear(box);
    await userEvent.type(box, "new");
    expect(await screen.findByText("The new one")).toBeInTheDocument();
    await act(async () => {
      slow.resolve({ status: 200, body: [{ ...record("a", "call", 1), title: "The old one" }] });
      await new Promise((r) => setTimeout(r, 20));
    });
    expect(screen.queryByText("The old one")).toBeNull();
  });

  it("walks the board with J and K in column order and opens the case with Enter", async () => {
    const router = renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    await waitFor(() => expect(caseBrowserStore.getSnapshot().selectedCaseId).toBe("a"));
    const walk: string[] = [];
    for (const key of ["j", "j", "j", "k"]) {
      await userEvent.keyboard(key);
      walk.push(caseBrowserStore.getSnapshot().selectedCaseId!);
    }
    expect(walk).toEqual(["b", "d", "d", "b"]);
    (document.activeElement as HTMLElement | null)?.blur();
    await userEvent.keyboard("{Enter}");
    await waitFor(() => expect(router.state.location.pathname).toBe("/dashboard/cases/b"));
  });

  it("focuses the search box with the modifier and F, and leaves J to a text field", async () => {
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    await waitFor(() => expect(caseBrowserStore.getSnapshot().selectedCaseId).toBe("a"));
    await userEvent.keyboard("{Control>}f{/Control}");
    const box = screen.getByRole("searchbox", { name: "Search cases" });
    expect(box).toHaveFocus();
    await userEvent.keyboard("j");
    expect(box).toHaveValue("j");
    expect(caseBrowserStore.getSnapshot().selectedCaseId).toBe("a");
  });
});

const peek = () => screen.getByRole("complementary");

describe("the case peek", () => {
  async function openPeek(id = "a") {
    const router = renderBoard(`/dashboard?case=${id}`);
    await screen.findByRole("region", { name: "Status columns" });
    await within(peek()).findByRole("heading", { name: new RegExp(`Case ${id}`) });
    return router;
  }

  it("shows the case named by its title, with the latest three entries newest first", async () => {
    const now = Date.now();
    fakeHost.on(
      "GET /api/crm/cases/a?organizationId=o1",
      threadOf("a", {
        notes: [
          {
            id: "n1",
            body: "Old",
            createdByName: "Bo Chen",
            createdAt: new Date(now - 3 * day).toISOString(),
          },
          {
            id: "n2",
            body: "New",
            createdByName: "Ana Lopez",
            createdAt: new Date(now - 5000).toISOString(),
          },
          { id: "", body: "dropped" },
        ],
        interactions: [
          {
            id: "c1",
            type: "phone_call",
            body: "Rang",
            staffName: "Cy Park",
            externalContactName: "CRA desk",
            occurredAt: new Date(now - 2 * 3600000).toISOString(),
          },
          { id: "e1", type: "email", body: "Not a call" },
          {
            id: "c2",
            type: "call",
            body: "Older call",
            occurredAt: new Date(now - 30 * day).toISOString(),
          },
        ],
      }),
    );
    await openPeek("a");
    expect(peek()).toHaveAccessibleName(/Case a/);
    const lines = await within(peek()).findAllByRole("listitem");
    const latest = lines.filter((li) => li.closest("[data-peek-latest]"));
    expect(latest.map((li) => li.textContent)).toEqual([
      "Ana Lopez added a note · just now",
      "Cy Park logged a call with CRA desk · 2h ago",
      "Bo Chen added a note · 3d ago",
    ]);
    expect(within(peek()).getByText("Urgent")).toBeInTheDocument();
    expect(within(peek()).getByText(/Ottawa/)).toBeInTheDocument();
  });

  it.each<[string, FakeAnswer]>([
    ["a body without a case", { status: 200, body: { notes: [] } }],
    ["a list", { status: 200, body: [] }],
    ["a failure", { status: 500 }],
  ])("says it couldn't load the case for %s, and retries", async (_name, answer) => {
    fakeHost.on("GET /api/crm/cases/a?organizationId=o1", answer);
    renderBoard("/dashboard?case=a");
    expect(
      await within(await screen.findByRole("complementary")).findByText("Couldn't load this case"),
    ).toBeInTheDocument();
    fakeHost.on("GET /api/crm/cases/a?organizationId=o1", threadOf("a"));
    await userEvent.click(within(peek()).getByRole("button", { name: "Try again" }));
    expect(await within(peek()).findByText("No notes or logged calls yet")).toBeInTheDocument();
  });

  it("ignores a thread that arrives for a case no longer shown", async () => {
    const slow = deferred<FakeAnswer>();
    fakeHost.on("GET /api/crm/cases/a?organizationId=o1", () => slow.promise);
    renderBoard("/dashboard?case=a");
    await screen.findByRole("region", { name: "Status columns" });
    await userEvent.click(cardOf("d"));
    await within(peek()).findByRole("heading", { name: /Case d/ });
    await act(async () => {
      slow.resolve(threadOf("a"));
      await new Promise((r) => setTimeout(r, 20));
    });
    expect(within(peek()).getByRole("heading", { name: /Case d/ })).toBeInTheDocument();
    expect(screen.getAllByRole("complementary")).toHaveLength(1);
  });

  it("saves a note: it shows under Latest, the composer closes and focus goes back", async () => {
    fakeHost.on("POST /api/crm/cases/a/notes?organizationId=o1", {
      status: 201,
      body: {
        id: "n9",
        body: "Called back",
        createdByName: "Ana Lopez",
        createdAt: new Date().toISOString(),
      },
    });
    await openPeek("a");
    const noteButton = within(peek()).getByRole("button", { name: "Note" });
    await userEvent.click(noteButton);
    const area = within(peek()).getByRole("textbox", { name: "Internal note" });
    expect(area).toHaveFocus();
    const save = within(peek()).getByRole("button", { name: "Save note" });
    expect(save).toBeDisabled();
    await userEvent.type(area, "  Called back ");
    await userEvent.click(save);
    expect(await within(peek()).findByText("Ana Lopez added a note")).toBeInTheDocument();
    const post = fakeHost.requests.find((r) => r.method === "POST" && r.path.includes("/notes"))!;
    expect(fakeHost.bodyOf(post)).toEqual({ body: "Called back", isPrivate: true });
    expect(within(peek()).queryByRole("textbox", { name: "Internal note" })).toBeNull();
    expect(noteButton).toHaveFocus();
  });

  it("keeps the draft when a call can't be saved, and logs it with the person called", async () => {
    let answer: FakeAnswer | "unreachable" = { status: 500 };
    fakeHost.on("POST /api/crm/cases/a/interactions?organizationId=o1", () => answer);
    await openPeek("a");
    await userEvent.click(within(peek()).getByRole("button", { name: "Log call" }));
    const callWith = within(peek()).getByRole("textbox", { name: "Call with" });
    expect(callWith).toHaveValue("Unnamed constituent");
    const area = within(peek()).getByRole("textbox", { name: "Call description" });
    expect(area).toHaveFocus();
    await userEvent.type(area, "Left a message");
    const composer = area.closest("form")!;
    await userEvent.click(within(composer).getByRole("button", { name: "Log call" }));
    expect(
      await within(peek()).findByText("Couldn't save. Your draft is still here."),
    ).toBeInTheDocument();
    expect(area).toHaveValue("Left a message");
    answer = { status: 201, body: {} };
    await userEvent.clear(callWith);
    await userEvent.type(callWith, " Mo Diaz ");
    await userEvent.keyboard("{Control>}{Enter}{/Control}");
    expect(
      await within(peek()).findByText("Ana Lopez logged a call with Mo Diaz"),
    ).toBeInTheDocument();
    const posts = fakeHost.requests.filter((r) => r.path.includes("/interactions"));
    expect(fakeHost.bodyOf(posts.at(-1)!)).toEqual({
      type: "phone_call",
      body: "Left a message",
      externalContactName: "Mo Diaz",
    });
  });

  it("sends no reply and says why; the draft stays", async () => {
    await openPeek("a");
    await userEvent.click(within(peek()).getByRole("button", { name: "Reply" }));
    const area = within(peek()).getByRole("textbox", { name: "Reply message" });
    await userEvent.type(area, "Hello");
    await userEvent.click(within(peek()).getByRole("button", { name: "Send" }));
    expect(
      within(peek()).getByText(
        "Reply by email is not available yet. It ships with Microsoft 365 mail.",
      ),
    ).toBeInTheDocument();
    expect(area).toHaveValue("Hello");
    expect(
      fakeHost.requests.filter((r) => r.method === "POST" && !r.path.includes("suggestions")),
    ).toEqual([]);
  });

  it("assigns through the staff picker; a staff list that fails keeps the peek usable", async () => {
    fakeHost.on("GET /api/crm/members?organizationId=o1", { status: 200, body: { members: [] } });
    fakeHost.on("PATCH /api/crm/cases/a?organizationId=o1", { status: 200, body: {} });
    await openPeek("a");
    await userEvent.keyboard("a");
    expect(await within(peek()).findByText("Couldn't load staff")).toBeInTheDocument();
    // The rest of the peek still works.
    await userEvent.click(within(peek()).getByRole("button", { name: "Note" }));
    expect(within(peek()).getByRole("textbox", { name: "Internal note" })).toBeInTheDocument();
    fakeHost.on("GET /api/crm/members?organizationId=o1", {
      status: 200,
      body: [{ id: "u2", name: "Cy Park" }, { name: "No id" }, { id: "u1", name: "Ana Lopez" }],
    });
    await userEvent.click(within(peek()).getByRole("button", { name: "Assign" }));
    const select = await within(peek()).findByRole("combobox", { name: "Assign case to" });
    expect(select).toHaveFocus();
    expect(select).toHaveValue("");
    expect(
      within(select)
        .getAllByRole("option")
        .map((o) => o.textContent),
    ).toEqual(["Unassigned", "Cy Park", "Ana Lopez"]);
    await userEvent.selectOptions(select, "u2");
    await waitFor(() =>
      expect(
        fakeHost.requests.filter((r) => r.method === "PATCH").map((r) => fakeHost.bodyOf(r)),
      ).toEqual([{ assignedToUserId: "u2" }]),
    );
    expect(within(peek()).queryByRole("combobox")).toBeNull();
  });

  it("says when an assignment fails", async () => {
    fakeHost.on("GET /api/crm/members?organizationId=o1", {
      status: 200,
      body: [{ id: "u2", name: "Cy Park" }],
    });
    fakeHost.on("PATCH /api/crm/cases/a?organizationId=o1", "unreachable");
    await openPeek("a");
    await userEvent.click(within(peek()).getByRole("button", { name: "Assign" }));
    await userEvent.selectOptions(await within(peek()).findByRole("combobox"), "");
    expect(await within(peek()).findByText("Couldn't assign this case.")).toBeInTheDocument();
  });

  it("changes the status from its menu with the keyboard", async () => {
    fakeHost.on("PATCH /api/crm/cases/a?organizationId=o1", { status: 200, body: {} });
    await openPeek("a");
    await userEvent.keyboard("s");
    const menu = within(peek()).getByRole("menu", { name: "Change status" });
    expect(within(menu).getByRole("menuitemradio", { name: "Need more info" })).toHaveFocus();
    await userEvent.keyboard("{ArrowDown}{Enter}");
    expect(cardsIn("Call")).toContain("a");
    expect(within(peek()).queryByRole("menu")).toBeNull();
    expect(within(peek()).getByRole("button", { name: "Status" })).toHaveFocus();
    await waitFor(() =>
      expect(fakeHost.bodyOf(fakeHost.requests.find((r) => r.method === "PATCH")!)).toEqual({
        status: "call",
      }),
    );
  });

  it("closes with Escape outside text fields only", async () => {
    await openPeek("a");
    await userEvent.click(within(peek()).getByRole("button", { name: "Log call" }));
    await userEvent.click(within(peek()).getByRole("textbox", { name: "Call with" }));
    await userEvent.keyboard("{Escape}");
    expect(screen.getByRole("complementary")).toBeInTheDocument();
    (document.activeElement as HTMLElement).blur();
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("complementary")).toBeNull();
    // Selecting the case again opens it again.
    await userEvent.click(cardOf("a"));
    expect(await screen.findByRole("complementary")).toBeInTheDocument();
  });

  it("goes to the templates screen with the templates key", async () => {
    const router = await openPeek("a");
    await userEvent.keyboard("/");
    await waitFor(() => expect(router.state.location.pathname).toBe("/dashboard/templates"));
  });
});

describe("the peek after it was closed", () => {
  it("opens again for a similar case chosen in another case's peek", async () => {
    fakeHost.on("POST /api/crm/cases/suggestions?organizationId=o1", {
      status: 200,
      body: {
        similarCases: [{ caseId: "a", title: "The first case", status: "closed", similarity: 0.9 }],
      },
    });
    renderBoard("/dashboard?case=a");
    await screen.findByRole("region", { name: "Status columns" });
    await within(peek()).findByRole("heading", { name: /Case a/ });
    await userEvent.click(within(peek()).getByRole("button", { name: "Close peek" }));
    expect(screen.queryByRole("complementary")).toBeNull();
    // The closed case's card takes the focus.
    expect(cardOf("a")).toHaveFocus();
    await userEvent.click(cardOf("d"));
    await userEvent.click(await within(peek()).findByRole("button", { name: /The first case/ }));
    expect(await within(peek()).findByRole("heading", { name: /Case a/ })).toBeInTheDocument();
  });
});
