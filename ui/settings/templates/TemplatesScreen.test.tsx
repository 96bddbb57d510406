import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, Outlet, RouterProvider } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { setNavigationRouter } from "../../foundation/navigation/navigate";
import { fakeHost, fakeBridgeModule, type FakeAnswer } from "../../foundation/testing/fakeHost";
import type { WorkspaceContext } from "../../foundation/workspace";
import { TemplatesScreen } from "./TemplatesScreen";

vi.mock("../../foundation/transport/bridge", () => fakeBridgeModule());

const LIST = "GET /api/crm/templates?organizationId=o1";
const CREATE = "POST /api/crm/templates?organizationId=o1";
const welcome = {
  id: "t1",
  name: "Welcome",
  category: "General",
  subject: "Hello",
  body: "Hi {first_name}",
  useCount: 2,
  authorName: "Maya",
};
const passport = { id: "t2", name: "Passport", body: "Passport help", authorName: "Sam" };

function renderScreen(role = "admin") {
  const context: WorkspaceContext = {
    user: { id: "u1", name: "Ana Lopez", email: "ana@example.org" },
    organizations: [{ id: "o1", name: "Northfield", slug: "northfield", role }],
    activeOrgId: "o1",
    summary: null,
    switchOrg: async () => {},
  };
  const router = createMemoryRouter(
    [
      { path: "/login", element: <p>Sign-in screen</p> },
      {
        path: "/dashboard",
        element: <Outlet context={context} />,
        children: [{ path: "templates", element: <TemplatesScreen /> }],
      },
    ],
    { initialEntries: ["/dashboard/templates"] },
  );
  setNavigationRouter(router);
  render(<RouterProvider router={router} />);
  return router;
}

const nameField = () => screen.getByRole("textbox", { name: "Template name" }) as HTMLInputElement;
const bodyField = () =>
  screen.getByRole("textbox", { name: "Template body" }) as HTMLTextAreaElement;
const listNames = () =>
  within(screen.getByRole("list", { name: "Templates" }))
    .getAllByRole("button")
    .map((b) => b.querySelector("span")?.textContent);
const created = () =>
  fakeHost.requests.filter((r) => r.method === "POST" && !r.path.includes("/archive"));

beforeEach(() => {
  fakeHost.reset();
  fakeHost.on(LIST, { status: 200, body: [welcome, passport] });
  document.title = "";
});

describe("TemplatesScreen", { timeout: 20000 }, () => {
  it("shows the list with the first template as the draft, and a search replaces it", async () => {
    const user = userEvent.setup();
    fakeHost.on("GET /api/crm/templates?organizationId=o1&q=pass", {
      status: 200,
      body: [passport],
    });
    renderScreen();
    await waitFor(() => expect(nameField().value).toBe("Welcome"));
    expect(document.title).toBe("Reply templates — Ombrel");
    expect(listNames()).toEqual(["Welcome", "Passport"]);
    expect(screen.getByRole("button", { name: /Welcome/ })).toHaveAttribute("aria-current", "true");
    expect(screen.getByRole("textbox", { name: "Category" })).toHaveValue("General");
    expect(screen.getAllByText("used 2× · Maya", { selector: "span" })[1]).toBeInTheDocument();
    await user.type(nameField(), " edited");
    await user.type(screen.getByRole("searchbox", { name: "Search templates" }), " pass ");
    await waitFor(() => expect(nameField().value).toBe("Passport"));
    expect(fakeHost.requests.map((r) => r.path)).toEqual([
      "/api/crm/templates?organizationId=o1",
      "/api/crm/templates?organizationId=o1&q=pass",
    ]);
  });

  it.each([
    [{ status: 500 } as FakeAnswer, "Couldn't load templates."],
    [{ status: 200, body: [] } as FakeAnswer, "No reply templates yet."],
  ])("list answer %j shows %j", async (answer, text) => {
    fakeHost.on(LIST, answer);
    renderScreen("member");
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it.each([
    [{ status: 200, body: { unexpected: true } } as FakeAnswer],
    [{ status: 503 } as FakeAnswer],
  ])("loads the list again on Try again after the answer %j", async (answer) => {
    const user = userEvent.setup();
    fakeHost.on(LIST, answer);
    renderScreen();
    expect(await screen.findByText("Couldn't load templates.")).toBeInTheDocument();
    fakeHost.on(LIST, { status: 200, body: [welcome, passport] });
    await user.click(screen.getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(listNames()).toEqual(["Welcome", "Passport"]));
    expect(nameField().value).toBe("Welcome");
    expect(screen.queryByText("Couldn't load templates.")).toBeNull();
  });

  it("leaves for the sign-in screen on 401", async () => {
    fakeHost.on(LIST, { status: 401 });
    const router = renderScreen();
    await waitFor(() => expect(router.state.location.pathname).toBe("/login"));
  });

  it("checks the draft in order before saving, and saves a new one into the list in name order", async () => {
    const user = userEvent.setup();
    renderScreen();
    await waitFor(() => expect(nameField().value).toBe("Welcome"));
    await user.click(screen.getByRole("button", { name: "New template" }));
    expect(nameField().value).toBe("");
    expect(screen.getByText("used 0× · Ana Lopez", { selector: "span" })).toBeInTheDocument();
    const save = screen.getByRole("button", { name: "Save" });
    await user.click(save);
    expect(screen.getByRole("alert")).toHaveTextContent("Add a name.");
    await user.click(nameField());
    await user.paste("a".repeat(161));
    expect(screen.queryByRole("alert")).toBeNull();
    await user.click(save);
    expect(screen.getByRole("alert")).toHaveTextContent("That name is too long.");
    await user.clear(nameField());
    await user.type(nameField(), "Move");
    await user.type(bodyField(), "   ");
    await user.click(save);
    expect(screen.getByRole("alert")).toHaveTextContent("Write the template.");
    expect(created()).toHaveLength(0);

    fakeHost.on(CREATE, (request) => ({
      status: 201,
      body: { ...(fakeHost.bodyOf(request) as object), id: "t9", authorName: "Ana Lopez" },
    }));
    await user.type(bodyField(), "Moving help");
    await user.click(save);
    await waitFor(() => expect(listNames()).toEqual(["Move", "Passport", "Welcome"]));
    expect(screen.getByRole("button", { name: /^Move/ })).toHaveAttribute("aria-current", "true");
    expect(fakeHost.bodyOf(created()[0]!)).toEqual({
      name: "Move",
      category: null,
      subject: null,
      body: "   Moving help",
      shared: true,
    });
    // Now saved, the next save updates it.
    fakeHost.on("PATCH /api/crm/templates/t9?organizationId=o1", { status: 403 });
    await user.type(nameField(), "!");
    await user.click(save);
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Only an office admin can change templates.",
    );
    expect(nameField().value).toBe("Move!");
  });

  it("saves a name of 160 emoji", async () => {
    const user = userEvent.setup();
    fakeHost.on(LIST, { status: 200, body: [] });
    fakeHost.on(CREATE, (request) => ({
      status: 201,
      body: { ...(fakeHost.bodyOf(request) as object), id: "e1" },
    }));
    renderScreen();
    await waitFor(() => expect(screen.getByRole("button", { name: "Save" })).toBeInTheDocument());
    await user.click(nameField());
    await user.paste("😀".repeat(160));
    await user.click(bodyField());
    await user.paste("مرحبا {first_name}");
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(created()).toHaveLength(1));
    expect((fakeHost.bodyOf(created()[0]!) as { name: string }).name).toBe("😀".repeat(160));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("duplicates an unsaved draft without a request and a saved one through the service", async () => {
    const user = userEvent.setup();
    fakeHost.on(LIST, { status: 200, body: [{ ...welcome, name: "w".repeat(158) }] });
    fakeHost.on(CREATE, (request) => ({
      status: 201,
      body: { ...(fakeHost.bodyOf(request) as object), id: "c1" },
    }));
    renderScreen();
    await waitFor(() => expect(nameField().value).toBe("w".repeat(158)));
    await user.type(bodyField(), "!");
    await user.click(screen.getByRole("button", { name: "Duplicate" }));
    await waitFor(() => expect(created()).toHaveLength(1));
    expect(fakeHost.bodyOf(created()[0]!)).toMatchObject({
      name: `${"w".repeat(158)} c`,
      body: "Hi {first_name}!",
      category: "General",
    });
    await waitFor(() => expect(nameField().value).toBe(`${"w".repeat(158)} c`));

    await user.click(screen.getByRole("button", { name: "New template" }));
    await user.click(screen.getByRole("button", { name: "Duplicate" }));
    expect(nameField().value).toBe("Template copy");
    expect(created()).toHaveLength(1);
    expect(screen.queryByRole("button", { name: "Archive" })).toBeNull();
  });

  it("archives the only template after the confirmation and falls back to a blank draft", async () => {
    const user = userEvent.setup();
    fakeHost.on(LIST, { status: 200, body: [welcome] });
    fakeHost.on("POST /api/crm/templates/t1/archive?organizationId=o1", { status: 403 });
    renderScreen();
    await waitFor(() => expect(nameField().value).toBe("Welcome"));
    await user.click(screen.getByRole("button", { name: "Archive" }));
    await user.click(screen.getByRole("button", { name: "Archive this template" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Only an office admin can archive templates.",
    );
    fakeHost.on("POST /api/crm/templates/t1/archive?organizationId=o1", { status: 200, body: {} });
    await user.click(screen.getByRole("button", { name: "Archive this template" }));
    await waitFor(() => expect(nameField().value).toBe(""));
    expect(screen.getByText("No reply templates yet.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /Archive/ })).toBeNull();
  });

  it("offers the merge fields at an open brace: arrows wrap, Enter inserts, Escape dismisses until the body changes", async () => {
    const user = userEvent.setup();
    fakeHost.on(LIST, { status: 200, body: [] });
    renderScreen();
    await waitFor(() => expect(screen.getByRole("button", { name: "Save" })).toBeInTheDocument());
    await user.click(bodyField());
    await user.keyboard("Dear {{");
    const menu = screen.getByRole("listbox", { name: "Insert field" });
    const fields = within(menu)
      .getAllByRole("option")
      .map((o) => o.textContent);
    expect(fields).toEqual([
      "{first_name}",
      "{case_id}",
      "{agency}",
      "{staffer_name}",
      "{appointment_slots}",
    ]);
    await user.keyboard("{ArrowUp}");
    expect(within(menu).getByRole("option", { selected: true })).toHaveTextContent(
      "{appointment_slots}",
    );
    expect(bodyField()).toHaveAttribute(
      "aria-activedescendant",
      within(menu).getByRole("option", { selected: true }).id,
    );
    await user.keyboard("{ArrowDown}");
    expect(within(menu).getByRole("option", { selected: true })).toHaveTextContent("{first_name}");
    await user.keyboard("NA");
    expect(
      within(screen.getByRole("listbox", { name: "Insert field" }))
        .getAllByRole("option")
        .map((o) => o.textContent),
    ).toEqual(["{first_name}", "{staffer_name}"]);
    await user.keyboard("{ArrowDown}{Enter}");
    expect(bodyField().value).toBe("Dear {staffer_name}");
    expect(bodyField().selectionStart).toBe("Dear {staffer_name}".length);
    expect(screen.queryByRole("listbox", { name: "Insert field" })).toBeNull();

    await user.keyboard(" {{");
    expect(screen.getByRole("listbox", { name: "Insert field" })).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("listbox", { name: "Insert field" })).toBeNull();
    await user.keyboard("{Enter}");
    expect(bodyField().value).toBe("Dear {staffer_name} {\n");
    await user.click(screen.getByRole("button", { name: "case_id" }));
    expect(bodyField().value).toBe("Dear {staffer_name} {\n{case_id}");
  });

  it("gives everyone but admins a read-only form", async () => {
    const user = userEvent.setup();
    renderScreen("member");
    await waitFor(() => expect(nameField().value).toBe("Welcome"));
    expect(screen.getByText("Only office admins can change templates.")).toBeInTheDocument();
    expect(nameField()).toHaveAttribute("readonly");
    expect(screen.getByRole("textbox", { name: "Subject" })).toHaveAttribute("readonly");
    expect(bodyField()).toBeDisabled();
    expect(
      screen.getByRole("checkbox", { name: "Available to everyone in the office" }),
    ).toBeDisabled();
    expect(screen.getByRole("button", { name: "first_name" })).toBeDisabled();
    for (const name of ["New template", "Save", "Duplicate", "Archive"]) {
      expect(screen.queryByRole("button", { name })).toBeNull();
    }
    await user.click(screen.getByRole("button", { name: /Passport/ }));
    expect(nameField().value).toBe("Passport");
  });

  it("shows a non-admin in an office without templates the empty editor", async () => {
    fakeHost.on(LIST, { status: 200, body: [] });
    renderScreen("member");
    expect(await screen.findByText("No reply templates yet")).toBeInTheDocument();
    expect(
      screen.getByText(
        "Saved replies for the office show up here. In a case, type / in Reply or Note to insert one.",
      ),
    ).toBeInTheDocument();
  });
});
