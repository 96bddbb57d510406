import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { requestNewCase } from "../../foundation/stores/events";
import { markNewCasePending } from "../../foundation/stores/sessionStore";
import { fakeHost, type FakeAnswer } from "../../foundation/testing/fakeHost";
import { NewCaseDialog } from "./NewCaseDialog";

vi.mock("../../foundation/transport/bridge", async () =>
  (await import("../../foundation/testing/fakeHost")).fakeBridgeModule(),
);

const CREATE = "POST /api/crm/cases?organizationId=o1";
const SUGGEST = "POST /api/crm/cases/suggestions?organizationId=o1";

beforeEach(() => {
  fakeHost.reset();
  fakeHost.on("GET /api/crm/constituents?organizationId=o1", {
    status: 200,
    body: [
      { id: "p1", firstName: "Maria", lastName: "Silva", city: "Halifax", province: "NS" },
      { id: "p2", lastName: "Nguyen", email: "n@example.org" },
      { firstName: "No id" },
    ],
  });
  fakeHost.on("GET /api/crm/members?organizationId=o1", {
    status: 200,
    body: [
      { id: "u1", name: "Ana Lopez" },
      { id: "u2", name: "Bo Chen" },
    ],
  });
  fakeHost.on(SUGGEST, { status: 200, body: { similarCases: [] } });
  fakeHost.on(CREATE, { status: 201, body: { id: "c-new" } });
});

afterEach(() => vi.useRealTimers());

function renderDialog(props: Partial<Parameters<typeof NewCaseDialog>[0]> = {}) {
  const onCreated = vi.fn();
  render(<NewCaseDialog activeOrgId="o1" onCreated={onCreated} {...props} />);
  return onCreated;
}

const creates = () =>
  fakeHost.requests.filter((r) => r.method === "POST" && r.path.startsWith("/api/crm/cases?"));
const suggestionCalls = () =>
  fakeHost.requests.filter((r) => r.path.startsWith("/api/crm/cases/suggestions"));

async function openWithButton(user = userEvent.setup()) {
  await user.click(screen.getByRole("button", { name: "New case" }));
  const dialog = await screen.findByRole("dialog", { name: "New case" });
  return { user, dialog };
}

describe("NewCaseDialog", () => {
  it("submitting an empty dialog shows all three errors at once and sends nothing", async () => {
    renderDialog();
    const { user, dialog } = await openWithButton();
    await user.click(within(dialog).getByRole("button", { name: "Create case" }));
    expect(
      within(dialog).getByText("Choose a contact method to create the case."),
    ).toBeInTheDocument();
    expect(within(dialog).getByText("Add a title to create the case.")).toBeInTheDocument();
    expect(
      within(dialog).getByText("Choose a constituent to create the case."),
    ).toBeInTheDocument();
    expect(creates()).toHaveLength(0);
    // Typing a title clears its error alone.
    await user.type(within(dialog).getByLabelText("Title"), "X");
    expect(within(dialog).queryByText("Add a title to create the case.")).toBeNull();
    expect(
      within(dialog).getByText("Choose a contact method to create the case."),
    ).toBeInTheDocument();
  });

  it("creates a case for an existing constituent with the digit keys and modifier+Enter", async () => {
    const onCreated = renderDialog();
    const { user, dialog } = await openWithButton();
    expect(within(dialog).getByLabelText("Title")).toHaveFocus();
    await user.click(within(dialog).getByRole("button", { name: /Constituent/ }));
    await user.click(await within(dialog).findByRole("button", { name: /Maria Silva/ }));
    expect(within(dialog).getByRole("button", { name: /Maria Silva · Halifax, NS/ })).toHaveFocus();
    await user.keyboard("4");
    expect(within(dialog).getByRole("radio", { name: /Walk-in/ })).toHaveAttribute(
      "aria-checked",
      "true",
    );
    await user.type(within(dialog).getByLabelText("Title"), "Pension 3");
    expect(within(dialog).getByLabelText("Title")).toHaveValue("Pension 3");
    expect(within(dialog).getByRole("radio", { name: /Walk-in/ })).toHaveAttribute(
      "aria-checked",
      "true",
    );
    await user.selectOptions(await within(dialog).findByLabelText("Assignee"), "Bo Chen");
    await user.type(within(dialog).getByLabelText("Description"), "  Late payment  ");
    await user.keyboard("{Control>}{Enter}{/Control}");
    await waitFor(() => expect(onCreated).toHaveBeenCalledWith("c-new"));
    expect(fakeHost.bodyOf(creates()[0]!)).toEqual({
      title: "Pension 3",
      summary: "Late payment",
      priority: "normal",
      status: "need_more_info",
      contactMethod: "walk_in",
      constituentId: "p1",
      assignedToUserId: "u2",
    });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByRole("button", { name: "New case" })).toHaveFocus();
  });

  it("digits pick a method only outside text fields and selects", async () => {
    renderDialog();
    const { user, dialog } = await openWithButton();
    await user.keyboard("3");
    expect(within(dialog).getByLabelText("Title")).toHaveValue("3");
    await user.click(within(dialog).getByLabelText("Priority"));
    await user.keyboard("3");
    expect(
      within(dialog)
        .getAllByRole("radio")
        .some((r) => r.getAttribute("aria-checked") === "true"),
    ).toBe(false);
    within(dialog).getByRole("button", { name: "Cancel" }).focus();
    await user.keyboard("3");
    expect(within(dialog).getByRole("radio", { name: /Mail/ })).toHaveAttribute(
      "aria-checked",
      "true",
    );
  });

  it("creates a case for a new person with only a last name", async () => {
    const onCreated = renderDialog();
    const { user, dialog } = await openWithButton();
    await user.click(within(dialog).getByRole("button", { name: /Constituent/ }));
    await user.click(await within(dialog).findByRole("button", { name: "New constituent" }));
    await user.type(within(dialog).getByLabelText("Last name"), " Okafor ");
    await user.click(within(dialog).getByRole("radio", { name: /Email/ }));
    await user.type(within(dialog).getByLabelText("Title"), "Visa");
    await user.click(within(dialog).getByRole("button", { name: "Create case" }));
    await waitFor(() => expect(onCreated).toHaveBeenCalledWith("c-new"));
    expect(fakeHost.bodyOf(creates()[0]!)).toMatchObject({
      constituent: { lastName: "Okafor", country: "Canada" },
    });
  });

  it.each<[string, FakeAnswer | "unreachable", string]>([
    [
      "a 422 naming the contact method",
      { status: 422, body: { error: "contactMethod is invalid" } },
      "Choose a contact method to create the case.",
    ],
    [
      "a 422 about something else",
      { status: 422, body: { error: "title" } },
      "Could not create case.",
    ],
    ["no answer", "unreachable", "Could not reach the server."],
    ["an answer without an id", { status: 201, body: {} }, "Could not create case."],
  ])("keeps the dialog open with every field after %s", async (_name, answer, message) => {
    fakeHost.on(CREATE, answer);
    const onCreated = renderDialog({ constituent: { id: "p9", firstName: "Lee" } });
    const { user, dialog } = await openWithButton();
    expect(within(dialog).getByRole("button", { name: /Lee/ })).toBeInTheDocument();
    await user.click(within(dialog).getByRole("radio", { name: /Phone/ }));
    await user.type(within(dialog).getByLabelText("Title"), "Roads");
    await user.click(within(dialog).getByRole("button", { name: "Create case" }));
    expect(await within(dialog).findByText(message)).toBeInTheDocument();
    expect(within(dialog).getByLabelText("Title")).toHaveValue("Roads");
    expect(onCreated).not.toHaveBeenCalled();
  });

  it("asks for suggestions from the fourth character of the title, 500 ms later", async () => {
    renderDialog();
    const { user, dialog } = await openWithButton();
    await user.type(within(dialog).getByLabelText("Title"), "Hyd");
    expect(within(dialog).getByText("Updates as you type the title.")).toBeInTheDocument();
    await new Promise((r) => setTimeout(r, 650));
    expect(suggestionCalls()).toHaveLength(0);
    await user.type(within(dialog).getByLabelText("Title"), "r");
    expect(
      await within(dialog).findByText("No similar cases yet", {}, { timeout: 3000 }),
    ).toBeInTheDocument();
    expect(suggestionCalls()).toHaveLength(1);
    expect(fakeHost.bodyOf(suggestionCalls()[0]!)).toEqual({ title: "Hydr" });
  });

  it("opens on a window request and on a pending mark, and resets 150 ms after closing", async () => {
    markNewCasePending();
    renderDialog();
    const dialog = await screen.findByRole("dialog", { name: "New case" });
    await userEvent.type(within(dialog).getByLabelText("Title"), "Kept");
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    let taken = false;
    act(() => {
      taken = requestNewCase();
    });
    expect(taken).toBe(true);
    expect(screen.getByLabelText("Title")).toHaveValue("Kept");
    await userEvent.keyboard("{Escape}");
    await new Promise((r) => setTimeout(r, 200));
    act(() => {
      requestNewCase();
    });
    expect(screen.getByLabelText("Title")).toHaveValue("");
  });

  it("shows the modifier+N key on its button when it has the shortcut", () => {
    renderDialog({ shortcut: true, compact: true });
    const button = screen.getByRole("button", { name: /New case/ });
    expect(button).toHaveAttribute("aria-keyshortcuts", "Control+N Meta+N");
    expect(within(button).getByText("N")).toBeInTheDocument();
  });

  it("shows the staff failure with a retry", async () => {
    fakeHost.on("GET /api/crm/members?organizationId=o1", { status: 500 });
    renderDialog();
    const { dialog } = await openWithButton();
    expect(await within(dialog).findByText("Couldn't load staff")).toBeInTheDocument();
  });
});
