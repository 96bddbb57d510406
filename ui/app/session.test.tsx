import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, type RouteObject } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { LoadFailed, redirectLocation } from "../foundation/data/request";
import { rootRoute, routerOptions } from "./routes";
import { fakeHost } from "../foundation/testing/fakeHost";
import { authClient, getSession, setActiveOrganization, signOut } from "../foundation/session/auth";
import { askSessionEarly } from "../foundation/session/earlySession";
import {
  ACCESS_REFUSED_NOTICE,
  noteWorkspaceRefused,
  resetForwardCycle,
  signInLoader,
  startLoader,
} from "../foundation/session/loaders";

vi.mock("../foundation/transport/bridge", async () =>
  (await import("../foundation/testing/fakeHost")).fakeBridgeModule(),
);

const SIGNED_IN = {
  status: 200,
  body: { session: { id: "s1" }, user: { id: "u1", email: "a@b.ca" } },
};
const SIGNED_OUT = { status: 200, body: null };

/** The app's routes with a stand-in workspace, so landing on "/dashboard" is visible. */
function appAt(path: string, extra: RouteObject[] = []) {
  const tree: RouteObject[] = [
    {
      ...rootRoute,
      children: [
        ...(rootRoute.children ?? []).filter((route) => route.path !== "/dashboard"),
        { path: "/dashboard", element: <p>workspace</p> },
        ...extra,
      ],
    },
  ];
  const router = createMemoryRouter(tree, { initialEntries: [path] });
  render(<App router={router} />);
  return () => router;
}

function offline(value: boolean) {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(!value);
  act(() => {
    window.dispatchEvent(new Event(value ? "offline" : "online"));
  });
}

async function fillAndSubmit(email = "staff@office.ca", password = "secret") {
  const user = userEvent.setup();
  await user.type(await screen.findByLabelText("Email"), email);
  await user.type(screen.getByLabelText("Password"), password);
  await user.click(screen.getByRole("button", { name: "Sign in" }));
  return user;
}

const signInRequests = () => fakeHost.requests.filter((r) => r.path === "/api/auth/sign-in/email");

beforeEach(() => {
  fakeHost.reset();
  resetForwardCycle();
  sessionStorage.setItem("ombrel-case-status", "{}");
  sessionStorage.setItem("ombrel-case-audit", "{}");
});
afterEach(() => vi.restoreAllMocks());

describe("authentication client", () => {
  it.each<[string, () => Promise<unknown>, string, unknown]>([
    ["get session", () => authClient.getSession(), "GET /api/auth/get-session", undefined],
    [
      "sign in",
      () => authClient.signIn.email({ email: "a@b.ca", password: "pw" }),
      "POST /api/auth/sign-in/email",
      { email: "a@b.ca", password: "pw" },
    ],
    ["sign out", () => authClient.signOut(), "POST /api/auth/sign-out", {}],
    [
      "set active office",
      () => setActiveOrganization("org-2"),
      "POST /api/auth/organization/set-active",
      { organizationId: "org-2" },
    ],
  ])("%s goes through the bridge as a service path", async (_label, call, key, body) => {
    fakeHost.on(key, { status: 200, body: {} });
    await call();
    const [request] = fakeHost.requests;
    expect(`${request!.method} ${request!.path}`).toBe(key);
    expect(fakeHost.bodyOf(request!)).toEqual(body);
    expect(Object.keys(request!.headers).sort()).toEqual(
      body === undefined ? ["accept"] : ["accept", "content-type"],
    );
  });

  it("answers data for 2xx, error for anything else, and rejects when the transport fails", async () => {
    fakeHost.on("GET /api/auth/get-session", SIGNED_IN);
    await expect(getSession()).resolves.toEqual({ data: SIGNED_IN.body, error: null });
    fakeHost.on("GET /api/auth/get-session", { status: 500, body: { message: "down", code: "X" } });
    await expect(getSession()).resolves.toMatchObject({
      data: null,
      error: { status: 500, message: "down", code: "X" },
    });
    fakeHost.on("GET /api/auth/get-session", { status: 200, body: "" });
    await expect(getSession()).resolves.toEqual({ data: null, error: null });
    fakeHost.on("GET /api/auth/get-session", "unreachable");
    await expect(getSession()).rejects.toThrow("Request failed.");
  });
});

describe("start and sign-in loaders", () => {
  it.each([
    ["a signed-in session on /", startLoader, SIGNED_IN, "/dashboard"],
    ["no session on /", startLoader, SIGNED_OUT, "/login"],
    ["a refused session check on /", startLoader, { status: 401, body: {} }, "/login"],
    ["a signed-in session on /login", signInLoader, SIGNED_IN, "/dashboard"],
  ] as const)("%s redirects to %s", async (_label, loader, answer, target) => {
    fakeHost.on("GET /api/auth/get-session", answer);
    expect(redirectLocation(await loader())).toBe(target);
  });

  it("without a session, '/' clears the case changes on the way to /login and /login clears them too", async () => {
    fakeHost.on("GET /api/auth/get-session", SIGNED_OUT);
    await startLoader();
    expect(sessionStorage.getItem("ombrel-case-status")).toBeNull();
    sessionStorage.setItem("ombrel-case-audit", "{}");
    await expect(signInLoader()).resolves.toEqual({ notice: null });
    expect(sessionStorage.getItem("ombrel-case-audit")).toBeNull();
  });

  it("opening the program without a session asks once: /login takes the answer '/' just had, while it is fresh", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    const lookUps = () =>
      fakeHost.requests.filter((r) => r.path === "/api/auth/get-session").length;
    fakeHost.on("GET /api/auth/get-session", SIGNED_OUT);
    expect(redirectLocation(await startLoader())).toBe("/login");
    fakeHost.on("GET /api/auth/get-session", SIGNED_IN);
    await expect(signInLoader()).resolves.toEqual({ notice: null });
    expect(lookUps()).toBe(1);
    // Taken once: the next visit asks.
    expect(redirectLocation(await signInLoader())).toBe("/dashboard");
    expect(lookUps()).toBe(2);
    // Too old, or found signed in on '/': asked again.
    fakeHost.on("GET /api/auth/get-session", SIGNED_OUT);
    await startLoader();
    vi.advanceTimersByTime(2_000);
    fakeHost.on("GET /api/auth/get-session", SIGNED_IN);
    expect(redirectLocation(await signInLoader())).toBe("/dashboard");
    expect(lookUps()).toBe(4);
    await startLoader();
    expect(redirectLocation(await signInLoader())).toBe("/dashboard");
    expect(lookUps()).toBe(6);
    vi.useRealTimers();
  });

  it("'/' takes the look-up asked as the UI started, once and only while it is fresh", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    const lookUps = () =>
      fakeHost.requests.filter((r) => r.path === "/api/auth/get-session").length;
    fakeHost.on("GET /api/auth/get-session", SIGNED_IN);
    askSessionEarly();
    expect(lookUps()).toBe(1);
    fakeHost.on("GET /api/auth/get-session", SIGNED_OUT);
    expect(redirectLocation(await startLoader())).toBe("/dashboard");
    expect(lookUps()).toBe(1);
    expect(redirectLocation(await startLoader())).toBe("/login");
    expect(lookUps()).toBe(2);
    fakeHost.on("GET /api/auth/get-session", SIGNED_IN);
    askSessionEarly();
    vi.advanceTimersByTime(2_000);
    fakeHost.on("GET /api/auth/get-session", SIGNED_OUT);
    expect(redirectLocation(await startLoader())).toBe("/login");
    expect(lookUps()).toBe(4);
    // An early look-up that fails is the start loader's failure, as its own would be.
    fakeHost.on("GET /api/auth/get-session", "unreachable");
    askSessionEarly();
    fakeHost.on("GET /api/auth/get-session", SIGNED_IN);
    await expect(startLoader()).rejects.toBeInstanceOf(LoadFailed);
    vi.useRealTimers();
  });

  it.each([
    ["start", startLoader],
    ["sign-in", signInLoader],
  ] as const)(
    "the %s loader raises LoadFailed without status when the service is out of reach",
    async (_label, loader) => {
      fakeHost.on("GET /api/auth/get-session", "unreachable");
      const error = await loader().catch((e: unknown) => e);
      expect(error).toBeInstanceOf(LoadFailed);
      expect((error as LoadFailed).status).toBeNull();
    },
  );

  it("breaks the cycle when the workspace was refused twice within 20 seconds, and never for visits alone", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    fakeHost.on("GET /api/auth/get-session", SIGNED_IN);
    fakeHost.on("POST /api/auth/sign-out", { status: 200, body: {} });
    for (let visit = 0; visit < 5; visit++)
      expect(redirectLocation(await signInLoader())).toBe("/dashboard");
    noteWorkspaceRefused();
    expect(redirectLocation(await signInLoader())).toBe("/dashboard");
    vi.advanceTimersByTime(25_000);
    noteWorkspaceRefused();
    expect(redirectLocation(await signInLoader())).toBe("/dashboard");
    expect(fakeHost.requests.map((r) => r.path)).not.toContain("/api/auth/sign-out");
    vi.advanceTimersByTime(1_000);
    noteWorkspaceRefused();
    await expect(signInLoader()).resolves.toEqual({ notice: ACCESS_REFUSED_NOTICE });
    expect(fakeHost.requests.map((r) => r.path)).toContain("/api/auth/sign-out");
    expect(fakeHost.commands.map((c) => c.cmd)).toContain("clear_api_cache");
    // Counting starts afresh: the next visit with a session forwards again.
    expect(redirectLocation(await signInLoader())).toBe("/dashboard");
    vi.useRealTimers();
  });
});

describe("sign-in screen", () => {
  beforeEach(() => fakeHost.on("GET /api/auth/get-session", SIGNED_OUT));

  it("shows the form with its parts and a focused e-mail field", async () => {
    appAt("/login");
    const email = await screen.findByLabelText("Email");
    expect(screen.getByRole("heading", { name: "Welcome back to Ombrel" })).toBeInTheDocument();
    expect(email).toHaveFocus();
    expect(email).toHaveAttribute("autocomplete", "email");
    expect(screen.getByLabelText("Password")).toHaveAttribute("autocomplete", "current-password");
    expect(screen.getByRole("link", { name: "Forgot password?" })).toHaveAttribute(
      "href",
      "/forgot-password",
    );
    expect(document.title).toBe("Sign in — Ombrel CRM");
  });

  it("shows and hides the password", async () => {
    appAt("/login");
    const password = await screen.findByLabelText("Password");
    const toggle = screen.getByRole("button", { name: "Show password" });
    expect(password).toHaveAttribute("type", "password");
    await userEvent.click(toggle);
    expect(password).toHaveAttribute("type", "text");
    expect(screen.getByRole("button", { name: "Hide password" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
    await userEvent.click(screen.getByRole("button", { name: "Hide password" }));
    expect(password).toHaveAttribute("type", "password");
  });

  it("signs in and goes to the workspace, sending the typed e-mail and password", async () => {
    const getRouter = appAt("/login");
    fakeHost.on("POST /api/auth/sign-in/email", { status: 200, body: { token: "t" } });
    await fillAndSubmit("staff@office.ca", "pa ss");
    expect(await screen.findByText("workspace")).toBeInTheDocument();
    expect(fakeHost.bodyOf(signInRequests()[0]!)).toEqual({
      email: "staff@office.ca",
      password: "pa ss",
    });
    expect(getRouter().state.location.pathname).toBe("/dashboard");
  });

  it.each([401, 429, 500])(
    "a %i shows the mismatch message; typing in either field clears it",
    async (status) => {
      appAt("/login");
      fakeHost.on("POST /api/auth/sign-in/email", { status, body: { message: "Invalid" } });
      const user = await fillAndSubmit();
      const line = await screen.findByRole("alert");
      expect(line).toHaveTextContent(
        "That email and password don't match. Check for typos and try again.",
      );
      expect(line).toHaveAttribute("id", "sign-in-error");
      expect(screen.getByLabelText("Password")).toHaveAttribute("aria-invalid", "true");
      expect(screen.getByLabelText("Password")).toHaveAttribute(
        "aria-describedby",
        "sign-in-error",
      );
      expect(screen.getByLabelText("Email")).toHaveAttribute("aria-invalid", "true");
      await user.type(
        status === 429 ? screen.getByLabelText("Email") : screen.getByLabelText("Password"),
        "x",
      );
      expect(screen.queryByRole("alert")).toBeNull();
      expect(screen.getByLabelText("Email")).not.toHaveAttribute("aria-invalid");
    },
  );

  it("says the service is out of reach when the transport fails", async () => {
    appAt("/login");
    fakeHost.on("POST /api/auth/sign-in/email", "unreachable");
    await fillAndSubmit();
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Couldn't reach Ombrel. Try again in a moment.",
    );
  });

  it("disables the button and reads 'Signing in…' while pending", async () => {
    appAt("/login");
    let release!: () => void;
    fakeHost.on(
      "POST /api/auth/sign-in/email",
      () => new Promise((resolve) => (release = () => resolve({ status: 401, body: {} }))),
    );
    await fillAndSubmit();
    const button = await screen.findByRole("button", { name: "Signing in…" });
    expect(button).toBeDisabled();
    await act(async () => release());
    expect(screen.getByRole("button", { name: "Sign in" })).toBeEnabled();
    expect(signInRequests()).toHaveLength(1);
  });

  it("sends nothing while offline and shows the offline notice, whose Try again clears the error", async () => {
    appAt("/login");
    await screen.findByLabelText("Email");
    offline(true);
    const user = await fillAndSubmit();
    expect(signInRequests()).toHaveLength(0);
    const notice = screen.getByRole("status");
    expect(notice).toHaveTextContent("You're offline");
    expect(notice).toHaveTextContent("Reconnect, then try again.");
    await user.click(screen.getByRole("button", { name: "Try again" }));
    offline(false);
    expect(screen.queryByText("You're offline")).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows the offline notice when the browser went offline while signing in", async () => {
    appAt("/login");
    fakeHost.on("POST /api/auth/sign-in/email", async () => {
      vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
      window.dispatchEvent(new Event("offline"));
      return "unreachable" as const;
    });
    await fillAndSubmit();
    expect(await screen.findByText("You're offline")).toBeInTheDocument();
    expect(screen.queryByText("Couldn't reach Ombrel. Try again in a moment.")).toBeNull();
  });

  it.each<[string, string, string, "Email" | "Password", string]>([
    ["an empty form", "", "", "Email", "Enter your email address."],
    [
      "an address without a domain",
      "maya",
      "secret",
      "Email",
      "Enter a full email address, like name@example.ca.",
    ],
    [
      "an address with a space",
      "maya @office.ca",
      "secret",
      "Email",
      "Enter a full email address, like name@example.ca.",
    ],
    ["no password", "maya@office.ca", "", "Password", "Enter your password."],
  ])(
    "checks %s itself: a message under the field, the field focused, nothing sent",
    async (_label, email, password, field, problem) => {
      appAt("/login");
      const user = userEvent.setup();
      if (email) await user.type(await screen.findByLabelText("Email"), email);
      if (password) await user.type(screen.getByLabelText("Password"), password);
      await user.click(await screen.findByRole("button", { name: "Sign in" }));
      const input = screen.getByLabelText(field);
      expect(input).toHaveFocus();
      expect(input).toHaveAttribute("aria-invalid", "true");
      expect(input).toHaveAccessibleDescription(problem);
      expect(signInRequests()).toHaveLength(0);
      await user.type(input, "x");
      expect(screen.queryByText(problem)).toBeNull();
      expect(input).not.toHaveAttribute("aria-invalid");
    },
  );

  it("puts the focus on the password after a refused sign-in, and on the button when the service is out of reach", async () => {
    appAt("/login");
    fakeHost.on("POST /api/auth/sign-in/email", { status: 401, body: {} });
    const user = await fillAndSubmit();
    await screen.findByRole("alert");
    await waitFor(() => expect(screen.getByLabelText("Password")).toHaveFocus());
    fakeHost.on("POST /api/auth/sign-in/email", "unreachable");
    await user.click(screen.getByRole("button", { name: "Sign in" }));
    expect(
      await screen.findByText("Couldn't reach Ombrel. Try again in a moment."),
    ).toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole("button", { name: "Sign in" })).toHaveFocus());
  });

  it("lands on the workspace without showing the form when a session exists", async () => {
    fakeHost.on("GET /api/auth/get-session", SIGNED_IN);
    appAt("/login");
    expect(await screen.findByText("workspace")).toBeInTheDocument();
    expect(screen.queryByLabelText("Email")).toBeNull();
  });

  it("shows 'Couldn't load sign in' when the session check fails, and Try again asks again", async () => {
    fakeHost.on("GET /api/auth/get-session", "unreachable");
    appAt("/login");
    expect(await screen.findByRole("alert")).toHaveTextContent("Couldn't load sign in");
    fakeHost.on("GET /api/auth/get-session", SIGNED_OUT);
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByLabelText("Email")).toBeInTheDocument();
  });
});

/** The whole app with the real workspace, answering /api/me with `me`. */
function realAppAt(entries: string[], me: typeof ME_ANSWER | { status: number }) {
  fakeHost.on("GET /api/me", me);
  fakeHost.on("GET /api/crm/bootstrap?organizationId=o1", { status: 200, body: { summary: {} } });
  fakeHost.on("GET /api/crm/inbox/views?organizationId=o1", { status: 200, body: { views: [] } });
  fakeHost.on("GET /api/crm/cases?organizationId=o1&status=all", { status: 200, body: [] });
  fakeHost.on("POST /api/auth/sign-out", { status: 200, body: {} });
  const router = createMemoryRouter([rootRoute], {
    ...routerOptions,
    initialEntries: entries,
    initialIndex: entries.length - 1,
  });
  render(<App router={router} />);
  return router;
}

const ME_ANSWER = {
  status: 200,
  body: {
    user: { id: "u1", name: "Ana Lopez", email: "a@b.ca" },
    organizations: [{ id: "o1", name: "Riverside", slug: "riverside", role: "admin" }],
  },
};

const frameShown = () => screen.findByRole("navigation", { name: "Office" }, { timeout: 5000 });

const signOutRequests = () => fakeHost.requests.filter((r) => r.path === "/api/auth/sign-out");

describe("the back-and-forth with a refused workspace", () => {
  it("ends on the sign-in form with a notice that says why, which goes once the user signs in again", async () => {
    fakeHost.on("GET /api/auth/get-session", SIGNED_IN);
    const router = realAppAt(["/dashboard"], { status: 403 });
    expect(
      await screen.findByText(ACCESS_REFUSED_NOTICE, {}, { timeout: 4000 }),
    ).toBeInTheDocument();
    expect(router.state.location.pathname).toBe("/login");
    expect(signOutRequests()).toHaveLength(1);
    expect(fakeHost.requests.filter((r) => r.path === "/api/me")).toHaveLength(2);
    expect(screen.getByLabelText("Email")).toBeInTheDocument();
    fakeHost.on("POST /api/auth/sign-in/email", { status: 401 });
    await fillAndSubmit();
    await screen.findByRole("alert");
    expect(screen.queryByText(ACCESS_REFUSED_NOTICE)).toBeNull();
  }, 20_000);

  it("keeps forwarding a valid session to /dashboard on Back presses to /login", async () => {
    fakeHost.on("GET /api/auth/get-session", SIGNED_IN);
    const router = realAppAt(["/login", "/login", "/login", "/login", "/dashboard"], ME_ANSWER);
    await frameShown();
    for (let press = 0; press < 3; press++) {
      await act(() => router.navigate(-1));
      await waitFor(() => {
        expect(router.state.navigation.state).toBe("idle");
        // The workspace at "/dashboard" forwards to the case list of the list layout.
        expect(router.state.location.pathname).toMatch(/^\/dashboard(\/cases)?$/);
      });
    }
    expect(fakeHost.requests.filter((r) => r.path === "/api/me").length).toBeGreaterThanOrEqual(4);
    expect(await frameShown()).toBeInTheDocument();
    expect(signOutRequests()).toHaveLength(0);
    expect(screen.queryByText(ACCESS_REFUSED_NOTICE)).toBeNull();
  }, 20_000);

  it("keeps forwarding a valid session to /dashboard on repeated sign-in links", async () => {
    fakeHost.on("GET /api/auth/get-session", SIGNED_IN);
    const router = realAppAt(["/dashboard"], ME_ANSWER);
    await frameShown();
    for (let link = 0; link < 4; link++) {
      act(() => fakeHost.emit("ombrel://sign-in"));
      await waitFor(() => {
        expect(router.state.navigation.state).toBe("idle");
        // The workspace at "/dashboard" forwards to the case list of the list layout.
        expect(router.state.location.pathname).toMatch(/^\/dashboard(\/cases)?$/);
      });
    }
    expect(
      fakeHost.requests.filter((r) => r.path === "/api/auth/get-session").length,
    ).toBeGreaterThanOrEqual(5);
    expect(await frameShown()).toBeInTheDocument();
    expect(signOutRequests()).toHaveLength(0);
  }, 20_000);
});

describe("start route", () => {
  it("sends a visitor without a session to the sign-in form", async () => {
    fakeHost.on("GET /api/auth/get-session", SIGNED_OUT);
    const getRouter = appAt("/");
    expect(await screen.findByLabelText("Email")).toBeInTheDocument();
    expect(getRouter().state.location.pathname).toBe("/login");
    expect(sessionStorage.getItem("ombrel-case-status")).toBeNull();
  });

  it("shows 'Couldn't load Ombrel' when the service is out of reach", async () => {
    fakeHost.on("GET /api/auth/get-session", "unreachable");
    appAt("/");
    expect(await screen.findByRole("alert")).toHaveTextContent("Couldn't load Ombrel");
  });

  it("says plainly that a path without a route isn't there and leads back to the workspace", async () => {
    const getRouter = appAt("/nowhere");
    const state = await screen.findByText("This page isn't available");
    expect(state.closest("[data-state]")).toHaveAttribute("data-state", "missing");
    expect(state).not.toHaveClass("text-destructive");
    expect(screen.getByText("The requested page could not be found.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Try again" })).toBeNull();
    expect(document.title).toBe("Page not found — Ombrel");
    fakeHost.on("GET /api/auth/get-session", SIGNED_IN);
    await userEvent.click(screen.getByRole("link", { name: "Back to the workspace" }));
    expect(await screen.findByText("workspace")).toBeInTheDocument();
    expect(getRouter().state.location.pathname).toBe("/dashboard");
  });

  it("steps back and forward through history on Alt+Left and Alt+Right", async () => {
    fakeHost.on("GET /api/auth/get-session", SIGNED_OUT);
    const getRouter = appAt("/forgot-password");
    await screen.findByRole("heading", { name: "Forgot password" });
    await act(() => getRouter().navigate("/nowhere"));
    await screen.findByText("This page isn't available");
    const user = userEvent.setup();
    await user.keyboard("{Alt>}{ArrowLeft}{/Alt}");
    expect(await screen.findByRole("heading", { name: "Forgot password" })).toBeInTheDocument();
    await user.keyboard("{Alt>}{ArrowRight}{/Alt}");
    expect(await screen.findByText("This page isn't available")).toBeInTheDocument();
    expect(getRouter().state.location.pathname).toBe("/nowhere");
  });
});

describe("returning from the browser", () => {
  it("the host's sign-in event goes to /login, which forwards to the workspace with a valid session", async () => {
    fakeHost.on("GET /api/auth/get-session", SIGNED_OUT);
    const getRouter = appAt("/forgot-password");
    await screen.findByRole("heading", { name: "Forgot password" });
    act(() => fakeHost.emit("ombrel://sign-in"));
    expect(await screen.findByLabelText("Password")).toBeInTheDocument();
    expect(getRouter().state.location.pathname).toBe("/login");

    fakeHost.on("GET /api/auth/get-session", SIGNED_IN);
    await act(() => getRouter().navigate("/forgot-password"));
    act(() => fakeHost.emit("ombrel://sign-in"));
    expect(await screen.findByText("workspace")).toBeInTheDocument();
  });
});

describe("forgot password", () => {
  async function requestReset(email = "staff@office.ca") {
    const user = userEvent.setup();
    const field = await screen.findByLabelText("Email");
    await user.clear(field);
    await user.type(field, email);
    await user.click(screen.getByRole("button", { name: "Send reset link" }));
  }

  it("sends the address with client desktop and promises a link on a 2xx, whatever the body", async () => {
    appAt("/forgot-password");
    expect(document.title).toBe("Reset password — Ombrel CRM");
    fakeHost.on("POST /api/auth/request-password-reset", { status: 200, body: "not json" });
    await requestReset("who@office.ca");
    expect(
      await screen.findByText("If that email has an account, a reset link is on its way."),
    ).toBeInTheDocument();
    const request = fakeHost.requests.at(-1)!;
    expect(fakeHost.bodyOf(request)).toEqual({ email: "who@office.ca", client: "desktop" });
    expect(request.headers).toEqual({
      "content-type": "application/json",
      accept: "application/json",
    });
  });

  it.each<[string, "unreachable" | { status: number }]>([
    ["a 400", { status: 400 }],
    ["a 500", { status: 500 }],
    ["no answer", "unreachable"],
  ])(
    "says it could not send the link on %s; an earlier success line stays",
    async (_label, failure) => {
      appAt("/forgot-password");
      fakeHost.on("POST /api/auth/request-password-reset", { status: 204 });
      await requestReset();
      await screen.findByText("If that email has an account, a reset link is on its way.");
      fakeHost.on("POST /api/auth/request-password-reset", failure);
      await requestReset();
      expect(await screen.findByRole("alert")).toHaveTextContent("Could not send a reset link.");
      expect(
        screen.getByText("If that email has an account, a reset link is on its way."),
      ).toBeInTheDocument();
    },
  );

  it("reads 'Sending…' and is disabled while pending", async () => {
    appAt("/forgot-password");
    let release!: () => void;
    fakeHost.on(
      "POST /api/auth/request-password-reset",
      () => new Promise((resolve) => (release = () => resolve({ status: 200 }))),
    );
    await requestReset();
    expect(screen.getByRole("button", { name: "Sending…" })).toBeDisabled();
    await act(async () => release());
    expect(screen.getByRole("button", { name: "Send reset link" })).toBeEnabled();
  });
});

describe("sign-out procedure", () => {
  it.each<[string, "unreachable" | { status: number }]>([
    ["answers", { status: 200 }],
    ["refuses", { status: 500 }],
    ["is out of reach", "unreachable"],
  ])(
    "when the service %s, still clears the stores and the cache and ends on /login in place of the page",
    async (_label, answer) => {
      fakeHost.on("GET /api/auth/get-session", SIGNED_OUT);
      fakeHost.on("POST /api/auth/sign-out", answer);
      sessionStorage.setItem("crm-active-org-id", "org-1");
      sessionStorage.setItem("ombrel-case-browser", "{}");
      const getRouter = appAt("/forgot-password", [
        { path: "/dashboard/cases", element: <p>cases</p> },
      ]);
      await act(() => getRouter().navigate("/dashboard/cases"));
      await screen.findByText("cases");
      await act(() => signOut());
      await screen.findByLabelText("Password");
      expect(fakeHost.requests.map((r) => r.path)).toContain("/api/auth/sign-out");
      expect(fakeHost.commands.map((c) => c.cmd)).toContain("clear_api_cache");
      expect(sessionStorage.getItem("crm-active-org-id")).toBeNull();
      expect(sessionStorage.getItem("ombrel-case-status")).toBeNull();
      expect(sessionStorage.getItem("ombrel-case-browser")).toBe("{}");
      expect(getRouter().state.historyAction).toBe("REPLACE");
      await act(() => getRouter().navigate(-1));
      await waitFor(() => expect(getRouter().state.location.pathname).toBe("/forgot-password"));
    },
  );

  it("goes on when clearing the host cache fails", async () => {
    fakeHost.on("GET /api/auth/get-session", SIGNED_OUT);
    fakeHost.on("POST /api/auth/sign-out", { status: 200 });
    fakeHost.failCommand("clear_api_cache");
    appAt("/forgot-password");
    await screen.findByRole("heading", { name: "Forgot password" });
    await act(() => signOut());
    expect(await screen.findByLabelText("Password")).toBeInTheDocument();
  });
});
