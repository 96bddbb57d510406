import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeHost } from "../../foundation/testing/fakeHost";
import { CaseRequestError } from "../records/errors";
import { normalizeSimilarCase, readSuggestions } from "../records/similar";
import { draftQuery, findSimilarCases, similarityPercent } from "./findSimilarCases";

vi.mock("../../foundation/transport/bridge", async () =>
  (await import("../../foundation/testing/fakeHost")).fakeBridgeModule(),
);

beforeEach(() => fakeHost.reset());

describe("similar case normalisation", () => {
  it.each<[string, unknown, unknown]>([
    [
      "a full element, trimmed",
      {
        caseId: " s1 ",
        title: " Old case ",
        status: " call ",
        similarity: 0.876,
        resolvedAt: "2024-01-01T00:00:00Z",
        externalContactName: " CRA ",
      },
      {
        caseId: "s1",
        title: "Old case",
        status: "call",
        similarity: 0.876,
        resolvedAt: "2024-01-01T00:00:00Z",
        externalContactName: "CRA",
      },
    ],
    [
      "defaults: closed, 0, nulls",
      { caseId: "s2", title: "T", status: "  ", similarity: "high" },
      {
        caseId: "s2",
        title: "T",
        status: "closed",
        similarity: 0,
        resolvedAt: null,
        externalContactName: null,
      },
    ],
    [
      "an infinite similarity reads 0",
      { caseId: "s3", title: "T", similarity: Infinity },
      { similarity: 0 },
    ],
    ["no caseId", { title: "T" }, null],
    ["a blank title", { caseId: "s4", title: " " }, null],
    ["a numeric caseId", { caseId: 4, title: "T" }, null],
    ["not an object", "s5", null],
    ["an array", [{ caseId: "s6", title: "T" }], null],
  ])("%s", (_name, value, expected) => {
    const result = normalizeSimilarCase(value);
    if (expected === null) expect(result).toBeNull();
    else expect(result).toMatchObject(expected as object);
  });

  it.each<[string, unknown, unknown]>([
    [
      "no list",
      { suggestion: " Call the desk " },
      { similarCases: [], suggestion: "Call the desk" },
    ],
    ["a list that is no array", { similarCases: { a: 1 }, suggestion: "  " }, { similarCases: [] }],
    ["a body that is no object", "nothing", { similarCases: [] }],
  ])("an answer with %s", (_name, body, expected) => {
    expect(readSuggestions(body)).toEqual(expected);
  });

  it.each([
    [0.876, 88],
    [1, 100],
    [0.125, 13],
    [0, 0],
  ])("%f shows as %i%%", (value, percent) => {
    expect(similarityPercent(value)).toBe(percent);
  });
});

describe("findSimilarCases", () => {
  const PATH = "POST /api/crm/cases/suggestions?organizationId=o+1";

  it("sends a draft without blank members and keeps the service's order", async () => {
    fakeHost.on(PATH, {
      status: 200,
      body: {
        similarCases: [
          { caseId: "b", title: "B" },
          { title: "no id" },
          { caseId: "a", title: "A" },
        ],
      },
    });
    const result = await findSimilarCases("o 1", draftQuery("  Hydro bill ", " ", " Utilities "));
    expect(fakeHost.bodyOf(fakeHost.requests[0]!)).toEqual({
      title: "Hydro bill",
      category: "Utilities",
    });
    expect(result.similarCases.map((s) => s.caseId)).toEqual(["b", "a"]);
  });

  it.each([
    [404, "missing"],
    [500, "failed"],
    [401, "unauthorized"],
  ])("a %i raises %s", async (status, reason) => {
    fakeHost.on(PATH, { status });
    const error = await findSimilarCases("o 1", { caseId: "c1" }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(CaseRequestError);
    expect((error as CaseRequestError).reason).toBe(reason);
  });
});
