import { beforeEach, describe, expect, it, vi } from "vitest";
import { LoadFailed } from "../../foundation/data/request";
import {
  ACTIVE_ORG_KEY,
  CASE_AUDIT_KEY,
  CASE_STATUS_KEY,
} from "../../foundation/stores/sessionStore";
import { fakeHost, type FakeAnswer } from "../../foundation/testing/fakeHost";
import { workspaceLoader } from "./loader";

vi.mock("../../foundation/transport/bridge", async () =>
  (await import("../../foundation/testing/fakeHost")).fakeBridgeModule(),
);

type Answer = FakeAnswer | "unreachable";

const me = {
  user: { id: "u1", name: " Ana Lopez ", email: "ana@example.org" },
  organizations: [
    { id: "admin-org", name: "Platform", slug: "admin", role: "platform_admin" },
    { id: "o 1", name: "Riverside", slug: "riverside", role: "admin" },
    { id: "o2", name: "Hillcrest", slug: "hillcrest", role: "caseworker" },
  ],
};
const summary = {
  openCaseCount: 5,
  waitingCaseCount: 2,
  urgentCaseCount: 1,
  resolvedThisMonthCount: 9,
};

/** Serves /api/me and the bootstrap of any office; returns the paths asked for past the session. */
function serve(routes: { me?: Answer; bootstrap?: Answer }) {
  fakeHost.on("GET /api/me", routes.me ?? { status: 404 });
  for (const office of ["o%201", "o2", "o3"])
    fakeHost.on(
      `GET /api/crm/bootstrap?organizationId=${office}`,
      routes.bootstrap ?? { status: 404 },
    );
  return () =>
    fakeHost.requests
      .map((request) => request.path)
      .filter((path) => !path.startsWith("/api/auth"));
}

async function failure(): Promise<unknown> {
  return workspaceLoader().then(
    () => {
      throw new Error("the loader should have failed");
    },
    (error: unknown) => error,
  );
}

beforeEach(() => {
  fakeHost.reset();
  fakeHost.on("GET /api/auth/get-session", {
    status: 200,
    body: { user: { id: "u1" }, session: {} },
  });
});

describe("workspace loader", () => {
  it("chooses the first office, stores it and loads its snapshot", async () => {
    const paths = serve({
      me: { status: 200, body: me },
      bootstrap: { status: 200, body: { summary } },
    });
    const data = await workspaceLoader();
    expect(data).toEqual({
      user: { id: "u1", name: "Ana Lopez", email: "ana@example.org" },
      organizations: [
        { id: "admin-org", name: "Platform", slug: "admin", role: "platform_admin" },
        { id: "o 1", name: "Riverside", slug: "riverside", role: "admin" },
        { id: "o2", name: "Hillcrest", slug: "hillcrest", role: "caseworker" },
      ],
      activeOrgId: "o 1",
      noOffice: false,
      summary,
      summaryFailed: false,
    });
    expect(paths()).toEqual(["/api/me", "/api/crm/bootstrap?organizationId=o%201"]);
    expect(sessionStorage.getItem(ACTIVE_ORG_KEY)).toBe("o 1");
  });

  it.each([
    ["a valid stored office is kept", "o2", "o2"],
    ["an unknown stored office is replaced", "elsewhere", "o 1"],
    ["the administration organization is no office", "admin-org", "o 1"],
  ])("%s", async (_name, stored, chosen) => {
    sessionStorage.setItem(ACTIVE_ORG_KEY, stored);
    serve({ me: { status: 200, body: me }, bootstrap: { status: 200, body: { summary } } });
    expect((await workspaceLoader()).activeOrgId).toBe(chosen);
    expect(sessionStorage.getItem(ACTIVE_ORG_KEY)).toBe(chosen);
  });

  it("reports an account without an office and forgets the stored one", async () => {
    sessionStorage.setItem(ACTIVE_ORG_KEY, "admin-org");
    const paths = serve({
      me: { status: 200, body: { ...me, organizations: [me.organizations[0]] } },
    });
    const data = await workspaceLoader();
    expect(data).toMatchObject({
      activeOrgId: null,
      noOffice: true,
      summary: null,
      summaryFailed: false,
    });
    expect(data.organizations).toHaveLength(1);
    expect(sessionStorage.getItem(ACTIVE_ORG_KEY)).toBeNull();
    expect(paths()).toEqual(["/api/me"]);
  });

  it("drops organizations without an id and reads missing counts as none", async () => {
    serve({
      me: {
        status: 200,
        body: {
          user: me.user,
          organizations: [{ name: "No id" }, "junk", { id: "o3", name: "Bayview" }],
        },
      },
      bootstrap: {
        status: 200,
        body: { summary: { openCaseCount: 4, waitingCaseCount: "2", urgentCaseCount: -1 } },
      },
    });
    const data = await workspaceLoader();
    expect(data.organizations).toEqual([{ id: "o3", name: "Bayview", slug: null, role: null }]);
    expect(data.summary).toEqual({
      openCaseCount: 4,
      waitingCaseCount: null,
      urgentCaseCount: null,
      resolvedThisMonthCount: null,
    });
  });

  it.each<[string, Answer]>([
    ["a 500", { status: 500, body: { summary } }],
    ["a 404", { status: 404 }],
    ["no response", "unreachable"],
    ["a body that is not JSON", { status: 200, body: "<html>" }],
    ["an empty body", { status: 200 }],
  ])("shows the frame with a failed snapshot after %s", async (_name, bootstrap) => {
    serve({ me: { status: 200, body: me }, bootstrap });
    expect(await workspaceLoader()).toMatchObject({
      activeOrgId: "o 1",
      summary: null,
      summaryFailed: true,
    });
  });

  it.each<[string, unknown]>([
    ["an answer without a summary", { office: "o1" }],
    ["a summary that is no object", { summary: "none" }],
    ["a JSON null", null],
  ])("reads %s answered 2xx as no snapshot, not as a failure", async (_name, body) => {
    serve({
      me: { status: 200, body: me },
      bootstrap: { status: 200, body: JSON.stringify(body) },
    });
    expect(await workspaceLoader()).toMatchObject({ summary: null, summaryFailed: false });
  });

  it.each<[string, { me?: Answer; bootstrap?: Answer }]>([
    ["/api/me answers 401", { me: { status: 401 } }],
    ["/api/me answers 403", { me: { status: 403 } }],
    ["the bootstrap answers 401", { me: { status: 200, body: me }, bootstrap: { status: 401 } }],
    ["the bootstrap answers 403", { me: { status: 200, body: me }, bootstrap: { status: 403 } }],
  ])("sends the user to sign in when %s", async (_name, routes) => {
    sessionStorage.setItem(CASE_STATUS_KEY, "{}");
    sessionStorage.setItem(CASE_AUDIT_KEY, "{}");
    serve(routes);
    const error = await failure();
    expect(error).toBeInstanceOf(Response);
    expect((error as Response).headers.get("Location")).toBe("/login");
    expect(sessionStorage.getItem(CASE_STATUS_KEY)).toBeNull();
    expect(sessionStorage.getItem(CASE_AUDIT_KEY)).toBeNull();
  });

  it.each<[string, FakeAnswer]>([
    ["no session", { status: 200, body: null }],
    ["a session without a user", { status: 200, body: { session: {} } }],
    ["a refused session check", { status: 500, body: {} }],
  ])("sends the user to sign in with %s, asking nothing else", async (_name, session) => {
    fakeHost.on("GET /api/auth/get-session", session);
    const paths = serve({ me: { status: 200, body: me } });
    const error = await failure();
    expect((error as Response).headers.get("Location")).toBe("/login");
    expect(paths()).toEqual([]);
  });

  it.each<[string, () => void, number | null]>([
    [
      "the session check cannot be sent",
      () => fakeHost.on("GET /api/auth/get-session", "unreachable"),
      null,
    ],
    ["/api/me cannot be reached", () => serve({ me: "unreachable" }), null],
    ["/api/me answers 500", () => serve({ me: { status: 500 } }), 500],
    ["/api/me answers 404", () => serve({ me: { status: 404 } }), 404],
    [
      "/api/me has no organizations",
      () => serve({ me: { status: 200, body: { user: me.user } } }),
      200,
    ],
    ["/api/me is not JSON", () => serve({ me: { status: 200, body: "nope" } }), 200],
  ])("fails the route when %s", async (_name, arrange, status) => {
    arrange();
    const error = await failure();
    expect(error).toBeInstanceOf(LoadFailed);
    expect((error as LoadFailed).status).toBe(status);
  });
});
