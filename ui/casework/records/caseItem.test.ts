import { describe, expect, it } from "vitest";
import { caseReference, normalizeCase } from "./caseItem";
import { contactMethodLabel, normalizeContactMethod } from "./contactMethods";
import { inboxViewLabel, isInboxView, isMethodView } from "./inboxViews";

describe("caseReference", () => {
  it.each([
    ["c_9f3a-77b1-42", "O-77B142"],
    ["ab", "O-AB"],
    ["", "O-"],
    ["--é-ü-x1", "O-X1"],
    ["abcdefghij", "O-EFGHIJ"],
  ])("%j gives %j", (id, reference) => {
    expect(caseReference(id)).toBe(reference);
  });
});

describe("normalizeCase", () => {
  it("reads a full record, trimming texts and preferring the prefixed names", () => {
    const item = normalizeCase({
      id: " c-1 ",
      reference: " REF-1 ",
      title: "  Passport renewal ",
      summary: " Lost passport ",
      description: "ignored",
      status: "call",
      priority: "urgent",
      contactMethod: "email",
      category: " Immigration ",
      openedAt: "2024-05-14T15:04:05Z",
      createdAt: "2020-01-01T00:00:00Z",
      assignedToUserId: " u1 ",
      assignedToName: " Ana Lopez ",
      constituentFirstName: " Maria ",
      firstName: "Other",
      constituentLastName: "Silva",
    });
    expect(item).toEqual({
      id: "c-1",
      reference: "REF-1",
      title: "Passport renewal",
      summary: "Lost passport",
      status: "call",
      priority: "urgent",
      contactMethod: "email",
      category: "Immigration",
      openedAt: "2024-05-14T15:04:05Z",
      assignedToUserId: "u1",
      assignedToName: "Ana Lopez",
      constituentName: "Maria Silva",
    });
  });

  it("fills the defaults of a sparse record", () => {
    const before = Date.now();
    const item = normalizeCase({
      id: "c_9f3a-77b1-42",
      title: "Help",
      reference: "   ",
      summary: " ",
    });
    expect(item).toMatchObject({
      reference: "O-77B142",
      summary: null,
      status: "need_more_info",
      priority: "normal",
      contactMethod: null,
      category: null,
      assignedToUserId: null,
      assignedToName: null,
      constituentName: "Unnamed constituent",
    });
    expect(Date.parse(item!.openedAt)).toBeGreaterThanOrEqual(before - 1000);
  });

  it.each([
    [
      "description when summary is blank",
      { summary: "  ", description: " Desc " },
      { summary: "Desc" },
    ],
    [
      "createdAt when openedAt is missing",
      { createdAt: "2023-01-02T00:00:00Z" },
      { openedAt: "2023-01-02T00:00:00Z" },
    ],
    ["the bare preferred name", { preferredName: " Bea " }, { constituentName: "Bea" }],
    ["the bare last name alone", { lastName: "Nguyen" }, { constituentName: "Nguyen" }],
    ["a non-string status as the default", { status: 3 }, { status: "need_more_info" }],
    ["an older status as sent", { status: "resolved" }, { status: "resolved" }],
  ])("falls back to %s", (_name, fields, expected) => {
    expect(normalizeCase({ id: "x", title: "T", ...fields })).toMatchObject(expected);
  });

  it.each([
    ["a blank title", { id: "1", title: "   " }],
    ["a missing id", { title: "T" }],
    ["a numeric id", { id: 7, title: "T" }],
    ["a non-object", "case"],
    ["null", null],
    ["an array", [{ id: "1", title: "T" }]],
  ])("drops %s", (_name, record) => {
    expect(normalizeCase(record)).toBeNull();
  });

  it.each([
    [" phone", null],
    ["phone", "phone"],
    ["walk_in", "walk_in"],
    ["Phone", null],
    ["fax", null],
  ])("contact method %j reads as %j", (method, expected) => {
    expect(normalizeCase({ id: "1", title: "T", contactMethod: method })?.contactMethod).toBe(
      expected,
    );
  });
});

describe("contact method and view vocabulary", () => {
  it.each([
    ["walk_in", "Walk-in"],
    ["email", "Email"],
    ["fax", "Not recorded"],
    [null, "Not recorded"],
  ])("contact method label of %j is %j", (value, label) => {
    expect(contactMethodLabel(value)).toBe(label);
  });

  it("normalises only exact method ids", () => {
    expect(normalizeContactMethod("mail")).toBe("mail");
    expect(normalizeContactMethod("mail ")).toBeNull();
    expect(normalizeContactMethod(undefined)).toBeNull();
  });

  it.each([
    ["my_queue", "My queue", true, false],
    ["all_open", "All open", true, false],
    ["walk_in", "Walk-in", true, true],
    ["archive", "Queue", false, true],
  ])("view %j: label %j, known %j, method view %j", (view, label, known, method) => {
    expect(inboxViewLabel(view)).toBe(label);
    expect(isInboxView(view)).toBe(known);
    expect(isMethodView(view)).toBe(method);
  });
});
