import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeHost } from "../testing/fakeHost";
import { LoadFailed, isNotFound, redirectLocation, redirectToLogin, requestJson } from "./request";

vi.mock("../transport/bridge", async () =>
  (await import("../testing/fakeHost")).fakeBridgeModule(),
);

/** The service's answer to GET /api/me and /api/x; the body is sent as it is written. */
function respond(status: number, body: string | null) {
  for (const path of ["/api/me", "/api/x"])
    fakeHost.on(`GET ${path}`, { status, body: body ?? undefined });
}

async function failure(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error("expected a failure");
}

beforeEach(() => {
  fakeHost.reset();
  sessionStorage.setItem("ombrel-case-status", "{}");
  sessionStorage.setItem("ombrel-case-audit", "{}");
});

describe("requestJson", () => {
  it("passes path and options on and returns the parsed body", async () => {
    respond(200, '{"items":[1,2]}');
    await expect(
      requestJson("/api/me", { headers: { accept: "application/json" } }),
    ).resolves.toEqual({ items: [1, 2] });
    expect(fakeHost.requests).toEqual([
      { method: "GET", path: "/api/me", headers: { accept: "application/json" } },
    ]);
  });

  it.each([401, 403])(
    "throws the sign-in redirect on %i and clears the case changes",
    async (status) => {
      respond(status, "{}");
      const error = await failure(requestJson("/api/me"));
      expect(redirectLocation(error)).toBe("/login");
      expect(sessionStorage.getItem("ombrel-case-status")).toBeNull();
      expect(sessionStorage.getItem("ombrel-case-audit")).toBeNull();
    },
  );

  it.each<[string, () => void, number | null]>([
    ["a transport failure", () => fakeHost.on("GET /api/me", "unreachable"), null],
    ["a 404", () => respond(404, "{}"), 404],
    ["a 500", () => respond(500, '{"error":"x"}'), 500],
    ["a 302 that was not followed", () => respond(302, ""), 302],
    ["a 204", () => respond(204, null), 204],
    ["an empty 200", () => respond(200, ""), 200],
    ["a 200 that is not JSON", () => respond(200, "<html>"), 200],
  ])("raises LoadFailed on %s", async (_label, arrange, status) => {
    arrange();
    const error = await failure(requestJson("/api/x"));
    expect(error).toBeInstanceOf(LoadFailed);
    expect(error).toMatchObject({ name: "LoadFailed", message: "Request failed.", status });
    expect(sessionStorage.getItem("ombrel-case-status")).toBe("{}");
  });
});

describe("redirects and not-found", () => {
  it("redirectToLogin clears the case changes and answers 302 to /login", () => {
    const answer = redirectToLogin();
    expect(answer.status).toBe(302);
    expect(redirectLocation(answer)).toBe("/login");
    expect(sessionStorage.getItem("ombrel-case-audit")).toBeNull();
  });

  it.each<[string, unknown, string | null]>([
    ["a 301 answer", new Response(null, { status: 301, headers: { Location: "/x" } }), "/x"],
    ["a 404 answer", new Response(null, { status: 404 }), null],
    ["a LoadFailed", new LoadFailed(302), null],
    ["a plain error", new Error("x"), null],
  ])("redirectLocation of %s", (_label, error, expected) => {
    expect(redirectLocation(error)).toBe(expected);
  });

  it.each<[string, unknown, boolean]>([
    ["LoadFailed 404", new LoadFailed(404), true],
    ["LoadFailed 500", new LoadFailed(500), false],
    ["LoadFailed without status", new LoadFailed(null), false],
    ["thrown 404 answer", new Response(null, { status: 404 }), true],
    [
      "route error answer 404",
      { status: 404, statusText: "Not Found", internal: false, data: null },
      true,
    ],
    ["error with status 404", Object.assign(new Error("x"), { status: 404 }), false],
  ])("isNotFound of %s is %s", (_label, error, expected) => {
    expect(isNotFound(error)).toBe(expected);
  });
});
