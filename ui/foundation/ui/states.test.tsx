import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LoadFailed } from "../data/request";
import { fakeHost } from "../testing/fakeHost";
import { RouteError } from "./RouteError";
import { EmptyState, ErrorState, ListLoading, PageLoading } from "./states";

function goOffline() {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  act(() => {
    window.dispatchEvent(new Event("offline"));
  });
}

vi.mock("../transport/bridge", async () =>
  (await import("../testing/fakeHost")).fakeBridgeModule(),
);

afterEach(() => vi.restoreAllMocks());

describe("ErrorState", () => {
  it("shows the defaults as an alert and retries on the button", async () => {
    const retry = vi.fn();
    render(<ErrorState onRetry={retry} />);
    const alert = screen.getByRole("alert");
    expect(alert).toHaveAttribute("data-state", "error");
    expect(alert).toHaveAttribute("aria-live", "polite");
    expect(alert).toHaveTextContent("Couldn't load this");
    expect(alert).toHaveTextContent("Check the connection and try again.");
    fakeHost.reset();
    retry.mockImplementation(() => fakeHost.commands.push({ cmd: "retry", args: {} }));
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(retry).toHaveBeenCalledTimes(1);
    // The host is asked to empty its cache before the retry's requests, so they reach the service.
    expect(fakeHost.commands.map((c) => c.cmd)).toEqual(["clear_api_cache", "retry"]);
  });

  it("says the browser is offline instead of the failure, keeping the button", async () => {
    const retry = vi.fn();
    render(<ErrorState title="Couldn't load cases" detail="Server said no." onRetry={retry} />);
    expect(screen.getByRole("alert")).toHaveTextContent("Couldn't load cases");
    goOffline();
    const status = screen.getByRole("status");
    expect(status).toHaveAttribute("data-state", "offline");
    expect(status).toHaveTextContent("You're offline");
    expect(status).toHaveTextContent("Reconnect, then try again.");
    expect(status).not.toHaveTextContent("Couldn't load cases");
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(retry).toHaveBeenCalled();
  });

  it("starts offline when the browser already is", () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    render(<ErrorState />);
    expect(screen.getByRole("status")).toHaveTextContent("You're offline");
  });
});

describe("EmptyState and loading placeholders", () => {
  it("draws the illustration unless compact", () => {
    const { container, rerender } = render(
      <EmptyState title="No cases" detail="All clear." action={<button>New case</button>} />,
    );
    expect(container.querySelector("[data-state=empty] svg")).not.toBeNull();
    expect(screen.getByText("All clear.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "New case" })).toBeInTheDocument();
    rerender(<EmptyState title="No cases" compact />);
    expect(container.querySelector("[data-state=empty] svg")).toBeNull();
  });

  it("announces what is loading", () => {
    const { container } = render(<ListLoading label="cases" rows={3} />);
    expect(screen.getByRole("status")).toHaveTextContent("Loading cases");
    expect(screen.getByRole("status")).toHaveAttribute("aria-busy", "true");
    expect(container.querySelectorAll(".h-16")).toHaveLength(3);
    render(<PageLoading label="Ombrel" />);
    expect(screen.getByText("Loading Ombrel")).toBeInTheDocument();
  });
});

describe("RouteError", () => {
  function routeFailing(label: string, fail: () => unknown, recover?: () => string) {
    let calls = 0;
    const router = createMemoryRouter([
      {
        path: "/",
        loader: () => {
          calls += 1;
          if (calls > 1 && recover) return recover();
          throw fail();
        },
        element: <p>loaded</p>,
        errorElement: <RouteError label={label} />,
        hydrateFallbackElement: <p>starting</p>,
      },
    ]);
    render(<RouterProvider router={router} />);
    return { calls: () => calls };
  }

  it.each<[string, () => unknown, string, string, string]>([
    [
      "a 404 load",
      () => new LoadFailed(404),
      "the office isn't available",
      "It may have been removed, or the link is out of date.",
      "missing",
    ],
    [
      "a 404 answer",
      () => new Response(null, { status: 404 }),
      "the office isn't available",
      "It may have been removed, or the link is out of date.",
      "missing",
    ],
    [
      "a 500 load",
      () => new LoadFailed(500),
      "Couldn't load the office",
      "Check the connection and try again.",
      "error",
    ],
    [
      "no answer",
      () => new LoadFailed(null),
      "Couldn't load the office",
      "Check the connection and try again.",
      "error",
    ],
  ])("words %s", async (_label, fail, title, detail, state) => {
    routeFailing("the office", fail);
    const heading = await screen.findByText(title);
    const block = heading.closest("[data-state]");
    expect(block).toHaveAttribute("data-state", state);
    expect(block).toHaveTextContent(detail);
    // Brick red is for failures; a page that isn't there leads back to the workspace instead.
    if (state === "missing") {
      expect(heading).not.toHaveClass("text-destructive");
      expect(screen.getByRole("link", { name: "Back to the workspace" })).toHaveAttribute(
        "href",
        "/dashboard",
      );
    } else {
      expect(heading).toHaveClass("text-destructive");
      expect(screen.queryByRole("link", { name: "Back to the workspace" })).toBeNull();
    }
    expect(screen.getByRole("button", { name: "Try again" })).toBeInTheDocument();
  });

  it("says offline while the browser is offline", async () => {
    routeFailing("the office", () => new LoadFailed(null));
    await screen.findByRole("alert");
    goOffline();
    // The block may subscribe to the browser's online events only after the event went out:
    // it then reads the state as it subscribes.
    expect(await screen.findByRole("status")).toHaveTextContent("You're offline");
  });

  it("re-runs the route's loader in place on Try again", async () => {
    const route = routeFailing(
      "sign in",
      () => new LoadFailed(null),
      () => "ok",
    );
    await userEvent.click(await screen.findByRole("button", { name: "Try again" }));
    await waitFor(() => expect(screen.getByText("loaded")).toBeInTheDocument());
    expect(route.calls()).toBe(2);
  });

  it("shows the page placeholder while the loader runs again", async () => {
    let release!: () => void;
    let calls = 0;
    const router = createMemoryRouter([
      {
        path: "/",
        loader: async () => {
          calls += 1;
          if (calls === 1) throw new LoadFailed(null);
          await new Promise<void>((resolve) => (release = resolve));
          throw new LoadFailed(null);
        },
        element: <p>loaded</p>,
        errorElement: <RouteError label="Ombrel" />,
        hydrateFallbackElement: <p>starting</p>,
      },
    ]);
    render(<RouterProvider router={router} />);
    await userEvent.click(await screen.findByRole("button", { name: "Try again" }));
    expect(await screen.findByText("Loading Ombrel")).toBeInTheDocument();
    await act(async () => release());
    expect(await screen.findByRole("alert")).toHaveTextContent("Couldn't load Ombrel");
  });
});
