import { createMemoryRouter } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { directedNavigate, navigationDirection, setNavigationRouter } from "./navigate";

function routerAt(path: string) {
  const router = createMemoryRouter([{ path: "*", element: null }], { initialEntries: [path] });
  setNavigationRouter(router);
  const navigate = vi.spyOn(router, "navigate");
  return { router, navigate };
}

const nav = () => document.documentElement.getAttribute("data-nav");

afterEach(() => setNavigationRouter(null));

describe("navigationDirection", () => {
  it.each([
    ["/dashboard/cases", "/dashboard/cases/c-1", "forward"],
    ["/dashboard/cases", "/dashboard", "back"],
    ["/dashboard/cases", "/dashboard/contacts", "lateral"],
    ["/", "/login", "forward"],
    ["/dashboard//cases/", "/dashboard/x", "lateral"],
  ])("%s to %s is %s", (from, to, expected) => {
    expect(navigationDirection(from, to)).toBe(expected);
  });
});

describe("directedNavigate", () => {
  it.each([
    ["/dashboard/cases/c-1", "forward"],
    ["/dashboard", "back"],
    ["/dashboard/contacts?x=1#top", "lateral"],
    ["c-2", "forward"],
  ])(
    "from /dashboard/cases to %s marks %s and asks for a view transition",
    async (target, direction) => {
      const { navigate } = routerAt("/dashboard/cases");
      await directedNavigate(target);
      expect(nav()).toBe(direction);
      expect(navigate).toHaveBeenCalledWith(target, { viewTransition: true });
    },
  );

  it("lays the caller's options over the transition request", async () => {
    const { navigate, router } = routerAt("/dashboard");
    await directedNavigate({ pathname: "/login" }, { replace: true, viewTransition: false });
    expect(navigate).toHaveBeenCalledWith(
      { pathname: "/login" },
      { viewTransition: false, replace: true },
    );
    expect(router.state.location.pathname).toBe("/login");
  });

  it.each([["?queue=mine"], ["#notes"], ["/dashboard/cases?queue=mine"], [{ search: "?q=1" }]])(
    "a target on the same path (%j) marks nothing and asks for no transition",
    async (target) => {
      const { navigate } = routerAt("/dashboard/cases");
      await directedNavigate(target, { replace: true });
      expect(nav()).toBeNull();
      expect(navigate).toHaveBeenCalledWith(target, { replace: true });
    },
  );

  it.each([
    [-1, "back"],
    [1, "forward"],
  ])("a history step %i marks %s", async (step, direction) => {
    const { navigate } = routerAt("/dashboard");
    await directedNavigate(step);
    expect(nav()).toBe(direction);
    expect(navigate).toHaveBeenCalledWith(step);
  });
});
