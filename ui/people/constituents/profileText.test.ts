import { describe, expect, it } from "vitest";
import { LoadFailed } from "../../foundation/data/request";
import { initials, pageNumber, rangeText, readDirectoryPage } from "./directory";
import {
  auditFieldKey,
  auditFieldLabel,
  auditInOrder,
  auditValueParts,
  breadcrumbTail,
  consentText,
  documentsInOrder,
  memberSinceText,
  appointmentTime,
  auditTime,
  preferredContactText,
  recordTabText,
  timelineEntry,
  titleLine,
} from "./profileText";
import {
  readActivityItem,
  readProfile,
  type ConstituentPerson,
  type RecordAuditEntry,
} from "./records";

describe("directory page number", () => {
  it.each([
    [null, 1],
    ["", 1],
    ["0", 1],
    ["-3", 1],
    ["abc", 1],
    ["2", 2],
    ["12", 12],
    ["3.7", 3],
  ])("page %j reads %i", (value, expected) => {
    expect(pageNumber(value)).toBe(expected);
  });
});

describe("range text", () => {
  it.each([
    ["en-US", 1, 25, 51, "1–25 of 51"],
    ["en-US", 3, 1, 51, "51–51 of 51"],
    ["en-US", 41, 25, 1234, "1,001–1,025 of 1,234"],
    ["de-DE", 41, 25, 1234, "1.001–1.025 of 1.234"],
    ["fr-FR", 401, 25, 12000, "10\u202f001–10\u202f025 of 12\u202f000"],
  ])("in %s, page %i with %i rows of %i", (locale, page, rows, total, expected) => {
    expect(rangeText(page, rows, total, locale)).toBe(expected);
  });
});

describe("directory answers", () => {
  it.each([
    ["a sound page", { data: [{ id: "a" }], total: 51, pageCount: 3 }, 1, [1, 51, 3]],
    ["no pageCount", { data: [{ id: "a" }], total: 1 }, 1, [1, 1, 1]],
    [
      "rows without ids dropped",
      { data: [{ id: " " }, {}, null, { id: "b" }], total: 9 },
      1,
      [1, 9, 1],
    ],
    [
      "a negative total",
      { data: [{ id: "a" }, { id: "b" }], total: -4, pageCount: "x" },
      2,
      [2, 27, 1],
    ],
    ["a text total on an empty page", { data: [], total: "many" }, 1, [0, 0, 1]],
  ])("%s", (_, body, page, [rows, total, pages]) => {
    const read = readDirectoryPage(body, page);
    expect([read.rows.length, read.total, read.pageCount]).toEqual([rows, total, pages]);
  });

  it.each([
    ["null", null],
    ["a list", [{ id: "a" }]],
    ["an object without data", { total: 3 }],
    ["data that is not a list", { data: { id: "a" }, total: 1 }],
    ["data that is text", { data: "x", total: 0 }],
  ])("an answer that is %s fails the load instead of showing an empty directory", (_, body) => {
    expect(() => readDirectoryPage(body, 1)).toThrow(LoadFailed);
  });
});

describe("initials", () => {
  it.each([
    ["Hélène Roy", "HR"],
    ["  marie   ève  tremblay ", "MÈ"],
    ["Unnamed constituent", "UC"],
    ["Cher", "C"],
    ["   ", "?"],
  ])("%j gives %j", (name, expected) => {
    expect(initials(name)).toBe(expected);
  });
});

const person: ConstituentPerson = {
  id: "k",
  preferredName: null,
  firstName: "Ana",
  lastName: "Roy",
  email: "ana@example.org",
  phone: "613-555-0100",
  city: "Ottawa",
  province: "ON",
  postalCode: "K1A 0A1",
};

describe("title line and breadcrumb", () => {
  const profile = readProfile({
    addressLine: "12 Elm St",
    preferredContact: "walk_in",
    language: "French",
    riding: "Northfield",
  })!;

  it("joins phone, email, address, preferred contact and language", () => {
    expect(titleLine(person, profile)).toBe(
      "613-555-0100 · ana@example.org · 12 Elm St, Ottawa ON, K1A 0A1 · Prefers walk-in · French",
    );
  });

  it("shows only the record's parts before the profile is in, and nothing for an empty person", () => {
    expect(titleLine(person, null)).toBe("613-555-0100 · ana@example.org · Ottawa ON, K1A 0A1");
    const blank = {
      ...person,
      email: null,
      phone: null,
      city: null,
      province: null,
      postalCode: null,
    };
    expect(titleLine(blank, null)).toBe("");
  });

  it.each([
    ["phone", "Prefers phone"],
    ["walk_in", "Prefers walk-in"],
    ["carrier pigeon", "Prefers carrier pigeon"],
    ["Email", "Prefers Email"],
  ])("preferred contact %j", (value, expected) => {
    expect(preferredContactText(value)).toBe(expected);
  });

  it("takes the riding, else the city, else Record", () => {
    expect(breadcrumbTail(person, readProfile({ riding: "Northfield" }))).toBe("Northfield");
    expect(breadcrumbTail(person, readProfile({}))).toBe("Ottawa");
    expect(breadcrumbTail({ ...person, city: null }, null)).toBe("Record");
  });
});

describe("tab labels", () => {
  it.each([
    ["cases", { cases: 3, documents: null, appointments: null }, "Cases 3"],
    ["cases", { cases: 0, documents: null, appointments: null }, "Cases"],
    ["documents", { cases: 3, documents: null, appointments: null }, "Documents"],
    ["documents", { cases: 3, documents: 3, appointments: null }, "Documents 3"],
    ["appointments", { cases: 0, documents: 0, appointments: 0 }, "Appointments"],
    ["audit", { cases: 4, documents: 4, appointments: 4 }, "Audit log"],
  ] as const)("%s with %j reads %j", (tab, counts, expected) => {
    expect(recordTabText(tab, counts)).toBe(expected);
  });
});

describe("dates", () => {
  it("writes consent as the Part's words", () => {
    expect(consentText(readProfile({})!)).toBe("—");
    expect(consentText(readProfile({ consentOnFile: false, consentAt: "2025-01-01" })!)).toBe("No");
    expect(consentText(readProfile({ consentOnFile: true })!)).toBe("Yes");
    expect(consentText(readProfile({ consentOnFile: true, consentAt: "garbage" })!)).toBe(
      "Yes · —",
    );
    expect(
      consentText(readProfile({ consentOnFile: true, consentAt: "2025-03-04T12:00:00Z" })!),
    ).toMatch(/^Yes · Mar 4, 2025$/);
  });

  it("writes member-since as month and year, or as sent", () => {
    expect(memberSinceText("2024-03-15T12:00:00Z")).toBe("Mar 2024");
    expect(memberSinceText("since forever")).toBe("since forever");
    expect(memberSinceText(null)).toBe("—");
  });

  it("writes visit and audit times, and a dash for times that do not parse", () => {
    const local = new Date(2025, 2, 4, 9, 5).toISOString();
    expect(appointmentTime(local)).toBe("Tue, Mar 4 · 9:05 AM");
    expect(auditTime(local)).toBe("Mar 4, 2025 · 9:05 AM");
    expect(appointmentTime("soon")).toBe("—");
    expect(auditTime("")).toBe("—");
  });
});

describe("audit fields and values", () => {
  it.each([
    ["postalCode", "postal_code", "Postal code"],
    [" postal-code ", "postal_code", "Postal code"],
    ["contactMethod", "contact_method", "Preferred contact"],
    ["preferred contact", "preferred_contact", "Preferred contact"],
    ["consentOnFile", "consent_on_file", "Consent"],
    ["Constituent", "constituent", "Record"],
    ["mailing_address_2", "mailing_address_2", "mailing address 2"],
    ["mailingAddress", "mailing_address", "mailingAddress"],
  ])("%j has the key %j and the label %j", (field, key, label) => {
    expect(auditFieldKey(field)).toBe(key);
    expect(auditFieldLabel(field)).toBe(label);
  });

  it.each([
    ["contact_method", "phone", ["Phone"]],
    ["preferredContact", "walk_in", ["Walk-in"]],
    ["contact_method", "fax", ["fax"]],
    ["phone", "walk_in", ["walk_in"]],
    ["email", "ana.roy@example.org", ["ana.roy", "@example.org"]],
    ["note", "@handle", ["@handle"]],
    ["email", null, ["—"]],
  ])("%s value %j shows as %j", (field, value, parts) => {
    expect(auditValueParts(field, value)).toEqual(parts);
  });
});

describe("orders", () => {
  it("lists documents newest first with undated ones last", () => {
    const docs = [
      { id: "old", createdAt: "2024-01-01T00:00:00Z" },
      { id: "none", createdAt: null },
      { id: "bad", createdAt: "garbage" },
      { id: "new", createdAt: "2025-01-01T00:00:00Z" },
    ].map((d) => ({ ...d, filename: d.id, caseId: null, caseReference: null }));
    expect(
      documentsInOrder(docs)
        .map((d) => d.id)
        .slice(0, 2),
    ).toEqual(["new", "old"]);
  });

  it("lists audit entries newest first with unparseable times after all others", () => {
    const entry = (id: string, at: string): RecordAuditEntry => ({
      id,
      at,
      field: "phone",
      actor: "Staff",
      action: "updated",
      oldValue: null,
      newValue: null,
    });
    const ordered = auditInOrder([
      entry("bad", "yesterday"),
      entry("older", "2024-01-01T00:00:00Z"),
      entry("newer", "2025-01-01T00:00:00Z"),
    ]);
    expect(ordered.map((e) => e.id)).toEqual(["newer", "older", "bad"]);
  });
});

describe("timeline entries", () => {
  const entryOf = (value: Record<string, unknown>) =>
    timelineEntry(readActivityItem({ id: "i", at: "2025-01-01T10:00:00Z", ...value })!);

  it.each([
    [
      "a case opened by its assignee",
      { kind: "case", actor: "Ana", title: "Passport" },
      { kind: "opened", id: "i", at: "2025-01-01T10:00:00Z", author: "Ana", caseTitle: "Passport" },
    ],
    [
      "a case without assignee",
      { kind: "case" },
      { kind: "opened", id: "i", at: "2025-01-01T10:00:00Z" },
    ],
    [
      "a call",
      { kind: "call", counterparty: "CRA", body: "Called" },
      {
        kind: "call",
        id: "i",
        at: "2025-01-01T10:00:00Z",
        author: "Staff",
        counterpart: "CRA",
        body: "Called",
      },
    ],
    [
      "an email without body",
      { kind: "email", actor: "Ana" },
      { kind: "email", id: "i", at: "2025-01-01T10:00:00Z", author: "Ana", body: "" },
    ],
    [
      "a closed status without actor",
      { kind: "interaction", status: "closed" },
      { kind: "status", id: "i", at: "2025-01-01T10:00:00Z", author: "Staff", to: "closed" },
    ],
    [
      "a note",
      { kind: "interaction", body: "Left a message", title: "Housing" },
      {
        kind: "note",
        id: "i",
        at: "2025-01-01T10:00:00Z",
        author: "Staff",
        body: "Left a message",
        caseTitle: "Housing",
      },
    ],
  ])("%s", (_, value, expected) => {
    expect(entryOf(value)).toEqual(expected);
  });
});
