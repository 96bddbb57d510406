import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeHost, type FakeAnswer } from "../../foundation/testing/fakeHost";
import {
  CASE_LIST_MAX_AGE_MS,
  createCaseListReader,
  matchableCase,
  matchCases,
  PaletteRequestError,
  readConstituentResults,
  runPaletteSearch,
  searchCases,
  searchConstituents,
} from "./search";
import { normalizeCase, type CaseItem } from "../../casework/records";

vi.mock("../../foundation/transport/bridge", async () =>
  (await import("../../foundation/testing/fakeHost")).fakeBridgeModule(),
);

const PEOPLE = "GET /api/crm/constituents?organizationId=o+1&search=ana+lopez";
const CASES = "GET /api/crm/cases?organizationId=o+1&status=all";

async function reasonOf(promise: Promise<unknown>): Promise<string> {
  const error = await promise.then(
    () => null,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(PaletteRequestError);
  expect((error as PaletteRequestError).name).toBe("PaletteRequestError");
  return (error as PaletteRequestError).reason;
}

function caseItem(id: string, fields: Record<string, unknown> = {}): CaseItem {
  return normalizeCase({ id, title: `Case ${id}`, ...fields })!;
}

const matchable = (...items: CaseItem[]) => items.map(matchableCase);

beforeEach(() => {
  fakeHost.reset();
});

describe("constituent results", () => {
  it("keeps elements with an id and a name, trimmed, with their place", () => {
    expect(
      readConstituentResults([
        { id: " p1 ", firstName: " Ana ", lastName: "Lopez", email: " ana@x.org ", city: "Ottawa" },
        { id: "p2", preferredName: "Bea", city: " ", province: "ON" },
        { id: "p3", lastName: "Chen", city: "Hull", province: "QC" },
        { id: "  ", firstName: "No id" },
        { firstName: "No id either" },
        { id: "p4", firstName: "  ", email: "nameless@x.org", city: "Ottawa" },
        { id: 5, firstName: "Numeric id" },
        "text",
        null,
      ]),
    ).toEqual([
      { id: "p1", name: "Ana Lopez", email: "ana@x.org", place: "Ottawa" },
      { id: "p2", name: "Bea", email: null, place: "ON" },
      { id: "p3", name: "Chen", email: null, place: "Hull, QC" },
    ]);
  });

  it.each([[{ data: [] }], ["text"], [null], [42]])("reads %j as no results", (body) => {
    expect(readConstituentResults(body)).toEqual([]);
  });
});

describe("constituent search", () => {
  it("asks with the office and the search text, in that order", async () => {
    fakeHost.on(PEOPLE, { status: 200, body: [{ id: "p1", firstName: "Ana" }] });
    await expect(searchConstituents("o 1", "ana lopez")).resolves.toHaveLength(1);
    expect(fakeHost.requests.map((request) => request.path)).toEqual([PEOPLE.slice(4)]);
  });

  it.each<[string, FakeAnswer | "unreachable", string]>([
    ["no answer", "unreachable", "offline"],
    ["401", { status: 401 }, "unauthorized"],
    ["403", { status: 403 }, "unauthorized"],
    ["404", { status: 404, body: [] }, "failed"],
    ["500", { status: 500, body: [] }, "failed"],
    ["a body that is not JSON", { status: 200, body: "<html>" }, "failed"],
    ["an empty body", { status: 200 }, "failed"],
  ])("fails on %s with %s", async (_, answer, reason) => {
    fakeHost.on(PEOPLE, answer);
    expect(await reasonOf(searchConstituents("o 1", "ana lopez"))).toBe(reason);
  });

  it("reads an object answer as no results", async () => {
    fakeHost.on(PEOPLE, { status: 200, body: { constituents: [{ id: "p1", firstName: "A" }] } });
    await expect(searchConstituents("o 1", "ana lopez")).resolves.toEqual([]);
  });
});

describe("case search", () => {
  it("matches reference, title, summary and constituent name, every word; a missing reference is the derived one", () => {
    const cases = matchable(
      caseItem("a1", { title: "Passport renewal", constituentLastName: "Lopez" }),
      caseItem("a2", { title: "Housing", summary: "Mould in the LOPEZ flat" }),
      caseItem("a3", { title: "Pension", reference: "REF-77" }),
      caseItem("a4", { title: "Visa", constituentFirstName: "Ana" }),
    );
    expect(matchCases(cases, "lopez").map((r) => r.id)).toEqual(["a1", "a2"]);
    expect(matchCases(cases, "ref-77").map((r) => r.id)).toEqual(["a3"]);
    expect(matchCases(cases, "passport lopez").map((r) => r.id)).toEqual(["a1"]);
    expect(matchCases(cases, "ana visa").map((r) => r.id)).toEqual(["a4"]);
    expect(matchCases(matchable(caseItem("x9z8y7w6")), "o-z8y7w6")).toEqual([
      { id: "x9z8y7w6", reference: "O-Z8Y7W6", title: "Case x9z8y7w6" },
    ]);
  });

  it("gives the first 20 matches in list order", async () => {
    const body = Array.from({ length: 45 }, (_, n) => ({
      id: `c${n}`,
      title: n % 2 === 0 ? `Passport ${n}` : `Housing ${n}`,
    }));
    fakeHost.on(CASES, { status: 200, body });
    const found = await searchCases("o 1", "passport");
    expect(found.map((r) => r.id)).toEqual(Array.from({ length: 20 }, (_, n) => `c${n * 2}`));
  });

  it.each<[string, FakeAnswer | "unreachable", string]>([
    ["no answer", "unreachable", "offline"],
    ["401", { status: 401 }, "unauthorized"],
    ["403", { status: 403 }, "unauthorized"],
    ["404", { status: 404, body: [] }, "failed"],
    ["500", { status: 500, body: [] }, "failed"],
    ["an answer that is not a list", { status: 200, body: { cases: [] } }, "failed"],
  ])("fails on %s with %s", async (_, answer, reason) => {
    fakeHost.on(CASES, answer);
    expect(await reasonOf(searchCases("o 1", "x"))).toBe(reason);
  });
});

describe("the palette's case list", () => {
  it("serves searches from one read for a while after its answer, then reads again", async () => {
    let clock = 1000;
    // Each read takes 20 seconds to answer.
    const load = vi.fn(async (office: string) => {
      clock += 20_000;
      return [caseItem(`${office}-c${load.mock.calls.length}`)];
    });
    const read = createCaseListReader(load, CASE_LIST_MAX_AGE_MS, () => clock);
    const ids = async (office: string) => (await read(office)).map((c) => c.result.id);
    // Searches during a read share it.
    const [first, second] = await Promise.all([ids("o1"), ids("o1")]);
    expect(first).toEqual(["o1-c1"]);
    expect(second).toEqual(["o1-c1"]);
    clock += CASE_LIST_MAX_AGE_MS - 1;
    expect(await ids("o1")).toEqual(["o1-c1"]);
    clock += 1;
    expect(await ids("o1")).toEqual(["o1-c2"]);
    // Another office is read for itself, and replaces the kept list.
    expect(await ids("o2")).toEqual(["o2-c3"]);
    expect(await ids("o1")).toEqual(["o1-c4"]);
    expect(load).toHaveBeenCalledTimes(4);
  });

  it("keeps no failed read: the next search reads again", async () => {
    const load = vi
      .fn<(office: string) => Promise<CaseItem[]>>()
      .mockRejectedValueOnce(new Error("down"))
      .mockResolvedValueOnce([caseItem("c1")]);
    const read = createCaseListReader(load);
    await expect(read("o1")).rejects.toThrow("down");
    expect((await read("o1")).map((c) => c.result.id)).toEqual(["c1"]);
    expect(load).toHaveBeenCalledTimes(2);
  });
});

describe("both searches", () => {
  it("reports a lost session before another failure", async () => {
    fakeHost.on(PEOPLE, { status: 500 });
    fakeHost.on(CASES, { status: 401 });
    expect(await reasonOf(runPaletteSearch("o 1", "ana lopez"))).toBe("unauthorized");
  });

  it("fails when either fails", async () => {
    fakeHost.on(PEOPLE, { status: 200, body: [] });
    fakeHost.on(CASES, { status: 200, body: "not json" });
    expect(await reasonOf(runPaletteSearch("o 1", "ana lopez"))).toBe("failed");
  });
});
