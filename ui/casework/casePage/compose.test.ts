import { describe, expect, it } from "vitest";
import type { CaseContact } from "./caseDetail";
import {
  canSend,
  CONSTITUENT,
  contactValue,
  FILL_SLOTS,
  initialCompose,
  NEW_CONTACT,
  planSend,
  type ComposeState,
} from "./compose";

const contacts: CaseContact[] = [
  {
    id: "k1",
    name: "Dr. Paul",
    title: null,
    organizationName: "Clinic",
    kind: null,
    role: null,
    email: null,
    phone: null,
    notes: null,
  },
];

const draft = (over: Partial<ComposeState>): ComposeState => ({ ...initialCompose, ...over });

describe("send rules", () => {
  it.each<[string, Partial<ComposeState>, unknown, string | null]>([
    [
      "a reply with a subject: subject, an empty line, the body",
      { mode: "reply", subject: " Passport update ", body: " Booked for Friday. " },
      { type: "email", body: "Passport update\n\nBooked for Friday." },
      null,
    ],
    [
      "a reply with a blank subject: the body alone",
      { mode: "reply", subject: "   ", body: "Booked for Friday." },
      { type: "email", body: "Booked for Friday." },
      null,
    ],
    [
      "a note on Keep sends no status",
      { mode: "note", body: "Checked", thenStatus: "" },
      { body: "Checked", isPrivate: true },
      null,
    ],
    [
      "a note with a status",
      { mode: "note", body: "Checked", thenStatus: "closed" },
      { body: "Checked", isPrivate: true, status: "closed" },
      null,
    ],
    [
      "a call to a linked contact",
      { mode: "log_call", body: "Spoke", recipient: contactValue("k1") },
      { type: "phone_call", body: "Spoke", externalContactId: "k1" },
      "Dr. Paul",
    ],
    [
      "a reply to a new contact, trimmed, blanks left out",
      {
        mode: "reply",
        body: "Hi",
        recipient: NEW_CONTACT,
        newContact: { name: " Jo ", organization: " City ", email: "  ", phone: "" },
      },
      { type: "email", body: "Hi", newContact: { name: "Jo", organizationName: "City" } },
      "Jo",
    ],
    [
      "a note ignores a recipient chosen in another mode",
      { mode: "note", body: "x", recipient: NEW_CONTACT },
      { body: "x", isPrivate: true },
      null,
    ],
  ])("%s", (_, over, body, counterpart) => {
    const plan = planSend(draft(over), contacts);
    expect(plan.kind).toBe("send");
    if (plan.kind !== "send") return;
    expect(plan.request.body).toEqual(body);
    expect(plan.counterpart).toBe(counterpart);
  });

  it.each<[string, Partial<ComposeState>, string]>([
    ["an empty body", { body: "  \n " }, "nothing"],
    ["while saving", { body: "x", saving: true }, "nothing"],
    [
      "a new contact without a name",
      { mode: "log_call", body: "x", recipient: NEW_CONTACT },
      "nothing",
    ],
    [
      "an unfilled slot in a reply's subject",
      { mode: "reply", body: "x", subject: "Re {topic}" },
      "error",
    ],
    ["an unfilled slot in a note", { mode: "note", body: "Dear {name}" }, "error"],
  ])("sends nothing for %s", (_, over, kind) => {
    const plan = planSend(draft(over), contacts);
    expect(plan.kind).toBe(kind);
    if (plan.kind === "error") expect(plan.message).toBe(FILL_SLOTS);
    expect(canSend(draft(over))).toBe(false);
  });

  it("enables sending a call with the constituent once there is text", () => {
    expect(canSend(draft({ mode: "log_call", recipient: CONSTITUENT, body: "x" }))).toBe(true);
    // A slot in a call's text is plain text: calls use no templates.
    expect(canSend(draft({ mode: "log_call", body: "{x}" }))).toBe(true);
  });
});
