import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBridgeModule, fakeHost, type FakeAnswer } from "../../foundation/testing/fakeHost";
import { CASE_AUDIT_KEY, CASE_STATUS_KEY } from "../../foundation/stores/sessionStore";
import {
  auditAction,
  auditValue,
  isProfileEmpty,
  loadConstituentActivity,
  loadConstituentAppointments,
  loadConstituentAudit,
  loadConstituentDocuments,
  loadConstituentProfile,
  loadConstituentRecord,
  nextAppointment,
  readActivityItem,
  readAuditEntry,
  readConstituentCase,
  readProfile,
  RecordRequestError,
  sortActivity,
  type ActivityItem,
  type ConstituentAppointment,
} from "./records";

vi.mock("../../foundation/transport/bridge", () => fakeBridgeModule());

const office = "o 1";
const query = "organizationId=o+1";
const recordPath = (id: string, part = "") =>
  `GET /api/crm/constituents/${encodeURIComponent(id)}${part}?${query}`;
const casePath = (id: string) => `GET /api/crm/cases/${encodeURIComponent(id)}?${query}`;

beforeEach(() => fakeHost.reset());
afterEach(() => sessionStorage.clear());

async function reasonOf(promise: Promise<unknown>): Promise<string> {
  try {
    await promise;
  } catch (error) {
    if (error instanceof RecordRequestError) return error.reason;
    if (error instanceof Response) return `redirect ${error.headers.get("Location")}`;
    throw error;
  }
  return "resolved";
}

describe("loadConstituentRecord", () => {
  const person = { id: "k/1", firstName: " Hélène ", lastName: "Roy", email: "", phone: 5 };

  it("reads the person and the cases, dropping broken cases and keeping the order", async () => {
    fakeHost.on(recordPath("k/1"), {
      status: 200,
      body: {
        constituent: person,
        cases: [
          { id: "case-abc123456", title: " Passport ", status: "resolved", contactMethod: "email" },
          { id: "c2", title: "   " },
          { title: "No id" },
          "junk",
          {
            id: "c3",
            title: "Benefits",
            reference: "R-3",
            contactMethod: " phone ",
            priority: "high",
            category: " Housing ",
            assignedToName: "Ana",
            createdAt: "2025-01-02T00:00:00Z",
          },
        ],
      },
    });
    const record = await loadConstituentRecord(office, "k/1");
    expect(record.person).toEqual({
      id: "k/1",
      preferredName: null,
      firstName: "Hélène",
      lastName: "Roy",
      email: null,
      phone: null,
      city: null,
      province: null,
      postalCode: null,
    });
    expect(record.cases).toEqual([
      {
        id: "case-abc123456",
        title: "Passport",
        reference: "O-123456",
        status: "resolved",
        priority: "normal",
        category: null,
        contactMethod: "email",
        assignedToName: null,
        openedAt: "",
      },
      {
        id: "c3",
        title: "Benefits",
        reference: "R-3",
        status: "need_more_info",
        priority: "high",
        category: "Housing",
        contactMethod: "phone",
        assignedToName: "Ana",
        openedAt: "2025-01-02T00:00:00Z",
      },
    ]);
    // Counted from the cases: "resolved" is closed.
    expect([record.openCaseCount, record.closedCaseCount]).toEqual([1, 1]);
    // Every case had a method: no case was requested.
    expect(fakeHost.requests).toHaveLength(1);
  });

  it.each([
    ["no cases member", { constituent: person }],
    ["cases not an array", { constituent: person, cases: { 0: {} } }],
    ["no constituent", { cases: [] }],
    ["a constituent without id", { constituent: { id: "  " }, cases: [] }],
    ["an array", [person]],
    ["null", null],
  ])("fails with a body of the wrong shape: %s", async (_, body) => {
    fakeHost.on(recordPath("k/1"), { status: 200, body });
    expect(await reasonOf(loadConstituentRecord(office, "k/1"))).toBe("failed");
  });

  it.each<[string, FakeAnswer | "unreachable", string]>([
    ["404", { status: 404, body: { error: "No such constituent" } }, "missing"],
    ["500", { status: 500 }, "failed"],
    ["no answer", "unreachable", "offline"],
    ["401", { status: 401 }, "redirect /login"],
    ["403", { status: 403 }, "redirect /login"],
  ])("answers %s with %s", async (_, answer, reason) => {
    sessionStorage.setItem(CASE_STATUS_KEY, "{}");
    fakeHost.on(recordPath("k/1"), answer);
    expect(await reasonOf(loadConstituentRecord(office, "k/1"))).toBe(reason);
    // The sign-in redirect forgets the local case changes first.
    expect(sessionStorage.getItem(CASE_STATUS_KEY) === null).toBe(reason.startsWith("redirect"));
  });

  it("takes valid counts as sent and counts the cases for invalid ones", async () => {
    const cases = [
      { id: "a", title: "A", status: "closed" },
      { id: "b", title: "B", status: "call" },
      { id: "c", title: "C", status: "archived" },
    ].map((c) => ({ ...c, contactMethod: "mail" }));
    fakeHost.on(recordPath("k/1"), {
      status: 200,
      body: { constituent: person, cases, openCaseCount: 7, closedCaseCount: -1 },
    });
    const record = await loadConstituentRecord(office, "k/1");
    expect([record.openCaseCount, record.closedCaseCount]).toEqual([7, 2]);
    fakeHost.on(recordPath("k/1"), {
      status: 200,
      body: { constituent: person, cases, openCaseCount: "3", closedCaseCount: Number.NaN },
    });
    const again = await loadConstituentRecord(office, "k/1");
    expect([again.openCaseCount, again.closedCaseCount]).toEqual([1, 2]);
  });

  it("fills missing contact methods from the cases, all requested at once; a failure leaves the case as it was", async () => {
    fakeHost.on(recordPath("k/1"), {
      status: 200,
      body: {
        constituent: person,
        cases: [
          { id: "a", title: "A", contactMethod: "fax" },
          { id: "b", title: "B", contactMethod: "phone" },
          { id: "c", title: "C" },
          { id: "d", title: "D" },
          { id: "e", title: "E" },
          { id: "f", title: "F" },
        ],
      },
    });
    // The case answers are held until every case request has gone out.
    const held: Array<() => void> = [];
    const hold = (answer: FakeAnswer | "unreachable") => () =>
      new Promise<FakeAnswer | "unreachable">((resolve) => held.push(() => resolve(answer)));
    fakeHost.on(casePath("a"), hold({ status: 200, body: { case: { contactMethod: "walk_in" } } }));
    fakeHost.on(casePath("c"), hold({ status: 500 }));
    fakeHost.on(casePath("d"), hold("unreachable"));
    fakeHost.on(casePath("e"), hold({ status: 200, body: { case: { contactMethod: "pigeon" } } }));
    fakeHost.on(casePath("f"), hold({ status: 200, body: { contactMethod: "email" } }));
    const loading = loadConstituentRecord(office, "k/1");
    await vi.waitFor(() => expect(held).toHaveLength(5));
    held.forEach((release) => release());
    const record = await loading;
    expect(record.cases.map((c) => [c.id, c.contactMethod])).toEqual([
      ["a", "walk_in"],
      ["b", "phone"],
      ["c", null],
      ["d", null],
      ["e", null],
      ["f", null],
    ]);
  });

  it("fails the whole record with the sign-in redirect when a case answers 401", async () => {
    fakeHost.on(recordPath("k/1"), {
      status: 200,
      body: {
        constituent: person,
        cases: [
          { id: "a", title: "A" },
          { id: "b", title: "B" },
        ],
      },
    });
    fakeHost.on(casePath("a"), { status: 200, body: { case: { contactMethod: "mail" } } });
    fakeHost.on(casePath("b"), { status: 401 });
    expect(await reasonOf(loadConstituentRecord(office, "k/1"))).toBe("redirect /login");
  });
});

describe("the five further reads", () => {
  it.each([
    ["/activity", "items", loadConstituentActivity],
    ["/documents", "documents", loadConstituentDocuments],
    ["/appointments", "appointments", loadConstituentAppointments],
    ["/audit", "entries", loadConstituentAudit],
  ] as const)(
    "%s accepts a bare array or the array under %s, and fails otherwise",
    async (part, key, load) => {
      fakeHost.on(recordPath("k", part), { status: 200, body: [] });
      expect(await load(office, "k")).toEqual([]);
      fakeHost.on(recordPath("k", part), { status: 200, body: { [key]: [] } });
      expect(await load(office, "k")).toEqual([]);
      for (const body of [{ [key]: {} }, { other: [] }, "text", null]) {
        fakeHost.on(recordPath("k", part), { status: 200, body });
        expect(await reasonOf(load(office, "k"))).toBe("failed");
      }
      fakeHost.on(recordPath("k", part), { status: 404 });
      expect(await reasonOf(load(office, "k"))).toBe("missing");
    },
  );

  it("reads the profile under profile or at the top level; a non-object fails", async () => {
    fakeHost.on(recordPath("k", "/profile"), {
      status: 200,
      body: { profile: { riding: " Northfield ", consentOnFile: false, createdAt: "2024-03-01" } },
    });
    expect(await loadConstituentProfile(office, "k")).toMatchObject({
      riding: "Northfield",
      consentOnFile: false,
      memberSince: "2024-03-01",
    });
    fakeHost.on(recordPath("k", "/profile"), { status: 200, body: { language: "French" } });
    expect((await loadConstituentProfile(office, "k")).language).toBe("French");
    fakeHost.on(recordPath("k", "/profile"), { status: 200, body: [1] });
    expect(await reasonOf(loadConstituentProfile(office, "k"))).toBe("failed");
  });

  it("reads a 204 answer as no body", async () => {
    fakeHost.on(recordPath("k", "/audit"), { status: 204 });
    expect(await reasonOf(loadConstituentAudit(office, "k"))).toBe("failed");
  });
});

describe("readers", () => {
  it("keeps labels that are names or objects with a name", () => {
    const profile = readProfile({
      labels: [" Housing ", "", { name: "Needs/Interpreter" }, { name: 3 }, 4, null, { tag: "x" }],
      consentOnFile: "yes",
      memberSince: "  ",
    })!;
    expect(profile.labels).toEqual(["Housing", "Needs/Interpreter"]);
    expect(profile.consentOnFile).toBeNull();
    expect(profile.memberSince).toBeNull();
    expect(readProfile({ labels: "Housing" })!.labels).toEqual([]);
  });

  it.each([
    ["kind as sent", { id: "1", at: "2025-01-01", kind: "call" }, "call"],
    ["type when kind is absent", { id: "1", at: "2025-01-01", type: "email" }, "email"],
    ["kind wins over type", { id: "1", at: "2025-01-01", kind: "note", type: "call" }, null],
    ["an interaction type of the service", { id: "1", at: "2025-01-01", type: "phone_call" }, null],
    ["no time", { id: "1", kind: "case" }, null],
    ["occurredAt", { id: "1", occurredAt: "2025-01-01", kind: "case" }, "case"],
    ["no id", { at: "2025-01-01", kind: "case" }, null],
  ])("activity item: %s", (_, value, kind) => {
    expect(readActivityItem(value)?.kind ?? null).toBe(kind);
  });

  it("reads an activity item's alternatives", () => {
    expect(
      readActivityItem({
        id: "i",
        createdAt: "2025-02-01T10:00:00Z",
        kind: "email",
        subject: "Re: passport",
        staffName: "Ana",
        externalContactName: "Service Canada",
        direction: "sideways",
        filename: "scan.pdf",
        status: " ",
      }),
    ).toEqual({
      id: "i",
      at: "2025-02-01T10:00:00Z",
      kind: "email",
      caseId: null,
      caseReference: null,
      title: "Re: passport",
      body: null,
      actor: "Ana",
      counterparty: "Service Canada",
      direction: null,
      attachment: "scan.pdf",
      status: null,
    });
    expect(readActivityItem({ id: "i", at: "x", kind: "case" })!.title).toBe("");
  });

  it("reads a case's status as sent", () => {
    expect(readConstituentCase({ id: "x", title: "T", status: "in_progress" })!.status).toBe(
      "in_progress",
    );
  });

  it.each([
    ["update", "phone", null, "updated"],
    ["  UPDATE  ", "phone", "a", "updated"],
    ["Create", "phone", "a", "created"],
    ["deleted", "email", "a", "deleted"],
    ["ARCHIVE", "email", "a", "archived"],
    ["merge", "record", "a", "merged"],
    [undefined, "constituent", null, "created"],
    [undefined, " Record ", null, "created"],
    ["re-opened", "record", null, "created"],
    [undefined, "constituent", "old", "updated"],
    [undefined, "phone", null, "updated"],
    [42, "phone", null, "updated"],
  ])("audit action %j on %j (old %j) reads %s", (action, field, old, expected) => {
    expect(auditAction(action, field, old)).toBe(expected);
  });

  it.each([
    ["  text  ", "text"],
    ["   ", null],
    [null, null],
    [undefined, null],
    [false, "false"],
    [0, "0"],
    [12.5, "12.5"],
    [Number.NaN, null],
    [Number.POSITIVE_INFINITY, null],
    [["a", 1], '["a",1]'],
    [{ city: "Ottawa" }, '{"city":"Ottawa"}'],
  ])("audit value %j reads %j", (value, expected) => {
    expect(auditValue(value)).toBe(expected);
  });

  it("reads an audit entry with its fallbacks and drops one without a field", () => {
    expect(
      readAuditEntry({ id: "a", createdAt: "2025-01-01", field: "phone", oldValue: false }),
    ).toEqual({
      id: "a",
      at: "2025-01-01",
      field: "phone",
      actor: "Staff",
      action: "updated",
      oldValue: "false",
      newValue: null,
    });
    expect(readAuditEntry({ id: "a", at: "2025-01-01", field: " " })).toBeNull();
    expect(readAuditEntry({ id: "a", field: "phone" })).toBeNull();
  });
});

const item = (id: string, at: string): ActivityItem => ({
  id,
  at,
  kind: "call",
  caseId: null,
  caseReference: null,
  title: "",
  body: null,
  actor: null,
  counterparty: null,
  direction: null,
  attachment: null,
  status: null,
});

describe("sortActivity", () => {
  it("orders oldest first, equal times by id, unparseable times last, without touching the input", () => {
    const items = [
      item("b", "2025-03-01T10:00:00Z"),
      item("z", "not a date"),
      item("a", "2025-03-01T12:00:00+02:00"),
      item("c", "2025-01-01T00:00:00Z"),
      item("y", "also not"),
    ];
    const copy = [...items];
    expect(sortActivity(items).map((i) => i.id)).toEqual(["c", "a", "b", "y", "z"]);
    expect(items).toEqual(copy);
  });
});

const visit = (id: string, at: string): ConstituentAppointment => ({
  id,
  at,
  withName: null,
  summary: null,
});

describe("nextAppointment", () => {
  const now = Date.parse("2026-06-15T12:00:00Z");

  it.each([
    ["nothing booked", [], null],
    ["only past visits", [visit("a", "2026-06-14T12:00:00Z")], null],
    ["a visit right now", [visit("a", "2026-06-15T12:00:00Z")], "a"],
    [
      "yesterday and an unparseable time",
      [visit("y", "2026-06-14T09:00:00Z"), visit("u", "whenever")],
      "u",
    ],
    [
      "the earliest future visit, whatever the order",
      [
        visit("late", "2026-07-01T09:00:00Z"),
        visit("past", "2026-01-01T09:00:00Z"),
        visit("soon", "2026-06-16T09:00:00Z"),
      ],
      "soon",
    ],
    [
      // 11:30 in Toronto is 15:30 UTC, after 13:00 UTC written as 15:00 in Paris.
      "times written in different zones compare as instants",
      [visit("toronto", "2026-06-15T11:30:00-04:00"), visit("paris", "2026-06-15T15:00:00+02:00")],
      "paris",
    ],
    [
      // 13:00 in Kolkata is 07:30 UTC, before now.
      "a visit whose local hour is later but whose instant is past",
      [visit("kolkata", "2026-06-15T13:00:00+05:30"), visit("later", "2026-06-20T10:00:00Z")],
      "later",
    ],
  ])("%s", (_, appointments, expected) => {
    expect(nextAppointment(appointments, now)?.id ?? null).toBe(expected);
  });

  it("takes now from the clock by default", () => {
    vi.useFakeTimers();
    try {
      vi.setSystemTime(new Date("2030-01-01T00:00:00Z"));
      const visits = [visit("past", "2029-12-31T23:59:00Z"), visit("next", "2030-01-01T00:01:00Z")];
      expect(nextAppointment(visits)?.id).toBe("next");
    } finally {
      vi.useRealTimers();
    }
  });

  it("reads a time without an offset as the local time of the machine", () => {
    const previous = process.env.TZ;
    try {
      // 12:30 without an offset: in Tokyo that is 03:30 UTC (past), in Los Angeles 19:30 UTC.
      const visits = [visit("local", "2026-06-15T12:30:00")];
      process.env.TZ = "Asia/Tokyo";
      expect(nextAppointment(visits, now)).toBeNull();
      process.env.TZ = "America/Los_Angeles";
      expect(nextAppointment(visits, now)?.id).toBe("local");
    } finally {
      if (previous === undefined) delete process.env.TZ;
      else process.env.TZ = previous;
    }
  });
});

describe("isProfileEmpty", () => {
  const empty = readProfile({})!;
  it.each([
    ["nothing at all", {}, true],
    ["only blanks", { riding: " ", labels: [""] }, true],
    ["consent false", { consentOnFile: false }, false],
    ["one label", { labels: ["Housing"] }, false],
    ["a member-since date", { createdAt: "2024-01-01" }, false],
    ["only a consent date", { consentAt: "2024-01-01" }, true],
  ])("%s", (_, body, expected) => {
    expect(isProfileEmpty(readProfile(body)!)).toBe(expected);
  });
  it("counts the household", () => {
    expect(isProfileEmpty({ ...empty, household: "Roy family" })).toBe(false);
  });
});

it("keeps case audit changes when nothing is unauthorised", async () => {
  sessionStorage.setItem(CASE_AUDIT_KEY, "{}");
  fakeHost.on(recordPath("k", "/audit"), { status: 500 });
  await reasonOf(loadConstituentAudit(office, "k"));
  expect(sessionStorage.getItem(CASE_AUDIT_KEY)).toBe("{}");
});
