import { describe, expect, it } from "vitest";
import {
  applyTemplate,
  codePointLength,
  fillTemplate,
  findBraceTrigger,
  findSlashTrigger,
  hasUnfilledSlots,
  insertField,
  searchTemplates,
} from "./text";
import { copyName, validateDraft, blankDraft, type TemplateDraft } from "./draft";

// "|" marks the caret in these tables.
function split(marked: string): [string, number] {
  const at = marked.indexOf("|");
  return [marked.slice(0, at) + marked.slice(at + 1), at];
}

describe("findSlashTrigger", () => {
  it.each([
    ["/|", { position: 0, query: "" }],
    ["/thanks|", { position: 0, query: "thanks" }],
    ["Hello /|", { position: 6, query: "" }],
    ["Hello /pass|", { position: 6, query: "pass" }],
    ["Hello\n/|", { position: 6, query: "" }],
    ["Hello\n/pass|", { position: 6, query: "pass" }],
    ["a\t/x|", { position: 2, query: "x" }],
    ["/a/b|", { position: 0, query: "a/b" }],
    ["and/or|", null],
    ["word/|", null],
    ["Hello /pass |", null],
    ["Hello /pa|ss", { position: 6, query: "pa" }],
    ["|/", null],
    ["", null],
  ])("in %j", (marked, expected) => {
    const [text, caret] = split(marked.includes("|") ? marked : `${marked}|`);
    expect(findSlashTrigger(text, caret)).toEqual(expected);
  });

  it("counts a negative caret as 0", () => {
    expect(findSlashTrigger("/x", -4)).toBeNull();
  });
});

describe("findBraceTrigger", () => {
  it.each([
    ["{|", { position: 0, query: "" }],
    ["{fir|", { position: 0, query: "fir" }],
    ["Dear {|", { position: 5, query: "" }],
    ["Dear {first_na|", { position: 5, query: "first_na" }],
    ["Line\n{ca|", { position: 5, query: "ca" }],
    ["word{ag|", { position: 4, query: "ag" }],
    ["{a1_b|", { position: 0, query: "a1_b" }],
    ["{a b|", null],
    ["{done}|", null],
    ["no brace|", null],
    ["{fi|rst", { position: 0, query: "fi" }],
  ])("in %j", (marked, expected) => {
    const [text, caret] = split(marked);
    expect(findBraceTrigger(text, caret)).toEqual(expected);
  });
});

describe("insertField", () => {
  it.each([
    ["|", "first_name", "{first_name}|"],
    ["Dear |,", "first_name", "Dear {first_name}|,"],
    ["Dear {fi|", "first_name", "Dear {first_name}|"],
    ["Dear {|", "case_id", "Dear {case_id}|"],
    ["Line\n{ag|ency", "agency", "Line\n{agency}|ency"],
    ["word|", "agency", "word{agency}|"],
  ])("%j with %j gives %j", (marked, token, after) => {
    const [text, caret] = split(marked);
    const [expectedText, expectedCaret] = split(after);
    expect(insertField(text, caret, token)).toEqual({ text: expectedText, caret: expectedCaret });
  });
});

describe("fillTemplate", () => {
  const text = "Hi {first_name} ({constituent_name}), case {case_id}/{case}, {staffer_name}";
  it.each([
    [
      { constituentName: "  Ana María Lopez ", caseNumber: " O-12 ", stafferName: "Sam" },
      "Hi Ana (Ana María Lopez), case O-12/O-12, Sam",
    ],
    [
      { constituentName: "Unnamed constituent", caseNumber: "", stafferName: "  " },
      "Hi {first_name} ({constituent_name}), case {case_id}/{case}, {staffer_name}",
    ],
    [{}, text],
    [{ constituentName: "Cher" }, "Hi Cher (Cher), case {case_id}/{case}, {staffer_name}"],
  ])("with %j", (context, expected) => {
    expect(fillTemplate(text, context)).toBe(expected);
  });

  it.each([
    ["{agency} {appointment_slots}", "{agency} {appointment_slots}"],
    ["{First_name} {FIRST_NAME}", "{First_name} {FIRST_NAME}"],
    ["{staffer} {case_number} {constituent}", "Sam O-9 Ana Lopez"],
    ["{} {1st} {first_name", "{} {1st} {first_name"],
  ])("%j gives %j", (input, expected) => {
    expect(
      fillTemplate(input, { constituentName: "Ana Lopez", caseNumber: "O-9", stafferName: "Sam" }),
    ).toBe(expected);
  });
});

describe("hasUnfilledSlots", () => {
  it.each([
    [["Dear {first_name}"], true],
    [["{a1}"], true],
    [["{a_b_2}"], true],
    [["{1a}", "{}", "{ a }"], false],
    [[null, undefined, "plain"], false],
    [[null, "x {case_id}"], true],
    [[], false],
  ])("%j is %j", (texts, expected) => {
    expect(hasUnfilledSlots(...texts)).toBe(expected);
  });
});

describe("applyTemplate", () => {
  const template = { body: "Hello {first_name},\nThanks.", subject: "Re: {case_id}" };
  const context = { constituentName: "Ana Lopez", caseNumber: "O-7" };

  it.each([
    ["|", "Hello Ana,\nThanks.|"],
    ["   |", "Hello Ana,\nThanks.|"],
    ["Note /hel|", "Note Hello Ana,\nThanks.|"],
    ["/|", "Hello Ana,\nThanks.|"],
    ["Word|", "Word\n\nHello Ana,\nThanks.|"],
    ["Word|\n", "Word\nHello Ana,\nThanks.|\n"],
    ["Line\n|", "Line\nHello Ana,\nThanks.|"],
    ["|tail", "Hello Ana,\nThanks.|tail"],
    ["One| two", "One\n\nHello Ana,\nThanks.| two"],
  ])("into %j gives %j", (marked, after) => {
    const [draft, caret] = split(marked);
    const [body, expectedCaret] = split(after);
    expect(applyTemplate(draft, caret, template, context)).toEqual({
      body,
      subject: "Re: O-7",
      caret: expectedCaret,
    });
  });

  it("gives no subject for a template without one", () => {
    expect(applyTemplate("", 0, { body: "x", subject: null }, {}).subject).toBeNull();
  });
});

describe("searchTemplates", () => {
  const templates = [
    {
      name: "Passport renewal",
      category: "Immigration",
      subject: null,
      body: "Your PASSPORT is ready",
      authorName: "Maya",
    },
    {
      name: "Thanks",
      category: null,
      subject: "Thank you",
      body: "We got it.",
      authorName: "Office",
    },
  ];

  it.each([
    ["", ["Passport renewal", "Thanks"]],
    ["   ", ["Passport renewal", "Thanks"]],
    ["READY renew", ["Passport renewal"]],
    ["office", ["Thanks"]],
    ["immigration maya", ["Passport renewal"]],
    ["thank got", ["Thanks"]],
    ["missing", []],
  ])("%j finds %j", (query, names) => {
    expect(searchTemplates(templates, query).map((t) => t.name)).toEqual(names);
  });
});

describe("limits counted in code points", () => {
  const draft = (change: Partial<TemplateDraft>): TemplateDraft => ({
    ...blankDraft("Maya"),
    name: "Name",
    body: "Body",
    ...change,
  });
  const emoji = "😀";

  it.each([
    [{ name: "" }, "Add a name."],
    [{ name: "   " }, "Add a name."],
    [{ name: "a".repeat(160) }, null],
    [{ name: "a".repeat(161) }, "That name is too long."],
    [{ name: emoji.repeat(160) }, null],
    [{ name: emoji.repeat(161) }, "That name is too long."],
    [{ name: ` ${"a".repeat(160)} ` }, null],
    [{ name: "e\u0301".repeat(80) }, null],
    [{ name: "e\u0301".repeat(81) }, "That name is too long."],
    [{ name: "שלום ".repeat(32).trim() }, null],
    [{ category: "c".repeat(81), subject: "s".repeat(201) }, "That category is too long."],
    [{ subject: "s".repeat(201), body: "" }, "That subject is too long."],
    [{ body: " \n\t " }, "Write the template."],
    [{ body: emoji.repeat(8000) }, null],
    [{ body: emoji.repeat(8001) }, "That template is too long."],
    [{ name: "a".repeat(161), body: "" }, "That name is too long."],
  ])("%j gives %j", (change, message) => {
    expect(validateDraft(draft(change))).toBe(message);
  });

  it("counts an emoji as one code point", () => {
    expect(codePointLength(emoji.repeat(3))).toBe(3);
  });

  it.each([
    ["", "Template copy"],
    ["  Welcome  ", "Welcome copy"],
    ["a".repeat(158), `${"a".repeat(158)} c`],
    [emoji.repeat(158), `${emoji.repeat(158)} c`],
  ])("the copy of %j is %j", (name, expected) => {
    expect(copyName(name)).toBe(expected);
  });
});
