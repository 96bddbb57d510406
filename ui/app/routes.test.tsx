import { render, screen } from "@testing-library/react";
import { createMemoryRouter } from "react-router";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { fakeHost } from "../foundation/testing/fakeHost";
import { PAGE_MISSING_TITLE } from "./RootError";
import { routerOptions, routes } from "./routes";

vi.mock("../foundation/transport/bridge", async () =>
  (await import("../foundation/testing/fakeHost")).fakeBridgeModule(),
);

const SIGNED_IN = {
  status: 200,
  body: { session: { id: "s1" }, user: { id: "u1", email: "a@b.ca" } },
};

// The workspace's modules are many; transforming them for the test run is not what is tested.
beforeAll(() => import("./workspace/routes"), 60_000);

beforeEach(() => {
  fakeHost.reset();
  sessionStorage.clear();
  fakeHost.on("GET /api/auth/get-session", SIGNED_IN);
  fakeHost.on("GET /api/me", {
    status: 200,
    body: {
      user: { id: "u1", name: "Ana Lopez", email: "a@b.ca" },
      organizations: [{ id: "o1", name: "Riverside", slug: "riverside", role: "admin" }],
    },
  });
  fakeHost.on("GET /api/crm/bootstrap?organizationId=o1", { status: 200, body: { summary: {} } });
  fakeHost.on("GET /api/crm/inbox/views?organizationId=o1", { status: 200, body: { views: [] } });
  fakeHost.on("GET /api/crm/cases?organizationId=o1&status=all", { status: 200, body: [] });
});

function appAt(path: string) {
  const router = createMemoryRouter(routes, { ...routerOptions, initialEntries: [path] });
  render(<App router={router} />);
  return router;
}

const frame = (timeout = 5000) => screen.findByRole("navigation", { name: "Office" }, { timeout });

// The workspace is not part of the start's route tree: these paths work only if the router
// fetches it when they come up.
describe("the workspace, loaded when a path needs it", () => {
  it.each([
    ["opened at start", "/dashboard"],
    ["reached from the start route of a signed-in session", "/"],
    ["reached from the sign-in route of a signed-in session", "/login"],
  ])(
    "shows its frame when %s",
    async (_, path) => {
      const router = appAt(path);
      expect(await frame()).toBeInTheDocument();
      expect(router.state.location.pathname).toMatch(/^\/dashboard/);
    },
    15_000,
  );

  it("says a missing page under /dashboard inside the frame, with the sidebar kept", async () => {
    appAt("/dashboard/no-such-screen");
    expect(await frame()).toBeInTheDocument();
    expect(await screen.findByText(PAGE_MISSING_TITLE)).toBeInTheDocument();
  }, 15_000);

  it("leaves a path outside the workspace unknown: the root says it isn't available", async () => {
    appAt("/dashboardish");
    expect(await screen.findByText(PAGE_MISSING_TITLE)).toBeInTheDocument();
    expect(screen.queryByRole("navigation", { name: "Office" })).toBeNull();
  });
});
