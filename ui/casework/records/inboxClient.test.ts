import { beforeEach, describe, expect, it, vi } from "vitest";
import { inboxClient, loadAllCases, type InboxScope } from "./inboxClient";
import { InboxRequestError } from "./errors";
import { STATUS_OVERRIDE_KEY, recordStatusOverride } from "./statusOverrides";
import { fakeService } from "./testService";

vi.mock("../../foundation/transport/api", () => ({ apiFetch: vi.fn(), clearApiCache: vi.fn() }));

const scope: InboxScope = { organizationId: "office 1", user: { id: "u1", name: "ana lopez" } };
const OFFICE_QUERY = "organizationId=office+1";

function record(id: string, fields: Record<string, unknown> = {}): Record<string, unknown> {
  return { id, title: `Case ${id}`, openedAt: "2024-01-01T00:00:00Z", ...fields };
}

async function reasonOf(promise: Promise<unknown>): Promise<string> {
  const error = await promise.then(
    () => null,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(InboxRequestError);
  return (error as InboxRequestError).reason;
}

function storedOverrides(): unknown {
  const raw = sessionStorage.getItem(STATUS_OVERRIDE_KEY);
  return raw === null ? null : JSON.parse(raw);
}

beforeEach(() => {
  sessionStorage.clear();
});

describe("the request step", () => {
  it.each<[string, Parameters<typeof fakeService>[0], string, boolean]>([
    ["no response is offline", () => "no-response", "offline", false],
    ["401 clears the local case changes", () => ({ status: 401 }), "unauthorized", true],
    ["403 keeps them", () => ({ status: 403 }), "unauthorized", false],
    ["404 is missing", () => ({ status: 404 }), "missing", false],
    ["500 is failed", () => ({ status: 500, body: [] }), "failed", false],
    ["a 200 that is not JSON is failed", () => ({ status: 200, raw: "<html>" }), "failed", false],
    [
      "a 200 that is no array is failed",
      () => ({ status: 200, body: { cases: [] } }),
      "failed",
      false,
    ],
  ])("loadAllCases: %s", async (_name, handler, reason, cleared) => {
    sessionStorage.setItem(STATUS_OVERRIDE_KEY, "{}");
    sessionStorage.setItem("ombrel-case-audit", "{}");
    fakeService(handler);
    expect(await reasonOf(loadAllCases("office 1"))).toBe(reason);
    expect(sessionStorage.getItem(STATUS_OVERRIDE_KEY) === null).toBe(cleared);
    expect(sessionStorage.getItem("ombrel-case-audit") === null).toBe(cleared);
  });

  it("loadAllCases asks for every status and drops malformed elements", async () => {
    const sent = fakeService(() => ({
      status: 200,
      body: [record("a"), { id: "b", title: "  " }, "c", null, record("d")],
    }));
    const cases = await loadAllCases("office 1");
    expect(sent[0]?.path).toBe(`/api/crm/cases?${OFFICE_QUERY}&status=all`);
    expect(cases.map((c) => c.id)).toEqual(["a", "d"]);
  });
});

describe("loadViewCounts", () => {
  const served = {
    my_queue: 1,
    unassigned: 2,
    all_open: 3,
    email: 4,
    phone: 5,
    walk_in: 6,
    mail: 7,
    other: 8,
  };

  it("takes the service's counts when all eight are numbers", async () => {
    const sent = fakeService(() => ({ status: 200, body: { counts: served } }));
    expect(await inboxClient.loadViewCounts(scope)).toEqual({ counts: served });
    expect(sent.map((r) => r.path)).toEqual([`/api/crm/inbox/views?${OFFICE_QUERY}`]);
  });

  const officeCases = [
    record("mine-by-id", { assignedToUserId: "u1", contactMethod: "email" }),
    record("mine-by-name", { assignedToName: "ANA Lopez ", contactMethod: "phone" }),
    record("mine-closed", { assignedToUserId: "u1", status: "resolved", contactMethod: "email" }),
    record("other-staff", { assignedToUserId: "u2", assignedToName: "Bo", status: "open" }),
    record("unassigned", { status: "hold", assignedToName: "  " }),
    record("unassigned-closed", { status: "archived", contactMethod: "walk_in" }),
  ];
  const countedCounts = {
    my_queue: 2,
    unassigned: 1,
    all_open: 4,
    email: 2,
    phone: 1,
    walk_in: 1,
    mail: 0,
    other: 0,
  };

  it.each<[string, { status: number; body?: unknown }]>([
    ["404", { status: 404 }],
    ["a count missing", { status: 200, body: { counts: { ...served, other: undefined } } }],
    ["a count that is text", { status: 200, body: { counts: { ...served, mail: "7" } } }],
    ["a negative count", { status: 200, body: { counts: { ...served, mail: -1 } } }],
    ["no counts object", { status: 200, body: [1, 2] }],
    ["a body that is not JSON", { status: 200 }],
  ])("counts the cases itself after %s", async (_name, viewsAnswer) => {
    const sent = fakeService((req) =>
      req.path.startsWith("/api/crm/inbox/views")
        ? viewsAnswer
        : { status: 200, body: officeCases },
    );
    expect(await inboxClient.loadViewCounts(scope)).toEqual({ counts: countedCounts });
    expect(sent).toHaveLength(2);
  });

  it.each([
    [
      "cases without any contact method",
      [record("a"), record("b", { status: "closed" })],
      { all_open: 1, email: null, other: null },
    ],
    [
      "no cases at all",
      [],
      {
        my_queue: 0,
        unassigned: 0,
        all_open: 0,
        email: 0,
        phone: 0,
        walk_in: 0,
        mail: 0,
        other: 0,
      },
    ],
  ])("method counts for %s", async (_name, cases, expected) => {
    fakeService((req) =>
      req.path.startsWith("/api/crm/inbox/views") ? { status: 404 } : { status: 200, body: cases },
    );
    const { counts } = await inboxClient.loadViewCounts(scope);
    expect(counts).toMatchObject(expected);
  });

  it.each([
    ["the views route fails", { status: 500 }, { status: 200, body: [] }, "failed"],
    ["the fallback list is missing", { status: 404 }, { status: 404 }, "missing"],
  ])("raises when %s", async (_name, views, cases, reason) => {
    fakeService((req) => (req.path.startsWith("/api/crm/inbox/views") ? views : cases));
    expect(await reasonOf(inboxClient.loadViewCounts(scope))).toBe(reason);
  });
});

describe("loadCases", () => {
  const cases = [
    record("old", {
      openedAt: "2023-01-01T00:00:00Z",
      contactMethod: "email",
      assignedToUserId: "u1",
    }),
    record("new", { openedAt: "2024-06-01T00:00:00Z", contactMethod: "email" }),
    record("closed", {
      openedAt: "2024-07-01T00:00:00Z",
      contactMethod: "email",
      status: "complete",
    }),
    record("phone", {
      openedAt: "2024-02-01T00:00:00Z",
      contactMethod: "phone",
      assignedToName: "Ana Lopez",
    }),
  ];

  it.each([
    ["my_queue", ["phone", "old"]],
    ["unassigned", ["new"]],
    ["all_open", ["new", "phone", "old"]],
    ["email", ["closed", "new", "old"]],
    ["mail", []],
  ] as const)("view %s holds %j, newest first", async (view, ids) => {
    fakeService(() => ({ status: 200, body: cases }));
    const result = await inboxClient.loadCases(scope, view);
    expect(result.unfilterable).toBe(false);
    expect(result.cases.map((c) => c.id)).toEqual(ids);
  });

  it("marks a method view unfilterable when no case has a method", async () => {
    fakeService(() => ({ status: 200, body: [record("a"), record("b")] }));
    expect(await inboxClient.loadCases(scope, "email")).toEqual({ cases: [], unfilterable: true });
    expect((await inboxClient.loadCases(scope, "all_open")).cases).toHaveLength(2);
  });

  it("keeps dates that do not parse in place", async () => {
    fakeService(() => ({
      status: 200,
      body: [record("a", { openedAt: "someday" }), record("b", { openedAt: "also not a date" })],
    }));
    expect((await inboxClient.loadCases(scope, "all_open")).cases.map((c) => c.id)).toEqual([
      "a",
      "b",
    ]);
  });

  it("overlays a kept status even when it moves the case out of the view, until the service agrees", async () => {
    recordStatusOverride("office 1", "new", "closed");
    recordStatusOverride("other office", "new", "hold");
    fakeService(() => ({ status: 200, body: cases }));
    const first = await inboxClient.loadCases(scope, "unassigned");
    expect(first.cases.map((c) => [c.id, c.status])).toEqual([["new", "closed"]]);

    fakeService(() => ({
      status: 200,
      body: [record("new", { status: "archived", contactMethod: "email" })],
    }));
    const second = await inboxClient.loadCases(scope, "email");
    expect(second.cases.map((c) => [c.id, c.status])).toEqual([["new", "archived"]]);
    expect(storedOverrides()).toEqual({ "other office": { new: "hold" } });
  });
});

describe("updateStatus", () => {
  it.each([
    [204, true, {}],
    [404, false, { "office 1": { c1: "hold" } }],
  ])("answered %i: saved %s, overrides %j", async (status, saved, overrides) => {
    recordStatusOverride("office 1", "c1", "call");
    const sent = fakeService(() => ({ status }));
    expect(await inboxClient.updateStatus(scope, "c1", "hold")).toEqual({ saved });
    expect(sent[0]).toMatchObject({
      method: "PATCH",
      path: `/api/crm/cases/c1?${OFFICE_QUERY}`,
      body: { status: "hold" },
      headers: { "content-type": "application/json" },
    });
    expect(storedOverrides()).toEqual(overrides);
  });

  it("keeps a 404 status on later loads until the service reports it, older values included", async () => {
    fakeService(() => ({ status: 404 }));
    await inboxClient.updateStatus(scope, "c1", "hold");
    fakeService(() => ({ status: 200, body: [record("c1", { status: "call" })] }));
    expect((await inboxClient.loadCases(scope, "all_open")).cases[0]?.status).toBe("hold");
    expect((await inboxClient.loadCases(scope, "all_open")).cases[0]?.status).toBe("hold");
    fakeService(() => ({ status: 200, body: [record("c1", { status: "blocked" })] }));
    expect((await inboxClient.loadCases(scope, "all_open")).cases[0]?.status).toBe("blocked");
    expect(storedOverrides()).toEqual({});
  });

  it.each([
    [500, "failed"],
    [401, "unauthorized"],
  ])("answered %i raises %s and keeps no override", async (status, reason) => {
    fakeService(() => ({ status }));
    expect(await reasonOf(inboxClient.updateStatus(scope, "c1", "hold"))).toBe(reason);
    expect(storedOverrides()).toBeNull();
  });

  it("encodes the case id into the path", async () => {
    const sent = fakeService(() => ({ status: 200 }));
    await inboxClient.updateStatus(scope, "a/b c", "call");
    expect(sent[0]?.path).toBe(`/api/crm/cases/a%2Fb%20c?${OFFICE_QUERY}`);
  });
});

describe("searchCases", () => {
  it("sends nothing for a blank query", async () => {
    const sent = fakeService(() => ({ status: 200, body: [] }));
    expect(await inboxClient.searchCases(scope, "my_queue", "   ")).toEqual({ hits: [] });
    expect(sent).toHaveLength(0);
  });

  it.each([
    ["my_queue", "&view=my_queue&assignee=u1"],
    ["unassigned", "&view=unassigned&assignee=unassigned"],
    ["all_open", "&view=all_open"],
    ["walk_in", "&view=walk_in&contactMethod=walk_in"],
  ] as const)("view %s sends its filters", async (view, tail) => {
    const sent = fakeService(() => ({ status: 200, body: [] }));
    await inboxClient.searchCases(scope, view, "  housing benefit ");
    expect(sent[0]?.path).toBe(`/api/crm/search/cases?${OFFICE_QUERY}&q=housing+benefit${tail}`);
  });

  it.each([
    ["the body itself", [record("a")]],
    ["cases", { cases: [record("a")], hits: [record("b")] }],
    ["hits", { cases: "none", hits: [record("a")] }],
    ["results", { results: [record("a")] }],
  ])("reads the hit list from %s", async (_name, body) => {
    fakeService(() => ({ status: 200, body }));
    const { hits } = await inboxClient.searchCases(scope, "all_open", "x");
    expect(hits.map((h) => h.item.id)).toEqual(["a"]);
  });

  it.each([
    [{ status: 200, body: { total: 3 } }, "failed"],
    [{ status: 404 }, "missing"],
    [{ status: 502 }, "failed"],
  ])("answer %j raises %s", async (answer, reason) => {
    fakeService(() => answer);
    expect(await reasonOf(inboxClient.searchCases(scope, "all_open", "x"))).toBe(reason);
  });

  it("builds title marks and snippets from the highlights", async () => {
    const long = "x".repeat(200) + "needle" + "y".repeat(200);
    fakeService(() => ({
      status: 200,
      body: [
        record("given", {
          snippet: "…the needle…",
          summary: "ignored",
          highlights: {
            title: [
              { start: 0, end: 4 },
              { start: 1.5, end: 3 },
            ],
            snippet: [{ start: 4, end: 10 }],
          },
        }),
        record("cut", {
          summary: long,
          highlights: { description: [{ start: 200, end: 206 }], summary: [{ start: 0, end: 1 }] },
        }),
        record("from-summary-ranges", {
          description: "short text",
          highlights: { summary: [{ start: 0, end: 5 }] },
        }),
        record("no-ranges", { summary: "short text", snippet: "   " }),
        record("no-summary", { highlights: { description: [{ start: 0, end: 2 }] } }),
        { id: "bad", title: " " },
      ],
    }));
    const { hits } = await inboxClient.searchCases(scope, "all_open", "needle");
    expect(hits.map((h) => [h.item.id, h.titleRanges, h.snippet, h.snippetRanges])).toEqual([
      ["given", [{ start: 0, end: 4 }], "…the needle…", [{ start: 4, end: 10 }]],
      ["cut", [], long.slice(160, 246), [{ start: 40, end: 46 }]],
      ["from-summary-ranges", [], "short text", [{ start: 0, end: 5 }]],
      ["no-ranges", [], null, []],
      ["no-summary", [], null, []],
    ]);
  });

  it("overlays kept statuses on the hits", async () => {
    recordStatusOverride("office 1", "a", "review");
    fakeService(() => ({ status: 200, body: [record("a", { status: "call" }), record("b")] }));
    const { hits } = await inboxClient.searchCases(scope, "all_open", "x");
    expect(hits.map((h) => h.item.status)).toEqual(["review", "need_more_info"]);
  });
});

describe("loadThread", () => {
  it("reads the case, its notes and its calls", async () => {
    const sent = fakeService(() => ({
      status: 200,
      body: {
        case: record("c1", {
          constituentFirstName: "Maria",
          constituentCity: " Halifax ",
          constituentProvince: "NS",
        }),
        notes: [
          {
            id: "n1",
            body: " Called back ",
            createdByName: "Ana",
            createdAt: "2024-01-02T00:00:00Z",
          },
          { id: "n2", body: "Second", author: "Bo", createdAt: "2024-01-03T00:00:00Z" },
          { id: "n3", body: "Third", createdAt: "2024-01-04T00:00:00Z" },
          { id: "", body: "no id" },
          { id: "n4", body: "   " },
        ],
        interactions: [
          {
            id: "i1",
            type: "phone_call",
            body: "Rang",
            staffName: "Ana",
            occurredAt: "2024-01-05T00:00:00Z",
            externalContactName: "CRA desk",
          },
          { id: "i2", type: "call", body: "Again", occurredAt: "2024-01-06T00:00:00Z" },
          { id: "i3", type: "log_call", body: "Third", occurredAt: "2024-01-07T00:00:00Z" },
          { id: "i4", type: "email", body: "Not a call" },
          { id: "i5", type: "phone_call" },
        ],
      },
    }));
    const thread = await inboxClient.loadThread(scope, "c1");
    expect(sent[0]?.path).toBe(`/api/crm/cases/c1?${OFFICE_QUERY}`);
    expect(thread.case.id).toBe("c1");
    expect(thread.constituent).toEqual({ name: "Maria", city: "Halifax", province: "NS" });
    expect(thread.notes.map((n) => [n.id, n.body, n.author])).toEqual([
      ["n1", "Called back", "Ana"],
      ["n2", "Second", "Bo"],
      ["n3", "Third", "Staff"],
    ]);
    expect(thread.calls.map((c) => [c.id, c.author, c.contactName])).toEqual([
      ["i1", "Ana", "CRA desk"],
      ["i2", "Staff", null],
      ["i3", "Staff", null],
    ]);
  });

  it("does not overlay kept statuses on the thread's case", async () => {
    recordStatusOverride("office 1", "c1", "hold");
    fakeService(() => ({ status: 200, body: { case: record("c1", { status: "call" }) } }));
    const thread = await inboxClient.loadThread(scope, "c1");
    expect(thread.case.status).toBe("call");
    expect(thread.notes).toEqual([]);
  });

  it.each([
    [{ status: 404 }, "missing"],
    [{ status: 200, body: [] }, "failed"],
    [{ status: 200, body: { case: "c1" } }, "failed"],
    [{ status: 200, body: { case: { id: "c1" } } }, "failed"],
  ])("answer %j raises %s", async (answer, reason) => {
    fakeService(() => answer);
    expect(await reasonOf(inboxClient.loadThread(scope, "c1"))).toBe(reason);
  });
});

describe("addNote and logCall", () => {
  it("posts a private note and reads it back", async () => {
    const sent = fakeService(() => ({
      status: 201,
      body: { id: "n9", body: "Saved", createdByName: "Ana L", createdAt: "2024-01-01T00:00:00Z" },
    }));
    const note = await inboxClient.addNote(scope, "c1", "Saved");
    expect(sent[0]).toMatchObject({
      method: "POST",
      path: `/api/crm/cases/c1/notes?${OFFICE_QUERY}`,
      body: { body: "Saved", isPrivate: true },
      headers: { "content-type": "application/json" },
    });
    expect(note).toEqual({
      id: "n9",
      body: "Saved",
      author: "Ana L",
      createdAt: "2024-01-01T00:00:00Z",
    });
  });

  it.each([
    [{ id: "u1", name: "  Ana  " }, "Ana"],
    [{ id: "u1", name: "   " }, "You"],
  ])("fills a bare note answer with the user %j as %j", async (user, author) => {
    fakeService(() => ({ status: 204 }));
    const note = await inboxClient.addNote({ ...scope, user }, "c1", "Text");
    expect(note.id).toMatch(/^note-[0-9a-f-]{36}$/);
    expect(note).toMatchObject({ body: "Text", author });
    expect(Number.isNaN(Date.parse(note.createdAt))).toBe(false);
  });

  it.each([
    [
      "a name",
      "Front desk",
      { type: "phone_call", body: "Rang", externalContactName: "Front desk" },
    ],
    ["no name", null, { type: "phone_call", body: "Rang" }],
  ])("logs a call with %s", async (_name, contactName, body) => {
    const sent = fakeService(() => ({ status: 200, body: {} }));
    const call = await inboxClient.logCall(scope, "c1", "Rang", contactName);
    expect(sent[0]).toMatchObject({
      method: "POST",
      path: `/api/crm/cases/c1/interactions?${OFFICE_QUERY}`,
    });
    expect(sent[0]?.body).toEqual(body);
    expect(call).toMatchObject({ body: "Rang", author: "ana lopez", contactName });
    expect(call.id).toMatch(/^call-/);
  });

  it("prefers the call's own fields", async () => {
    fakeService(() => ({
      status: 200,
      body: {
        id: "i1",
        body: "Rang twice",
        staffName: "Bo",
        occurredAt: "2024-02-02T00:00:00Z",
        externalContactName: "MP office",
      },
    }));
    expect(await inboxClient.logCall(scope, "c1", "Rang", "Desk")).toEqual({
      id: "i1",
      body: "Rang twice",
      author: "Bo",
      occurredAt: "2024-02-02T00:00:00Z",
      contactName: "MP office",
    });
  });

  it.each([
    [404, "missing"],
    [500, "failed"],
    [403, "unauthorized"],
  ])("a %i raises %s", async (status, reason) => {
    fakeService(() => ({ status }));
    expect(await reasonOf(inboxClient.addNote(scope, "c1", "x"))).toBe(reason);
    expect(await reasonOf(inboxClient.logCall(scope, "c1", "x", null))).toBe(reason);
  });
});

describe("loadSimilar", () => {
  it("posts the case id and reads the similar cases", async () => {
    const sent = fakeService(() => ({
      status: 200,
      body: {
        similarCases: [
          {
            caseId: "s1",
            title: " Old case ",
            similarity: 0.876,
            resolvedAt: "2024-01-01T00:00:00Z",
            externalContactName: "CRA",
          },
          { caseId: "s2", title: "No status", similarity: "high" },
          { caseId: " ", title: "dropped" },
          "dropped",
        ],
        suggestion: "  Call the CRA liaison ",
      },
    }));
    const result = await inboxClient.loadSimilar(scope, "c1");
    expect(sent[0]).toMatchObject({
      method: "POST",
      path: `/api/crm/cases/suggestions?${OFFICE_QUERY}`,
      body: { caseId: "c1" },
    });
    expect(result).toEqual({
      similarCases: [
        {
          caseId: "s1",
          title: "Old case",
          status: "closed",
          similarity: 0.876,
          resolvedAt: "2024-01-01T00:00:00Z",
          externalContactName: "CRA",
        },
        {
          caseId: "s2",
          title: "No status",
          status: "closed",
          similarity: 0,
          resolvedAt: null,
          externalContactName: null,
        },
      ],
      suggestion: "Call the CRA liaison",
    });
  });

  it("reads a missing list as empty and raises on failure", async () => {
    fakeService(() => ({ status: 200, body: { similarCases: "none" } }));
    expect(await inboxClient.loadSimilar(scope, "c1")).toEqual({ similarCases: [] });
    fakeService(() => ({ status: 404 }));
    expect(await reasonOf(inboxClient.loadSimilar(scope, "c1"))).toBe("missing");
  });
});
