import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeHost, type FakeAnswer } from "../../foundation/testing/fakeHost";
import { CASE_STATUS_KEY } from "../../foundation/stores/sessionStore";
import { CaseRequestError } from "../records/errors";
import { constituentBody, createCase, type NewCaseFields } from "./createCase";

vi.mock("../../foundation/transport/bridge", async () =>
  (await import("../../foundation/testing/fakeHost")).fakeBridgeModule(),
);

const PATH = "POST /api/crm/cases?organizationId=office+1";
const fields: NewCaseFields = {
  title: "Passport renewal",
  priority: "normal",
  status: "need_more_info",
  contactMethod: "phone",
  constituentId: "p1",
};

async function failure(promise: Promise<unknown>): Promise<[string, string | undefined]> {
  const error = await promise.then(
    () => null,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(CaseRequestError);
  const { reason, field } = error as CaseRequestError;
  return [reason, field];
}

beforeEach(() => fakeHost.reset());

describe("createCase", () => {
  it("posts the fields in order, leaving out those without a value, and answers the id", async () => {
    fakeHost.on(PATH, { status: 201, body: { id: "  c-9 " } });
    const id = await createCase("office 1", {
      ...fields,
      summary: "Lost it",
      constituentId: undefined,
      constituent: constituentBody({ firstName: " ", lastName: " Nguyen ", country: "Canada" }),
      assignedToUserId: "u2",
    });
    expect(id).toBe("c-9");
    const request = fakeHost.requests[0]!;
    expect(request.headers["Content-Type"] ?? request.headers["content-type"]).toBe(
      "application/json",
    );
    expect(request.body?.kind === "json" && request.body.text).toBe(
      JSON.stringify({
        title: "Passport renewal",
        summary: "Lost it",
        priority: "normal",
        status: "need_more_info",
        contactMethod: "phone",
        constituent: { lastName: "Nguyen", country: "Canada" },
        assignedToUserId: "u2",
      }),
    );
  });

  it.each<[string, FakeAnswer | "unreachable", [string, string | undefined]]>([
    [
      "422 naming the contact method",
      { status: 422, body: { error: "contactMethod must be one of …" } },
      ["failed", "contactMethod"],
    ],
    [
      "400 saying Contact in capitals",
      { status: 400, body: { error: "Bad CONTACT" } },
      ["failed", "contactMethod"],
    ],
    [
      "422 about something else",
      { status: 422, body: { error: "title is required" } },
      ["failed", undefined],
    ],
    ["422 without a body", { status: 422 }, ["failed", undefined]],
    ["404", { status: 404, body: { error: "contact not found" } }, ["missing", undefined]],
    ["500", { status: 500, body: { error: "contact" } }, ["failed", undefined]],
    ["no answer (offline)", "unreachable", ["offline", undefined]],
    ["401", { status: 401 }, ["unauthorized", undefined]],
    ["403", { status: 403 }, ["unauthorized", undefined]],
    ["success without an id", { status: 201, body: { title: "x" } }, ["failed", undefined]],
    ["success with a blank id", { status: 200, body: { id: "   " } }, ["failed", undefined]],
    ["success with a numeric id", { status: 200, body: { id: 7 } }, ["failed", undefined]],
    ["success with a list", { status: 200, body: [{ id: "c1" }] }, ["failed", undefined]],
  ])("%s", async (_name, answer, expected) => {
    fakeHost.on(PATH, answer);
    expect(await failure(createCase("office 1", fields))).toEqual(expected);
  });

  it("a 401 forgets the local case changes", async () => {
    sessionStorage.setItem(CASE_STATUS_KEY, "{}");
    fakeHost.on(PATH, { status: 401 });
    await failure(createCase("office 1", fields));
    expect(sessionStorage.getItem(CASE_STATUS_KEY)).toBeNull();
  });

  it.each([null, "fax", " phone"])(
    "refuses the contact method %j without a request",
    async (method) => {
      expect(await failure(createCase("office 1", { ...fields, contactMethod: method }))).toEqual([
        "failed",
        "contactMethod",
      ]);
      expect(fakeHost.requests).toHaveLength(0);
    },
  );
});
