import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeHost, fakeBridgeModule } from "../../foundation/testing/fakeHost";
import { CASE_STATUS_KEY } from "../../foundation/stores/sessionStore";
import {
  archiveTemplate,
  createTemplate,
  loadTemplates,
  TemplateRequestError,
  updateTemplate,
} from "./client";

vi.mock("../../foundation/transport/bridge", () => fakeBridgeModule());

const LIST = "GET /api/crm/templates?organizationId=o+1";
const good = { id: "t1", name: "Welcome", body: "Hi {first_name}" };

beforeEach(() => {
  fakeHost.reset();
  sessionStorage.clear();
});

async function reasonOf(promise: Promise<unknown>): Promise<string> {
  try {
    await promise;
  } catch (error) {
    expect(error).toBeInstanceOf(TemplateRequestError);
    return (error as TemplateRequestError).reason;
  }
  throw new Error("expected a failure");
}

describe("loadTemplates", () => {
  it("reads an array or { templates }, dropping what does not normalise", async () => {
    const elements = [
      good,
      {
        id: " t2 ",
        name: " Spaced ",
        body: "  kept as sent  ",
        category: "  ",
        subject: " S ",
        shared: false,
        useCount: 4,
        authorName: " Maya ",
      },
      { id: "t3", name: "Blank body", body: "   " },
      { id: 4, name: "Numeric id", body: "x" },
      { id: "t5", name: "", body: "x" },
      { id: "t6", name: "Archived", body: "x", archivedAt: "2026-01-01" },
      { id: "t7", name: "Odd count", body: "x", useCount: "9", shared: "no" },
      null,
      "text",
    ];
    fakeHost.on(LIST, { status: 200, body: { templates: elements } });
    const list = await loadTemplates("o 1");
    expect(list).toEqual([
      {
        id: "t1",
        name: "Welcome",
        category: null,
        subject: null,
        body: "Hi {first_name}",
        shared: true,
        useCount: 0,
        authorName: "Office",
        archivedAt: null,
      },
      {
        id: "t2",
        name: "Spaced",
        category: null,
        subject: "S",
        body: "  kept as sent  ",
        shared: false,
        useCount: 4,
        authorName: "Maya",
        archivedAt: null,
      },
      {
        id: "t7",
        name: "Odd count",
        category: null,
        subject: null,
        body: "x",
        shared: true,
        useCount: 0,
        authorName: "Office",
        archivedAt: null,
      },
    ]);
    fakeHost.on(LIST, { status: 200, body: [good] });
    expect((await loadTemplates("o 1")).map((t) => t.id)).toEqual(["t1"]);
  });

  it("sends the trimmed query only when there is one", async () => {
    fakeHost.on("GET /api/crm/templates?organizationId=o+1&q=pass+port", { status: 200, body: [] });
    fakeHost.on(LIST, { status: 200, body: [] });
    await loadTemplates("o 1", "  pass port ");
    await loadTemplates("o 1", "   ");
    expect(fakeHost.requests.map((r) => r.path)).toEqual([
      "/api/crm/templates?organizationId=o+1&q=pass+port",
      "/api/crm/templates?organizationId=o+1",
    ]);
  });

  it.each([
    [{ status: 200, body: { items: [] } }, "failed"],
    [{ status: 200, body: "not json" }, "failed"],
    [{ status: 404, body: {} }, "missing"],
    [{ status: 403, body: {} }, "forbidden"],
    [{ status: 500, body: {} }, "failed"],
    ["unreachable" as const, "offline"],
  ])("answer %j gives %j", async (answer, reason) => {
    fakeHost.on(LIST, answer);
    expect(await reasonOf(loadTemplates("o 1"))).toBe(reason);
  });

  it("clears the local case changes on 401 and only then", async () => {
    sessionStorage.setItem(CASE_STATUS_KEY, "{}");
    fakeHost.on(LIST, { status: 403 });
    await reasonOf(loadTemplates("o 1"));
    expect(sessionStorage.getItem(CASE_STATUS_KEY)).toBe("{}");
    fakeHost.on(LIST, { status: 401 });
    expect(await reasonOf(loadTemplates("o 1"))).toBe("unauthorized");
    expect(sessionStorage.getItem(CASE_STATUS_KEY)).toBeNull();
  });
});

describe("writes", () => {
  const draft = { name: " Name ", category: "  ", subject: " Sub ", body: " body ", shared: false };

  it("create sends category and subject trimmed, null when empty", async () => {
    fakeHost.on("POST /api/crm/templates?organizationId=o1", { status: 201, body: good });
    expect((await createTemplate("o1", draft)).id).toBe("t1");
    const request = fakeHost.requests[0]!;
    expect(request.headers["content-type"]).toBe("application/json");
    expect(fakeHost.bodyOf(request)).toEqual({
      name: " Name ",
      category: null,
      subject: "Sub",
      body: " body ",
      shared: false,
    });
  });

  it("update sends an empty text for an emptied category, to the encoded id", async () => {
    fakeHost.on("PATCH /api/crm/templates/a%2Fb?organizationId=o1", { status: 200, body: good });
    await updateTemplate("o1", "a/b", draft);
    expect(fakeHost.bodyOf(fakeHost.requests[0]!)).toEqual({
      name: " Name ",
      category: "",
      subject: "Sub",
      body: " body ",
      shared: false,
    });
  });

  it.each([
    [{ status: 200, body: { id: "t1", name: "No body" } }, "failed"],
    [{ status: 204 }, "failed"],
    [{ status: 422, body: good }, "failed"],
    [{ status: 403, body: {} }, "forbidden"],
    [{ status: 401, body: {} }, "unauthorized"],
  ])("create answered %j gives %j", async (answer, reason) => {
    fakeHost.on("POST /api/crm/templates?organizationId=o1", answer);
    expect(await reasonOf(createTemplate("o1", draft))).toBe(reason);
  });

  it("archive posts no body and reads no answer", async () => {
    fakeHost.on("POST /api/crm/templates/t%201/archive?organizationId=o1", { status: 204 });
    await archiveTemplate("o1", "t 1");
    expect(fakeHost.requests[0]!.body).toBeUndefined();
    fakeHost.on("POST /api/crm/templates/t%201/archive?organizationId=o1", { status: 403 });
    expect(await reasonOf(archiveTemplate("o1", "t 1"))).toBe("forbidden");
    fakeHost.on("POST /api/crm/templates/t%201/archive?organizationId=o1", { status: 409 });
    expect(await reasonOf(archiveTemplate("o1", "t 1"))).toBe("failed");
  });
});
