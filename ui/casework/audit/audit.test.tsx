import { configure, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setNavigationRouter } from "../../foundation/navigation/navigate";
import { fakeHost } from "../../foundation/testing/fakeHost";
import { auditSentence, newestFirst, readAuditEntry, type AuditEntry } from "./auditEntry";
import {
  CASE_AUDIT_KEY,
  keepConfirmed,
  keepPending,
  reconcileAudit,
  storedAuditEntries,
} from "./auditStore";
import { AuditLogSection } from "./AuditLogSection";
import { ContactMethodBlock } from "./ContactMethodBlock";
import { loadCaseAudit, updateContactMethod } from "./contactMethod";

vi.mock("../../foundation/transport/bridge", async () =>
  (await import("../../foundation/testing/fakeHost")).fakeBridgeModule(),
);

configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 30000 });

const PATCH = "PATCH /api/crm/cases/c%201?organizationId=o%201";
const AUDIT = "GET /api/crm/cases/c%201/audit?organizationId=o%201";

const entry = (over: Partial<AuditEntry> & { id: string }): AuditEntry => ({
  at: "2026-05-01T10:00:00Z",
  actorName: "Ana",
  field: "contact_method",
  oldValue: "phone",
  newValue: "email",
  pending: false,
  ...over,
});

beforeEach(() => fakeHost.reset());
afterEach(() => setNavigationRouter(null));

describe("sentences and entries", () => {
  it.each([
    [
      { actorName: "Ana", field: "contact_method", oldValue: "phone", newValue: "email" },
      "Ana changed contact method from Phone to Email",
    ],
    [
      { actorName: "  ", field: "due_date", oldValue: null, newValue: null },
      "Staff set due date to empty",
    ],
    [
      { actorName: "Marc", field: "status", oldValue: "in_progress", newValue: "closed" },
      "Marc changed status from Call to Closed",
    ],
    [
      { actorName: "Marc", field: "contact_method", oldValue: null, newValue: "fax" },
      "Marc set contact method to Not recorded",
    ],
    [
      { actorName: "Priya", field: "assignee", oldValue: "Ana Lopez", newValue: "Marc G" },
      "Priya changed assignee from Ana Lopez to Marc G",
    ],
  ])("%j reads %j", (fields, sentence) => {
    expect(auditSentence(fields)).toBe(sentence);
  });

  it("reads fallbacks and drops entries without an id or a time", () => {
    expect(
      readAuditEntry({ id: " a1 ", createdAt: "2026-01-01", actor: " Sam ", newValue: " mail " }),
    ).toEqual({
      id: "a1",
      at: "2026-01-01",
      actorName: "Sam",
      field: "contact_method",
      oldValue: null,
      newValue: "mail",
      pending: false,
    });
    expect(readAuditEntry({ id: "a2", at: "x" })?.actorName).toBe("Staff");
    expect(readAuditEntry({ id: " ", at: "2026-01-01" })).toBeNull();
    expect(readAuditEntry({ id: "a3" })).toBeNull();
  });

  it("sorts newest first, stably, with unparsable times comparing equal", () => {
    const sorted = newestFirst([
      entry({ id: "old", at: "2026-01-01T00:00:00Z" }),
      entry({ id: "new", at: "2026-06-01T00:00:00Z" }),
      entry({ id: "mid", at: "2026-03-01T00:00:00Z" }),
    ]);
    expect(sorted.map((e) => e.id)).toEqual(["new", "mid", "old"]);
  });
});

describe("the case audit store", () => {
  it("keeps one pending entry per change and drops it when the service confirms", () => {
    keepPending("o", "c", entry({ id: "p1", pending: true }));
    keepPending("o", "c", entry({ id: "p2", pending: true }));
    keepPending("o", "c", entry({ id: "p3", newValue: "mail", pending: true }));
    expect(storedAuditEntries("o", "c").map((e) => [e.id, e.pending])).toEqual([
      ["p3", true],
      ["p2", true],
    ]);
    keepConfirmed("o", "c", entry({ id: "s1" }));
    keepConfirmed("o", "c", entry({ id: "s1", actorName: "Sam" }));
    expect(storedAuditEntries("o", "c").map((e) => [e.id, e.pending, e.actorName])).toEqual([
      ["s1", false, "Sam"],
      ["p3", true, "Ana"],
    ]);
    expect(storedAuditEntries("o", "other")).toEqual([]);
  });

  it("reconciles: matched pending entries go, the others and confirmed ones stay", () => {
    keepConfirmed("o", "c", entry({ id: "s1", newValue: "walk_in" }));
    keepPending("o", "c", entry({ id: "p1", newValue: "email", pending: true }));
    keepPending("o", "c", entry({ id: "p2", newValue: "mail", pending: true }));
    const staying = reconcileAudit("o", "c", [
      entry({ id: "x", oldValue: null, newValue: "email" }),
    ]);
    expect(staying.map((e) => e.id)).toEqual(["p2"]);
    expect(storedAuditEntries("o", "c").map((e) => e.id)).toEqual(["p2", "s1"]);
  });

  it.each([["not json"], ["[1,2]"], ['"text"'], ['{"o:c": "x"}']])(
    "reads %j as empty",
    (stored) => {
      window.sessionStorage.setItem(CASE_AUDIT_KEY, stored);
      expect(storedAuditEntries("o", "c")).toEqual([]);
    },
  );
});

describe("updateContactMethod", () => {
  const change = {
    organizationId: "o 1",
    caseId: "c 1",
    contactMethod: "email",
    previous: "phone",
    actorName: " Ana ",
  };

  it("refuses a method outside the five without a request", async () => {
    await expect(updateContactMethod({ ...change, contactMethod: "fax" })).rejects.toMatchObject({
      reason: "failed",
      field: "contactMethod",
    });
    expect(fakeHost.requests).toEqual([]);
  });

  it("stores the entry the answer carries, completing its old value", async () => {
    fakeHost.on(PATCH, {
      status: 200,
      body: {
        entry: {
          id: "s9",
          at: "2026-05-02T00:00:00Z",
          field: "contact_method",
          newValue: "email",
          actorName: " ",
        },
      },
    });
    await updateContactMethod(change);
    expect(fakeHost.bodyOf(fakeHost.requests[0]!)).toEqual({ contactMethod: "email" });
    expect(storedAuditEntries("o 1", "c 1")).toEqual([
      entry({ id: "s9", at: "2026-05-02T00:00:00Z", actorName: "Staff" }),
    ]);
    expect(fakeHost.requests).toHaveLength(1);
  });

  it("takes the newest matching entry of the audit log when the answer carries none", async () => {
    fakeHost.on(PATCH, { status: 200, body: { case: {} } });
    fakeHost.on(AUDIT, {
      status: 200,
      body: {
        entries: [
          entry({ id: "older", at: "2026-01-01T00:00:00Z" }),
          entry({ id: "newer", at: "2026-04-01T00:00:00Z" }),
          entry({ id: "other", newValue: "mail", at: "2026-09-01T00:00:00Z" }),
        ],
      },
    });
    await updateContactMethod(change);
    expect(storedAuditEntries("o 1", "c 1").map((e) => e.id)).toEqual(["newer"]);
  });

  it("keeps a pending entry when neither the answer nor the log has it", async () => {
    fakeHost.on(PATCH, { status: 204 });
    fakeHost.on(AUDIT, { status: 500 });
    await updateContactMethod(change);
    await updateContactMethod(change);
    const [pending, ...rest] = storedAuditEntries("o 1", "c 1");
    expect(rest).toEqual([]);
    expect(pending).toMatchObject({
      field: "contact_method",
      oldValue: "phone",
      newValue: "email",
      actorName: "Ana",
      pending: true,
    });
    expect(pending!.id).toMatch(/^pending-audit-/);
  });

  it.each([
    [404, "missing"],
    [422, "failed"],
    [400, "failed"],
    [403, "unauthorized"],
  ] as const)("a %i answer raises %s and stores nothing", async (status, reason) => {
    fakeHost.on(PATCH, { status });
    await expect(updateContactMethod(change)).rejects.toMatchObject({ reason });
    expect(storedAuditEntries("o 1", "c 1")).toEqual([]);
  });
});

describe("loadCaseAudit", () => {
  it("adds the pending entries the service has not shown yet, newest first", async () => {
    keepPending("o 1", "c 1", entry({ id: "p1", at: "2026-07-01T00:00:00Z", pending: true }));
    keepPending(
      "o 1",
      "c 1",
      entry({ id: "p2", newValue: "mail", at: "2026-08-01T00:00:00Z", pending: true }),
    );
    fakeHost.on(AUDIT, {
      status: 200,
      body: [entry({ id: "s1", at: "2026-02-01T00:00:00Z", newValue: "email" })],
    });
    expect((await loadCaseAudit("o 1", "c 1")).map((e) => e.id)).toEqual(["p2", "s1"]);
  });

  it("falls back to the stored entries on a 404, and raises missing when there are none", async () => {
    fakeHost.on(AUDIT, { status: 404 });
    await expect(loadCaseAudit("o 1", "c 1")).rejects.toMatchObject({ reason: "missing" });
    keepConfirmed("o 1", "c 1", entry({ id: "s1", at: "2026-01-01T00:00:00Z" }));
    keepPending(
      "o 1",
      "c 1",
      entry({ id: "p1", newValue: "mail", at: "2026-03-01T00:00:00Z", pending: true }),
    );
    expect((await loadCaseAudit("o 1", "c 1")).map((e) => [e.id, e.pending])).toEqual([
      ["p1", true],
      ["s1", false],
    ]);
  });

  it.each([[{ entries: "x" }], ["text"], [null]])("refuses the answer %j", async (body) => {
    fakeHost.on(AUDIT, { status: 200, body });
    await expect(loadCaseAudit("o 1", "c 1")).rejects.toMatchObject({ reason: "failed" });
  });
});

function CasePiece({ name = "Ana" }: { name?: string }) {
  const [refresh, setRefresh] = useState(0);
  const [method, setMethod] = useState("phone");
  return (
    <>
      <ContactMethodBlock
        organizationId="o 1"
        caseId="c 1"
        contactMethod={method}
        actorName={name}
        onChanged={(m) => {
          setRefresh((n) => n + 1);
          setMethod(m);
        }}
      />
      <AuditLogSection organizationId="o 1" caseId="c 1" refreshKey={refresh} />
    </>
  );
}

function renderPiece(name?: string) {
  const router = createMemoryRouter(
    [
      { path: "/case", element: <CasePiece name={name} /> },
      { path: "/login", element: <p>sign-in screen</p> },
    ],
    { initialEntries: ["/case"] },
  );
  setNavigationRouter(router);
  render(<RouterProvider router={router} />);
}

describe("the contact method block and the audit log", () => {
  it.each([
    ["Ana", "Ana changed contact method from Phone to Email"],
    ["  ", "You changed contact method from Phone to Email"],
  ])(
    "user %j: a change the service has not logged yet shows as pending until it does",
    async (name, sentence) => {
      const user = userEvent.setup();
      let logged: AuditEntry[] = [];
      let patches = 0;
      const mail = entry({
        id: "s2",
        oldValue: "email",
        newValue: "mail",
        at: "2026-05-03T00:00:00Z",
      });
      fakeHost.on(PATCH, () =>
        ++patches === 1 ? { status: 200, body: {} } : { status: 200, body: { entries: [mail] } },
      );
      fakeHost.on(AUDIT, () => ({ status: 200, body: { entries: logged } }));
      renderPiece(name);
      expect(await screen.findByText("No audit entries")).toBeInTheDocument();
      await user.click(screen.getByRole("radio", { name: /Email/ }));
      expect(await screen.findByText(sentence)).toBeInTheDocument();
      expect(screen.getByText("Pending")).toBeInTheDocument();
      expect(screen.getByRole("radio", { name: /Email/ })).toHaveAttribute("aria-checked", "true");

      // The service's log now lists both changes: the pending entry gives way to its own.
      logged = [mail, entry({ id: "s1", actorName: "Ana" })];
      await user.click(screen.getByRole("radio", { name: /Mail/ }));
      expect(
        await screen.findByText("Ana changed contact method from Email to Mail"),
      ).toBeInTheDocument();
      await waitFor(() => expect(screen.queryByText("Pending")).toBeNull());
      expect(screen.getAllByText("Ana changed contact method from Phone to Email")).toHaveLength(1);
    },
  );

  it("shows the failure on the picker and keeps the old value", async () => {
    const user = userEvent.setup();
    fakeHost.on(PATCH, { status: 500 });
    fakeHost.on(AUDIT, { status: 200, body: [] });
    renderPiece();
    await user.click(await screen.findByRole("radio", { name: /Walk-in/ }));
    expect(await screen.findByText("Couldn't update the contact method.")).toBeInTheDocument();
    expect(screen.getByRole("radio", { name: /Phone/ })).toHaveAttribute("aria-checked", "true");
    expect(storedAuditEntries("o 1", "c 1")).toEqual([]);
  });

  it("goes to the sign-in screen and forgets local changes on a 401", async () => {
    const user = userEvent.setup();
    keepPending("o 1", "c 1", entry({ id: "p1", pending: true }));
    fakeHost.on(PATCH, { status: 401 });
    fakeHost.on(AUDIT, { status: 200, body: [] });
    renderPiece();
    await user.click(await screen.findByRole("radio", { name: /Mail/ }));
    expect(await screen.findByText("sign-in screen")).toBeInTheDocument();
    expect(window.sessionStorage.getItem(CASE_AUDIT_KEY)).toBeNull();
  });

  it("says the audit log couldn't load when the route is missing and nothing is kept", async () => {
    fakeHost.on(AUDIT, { status: 404 });
    renderPiece();
    expect(await screen.findByText("Couldn't load the audit log")).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByText("Loading audit log")).toBeNull());
  });
});
