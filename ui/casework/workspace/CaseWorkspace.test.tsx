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
    expect(screen.getByRole("alert")).toHaveTextContent(FAILED_NOTE);

    answer = { status: 404 };
    act(() => onStatus("a", "review"));
    await settle();
    expect(cardsIn("Review")).toEqual(["a"]);
    expect(screen.getByRole("status")).toHaveTextContent(PENDING_NOTE);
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
