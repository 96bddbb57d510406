import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeHost, fakeBridgeModule } from "../../foundation/testing/fakeHost";
import { TemplateComposer } from "./TemplateComposer";

vi.mock("../../foundation/transport/bridge", () => fakeBridgeModule());

const LIST = "GET /api/crm/templates?organizationId=o1";
const templates = [
  {
    id: "t1",
    name: "Welcome",
    category: "General",
    body: "Hi {first_name}, about {case_id}.",
    subject: "Case {case_id}",
    useCount: 3,
    authorName: "Maya",
  },
  { id: "t2", name: "Passport", body: "Passport office: {agency}", useCount: 1 },
  { id: "t3", name: "Thanks", body: "Thanks, {staffer_name}" },
];

let latest: { body: string; subject: string; name: string | null };

function Host({ initial = "", withSubject = false }: { initial?: string; withSubject?: boolean }) {
  const [body, setBody] = useState(initial);
  const [subject, setSubject] = useState("");
  const [name, setName] = useState<string | null>(null);
  latest = { body, subject, name };
  return (
    <div>
      <button type="button">Outside</button>
      <TemplateComposer
        officeId="o1"
        context={{ constituentName: "Ana Lopez", caseNumber: "O-42", stafferName: "Sam" }}
        body={body}
        onBodyChange={setBody}
        subject={withSubject ? subject : undefined}
        onSubjectChange={withSubject ? setSubject : undefined}
        templateName={name}
        onTemplateNameChange={setName}
        label="Reply message"
        placeholder="Write a reply… Type / for a template."
      />
    </div>
  );
}

const body = () => screen.getByRole("textbox", { name: "Reply message" }) as HTMLTextAreaElement;
const options = () =>
  within(screen.getByRole("listbox", { name: "Reply templates" })).getAllByRole("option");
const activeName = () =>
  options()
    .find((o) => o.getAttribute("aria-selected") === "true")
    ?.querySelector("span > span")?.textContent;

beforeEach(() => {
  fakeHost.reset();
  fakeHost.on(LIST, { status: 200, body: templates });
});

describe("TemplateComposer picker", { timeout: 20000 }, () => {
  it("opens on a slash, moves with the arrows within the list, applies on Enter with the caret after the text", async () => {
    const user = userEvent.setup();
    render(<Host withSubject />);
    await user.click(body());
    await user.keyboard("/");
    expect(await screen.findByRole("region", { name: "Reply templates" })).toBeInTheDocument();
    await waitFor(() => expect(options()).toHaveLength(3));
    expect(activeName()).toBe("Welcome");
    expect(body()).toHaveAttribute("aria-activedescendant", options()[0]!.id);
    await user.keyboard("{ArrowUp}");
    expect(activeName()).toBe("Welcome");
    await user.keyboard("{ArrowDown}{ArrowDown}{ArrowDown}{ArrowDown}");
    expect(activeName()).toBe("Thanks");
    await user.keyboard("{ArrowUp}");
    expect(activeName()).toBe("Passport");
    await user.keyboard("{ArrowUp}{Enter}");
    expect(latest.body).toBe("Hi Ana, about O-42.");
    expect(latest.subject).toBe("Case O-42");
    expect(latest.name).toBe("Welcome");
    expect(screen.queryByRole("region", { name: "Reply templates" })).toBeNull();
    expect(screen.getByText("Template: Welcome")).toBeInTheDocument();
    expect(document.activeElement).toBe(body());
    expect(body().selectionStart).toBe("Hi Ana, about O-42.".length);
    expect(body().selectionEnd).toBe("Hi Ana, about O-42.".length);
  });

  it("replaces the slash and its query in the middle of a draft and keeps the caret after the template", async () => {
    const user = userEvent.setup();
    render(<Host initial={"Hello\n tail"} />);
    await user.click(body());
    body().setSelectionRange(6, 6);
    await user.keyboard("/pass");
    await waitFor(() => expect(options()).toHaveLength(1));
    await user.keyboard("{Enter}");
    expect(latest.body).toBe("Hello\nPassport office: {agency} tail");
    expect(body().selectionStart).toBe("Hello\nPassport office: {agency}".length);
    expect(screen.getByText("Fill the highlighted fields before sending.")).toBeInTheDocument();
    expect(body()).toHaveAttribute("aria-invalid", "true");
  });

  it("opens no picker for a slash inside a word, and a blank after the query closes it", async () => {
    const user = userEvent.setup();
    render(<Host initial="and" />);
    await user.click(body());
    await user.keyboard("/or");
    expect(screen.queryByRole("region", { name: "Reply templates" })).toBeNull();
    await user.keyboard(" /th");
    await waitFor(() => expect(options()).toHaveLength(1));
    await user.keyboard(" ");
    expect(screen.queryByRole("region", { name: "Reply templates" })).toBeNull();
    await user.keyboard("{Enter}");
    expect(latest.body).toBe("and/or /th \n");
  });

  it("closes on Escape and on a press outside; the Templates button opens it with the focus in the body", async () => {
    const user = userEvent.setup();
    render(<Host />);
    await user.click(screen.getByRole("button", { name: "Templates" }));
    expect(await screen.findByRole("region", { name: "Reply templates" })).toBeInTheDocument();
    expect(document.activeElement).toBe(body());
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("region", { name: "Reply templates" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "Templates" }));
    await waitFor(() => expect(options()).toHaveLength(3));
    // Typing in the search box filters; a press outside the composer closes the picker.
    await user.type(screen.getByRole("searchbox", { name: "Search templates" }), "zzz");
    expect(screen.getByText("No templates match.")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Outside" }));
    expect(screen.queryByRole("region", { name: "Reply templates" })).toBeNull();
  });

  it("applies a clicked option after a separator and leaves the subject alone without a subject field", async () => {
    const user = userEvent.setup();
    render(<Host initial="Word" />);
    await user.click(body());
    await user.click(screen.getByRole("button", { name: "Templates" }));
    await waitFor(() => expect(options()).toHaveLength(3));
    await user.hover(options()[2]!);
    expect(activeName()).toBe("Thanks");
    await user.click(options()[2]!);
    expect(latest.body).toBe("Word\n\nThanks, Sam");
    expect(latest.subject).toBe("");
    expect(document.activeElement).toBe(body());
    expect(body().selectionStart).toBe("Word\n\nThanks, Sam".length);
    // Emptying the draft forgets the template.
    await user.clear(body());
    expect(latest.name).toBeNull();
    expect(screen.queryByText(/^Template:/)).toBeNull();
  });

  it.each([
    [{ status: 401 }, "Sign in again to use templates."],
    [{ status: 403 }, "Couldn't load templates."],
    [{ status: 200, body: { nothing: true } }, "Couldn't load templates."],
  ])("answer %j reads %j", async (answer, text) => {
    fakeHost.on(LIST, answer);
    const user = userEvent.setup();
    render(<Host />);
    await user.click(body());
    await user.keyboard("/");
    expect(await screen.findByText(text)).toBeInTheDocument();
    await user.keyboard("{Enter}");
    expect(latest.body).toBe("/\n");
  });

  it("lists only the well-formed templates of a malformed answer", async () => {
    fakeHost.on(LIST, {
      status: 200,
      body: [null, { id: "x" }, { id: "t9", name: "Fine", body: "ok", useCount: "lots" }, 7],
    });
    const user = userEvent.setup();
    render(<Host />);
    await user.click(body());
    await user.keyboard("/");
    await waitFor(() => expect(options()).toHaveLength(1));
    expect(options()[0]).toHaveTextContent("Fine");
    expect(options()[0]).toHaveTextContent("Any");
    expect(options()[0]).toHaveTextContent("used 0× · Office");
  });

  it("drops the answer of a picker that closed before it came", async () => {
    let release: () => void = () => {};
    fakeHost.on(
      LIST,
      () => new Promise((resolve) => (release = () => resolve({ status: 200, body: templates }))),
    );
    const user = userEvent.setup();
    render(<Host />);
    await user.click(body());
    await user.keyboard("/");
    expect(await screen.findByText("Loading templates…")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    await act(async () => release());
    expect(screen.queryByRole("listbox")).toBeNull();
  });
});

describe("TemplateComposer picker with many templates", { timeout: 20000 }, () => {
  it("builds the first options only, tells their number, and grows as the arrows go down", async () => {
    const many = Array.from({ length: 150 }, (_, i) => ({
      id: `m${i}`,
      name: `Template ${String(i).padStart(3, "0")}`,
      body: "Body",
    }));
    fakeHost.on(LIST, { status: 200, body: many });
    const user = userEvent.setup();
    render(<Host />);
    await user.click(body());
    await user.keyboard("/");
    await waitFor(() => expect(options()).toHaveLength(20));
    expect(options()[0]).toHaveAttribute("aria-setsize", "150");
    expect(options()[19]).toHaveAttribute("aria-posinset", "20");
    await user.keyboard("{ArrowDown>45/}");
    expect(activeName()).toBe("Template 045");
    expect(options().length).toBeGreaterThanOrEqual(46);
    await user.keyboard("{Enter}");
    expect(latest.name).toBe("Template 045");
  });
});
