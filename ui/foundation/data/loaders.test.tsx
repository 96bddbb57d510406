import { act, render, screen } from "@testing-library/react";
import { Activity, useState } from "react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setNavigationRouter } from "../navigation/navigate";
import { paneLoader, resourceLoader, type LoaderState } from "./loaders";
import { redirectToLogin } from "./request";

interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (error: unknown) => void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function describeState(state: LoaderState<string>) {
  if (state.status === "ready") return `ready:${state.data}`;
  if (state.status === "error") return `error:${(state.error as Error).message}`;
  return "loading";
}

afterEach(() => setNavigationRouter(null));

describe("paneLoader", () => {
  it("shows only the newest run's result when a dependency changes during a slow load", async () => {
    const runs: Record<string, Deferred<string>> = { a: deferred(), b: deferred() };
    let setKey!: (key: string) => void;
    function Pane() {
      const [key, set] = useState("a");
      setKey = set;
      const { state } = paneLoader(() => runs[key]!.promise, [key]);
      return <p>{describeState(state)}</p>;
    }
    render(<Pane />);
    expect(screen.getByText("loading")).toBeInTheDocument();
    act(() => setKey("b"));
    await act(async () => runs.b!.resolve("second"));
    expect(screen.getByText("ready:second")).toBeInTheDocument();
    await act(async () => runs.a!.resolve("first"));
    expect(screen.getByText("ready:second")).toBeInTheDocument();
  });

  it("never renders the data or error of earlier inputs under new ones, and renders their loading once", async () => {
    const seen: string[] = [];
    let setKey!: (key: string) => void;
    let api!: ReturnType<typeof paneLoader<string>>;
    const answers: Record<string, () => Promise<string>> = {
      a: () => Promise.resolve("for a"),
      b: () => Promise.reject(new Error("for b")),
      c: () => new Promise<string>(() => undefined),
    };
    function Pane() {
      const [key, set] = useState("a");
      setKey = set;
      api = paneLoader(() => answers[key]!(), [key]);
      seen.push(`${key} ${describeState(api.state)}`);
      return <p>{describeState(api.state)}</p>;
    }
    render(<Pane />);
    expect(await screen.findByText("ready:for a")).toBeInTheDocument();
    act(() => setKey("b"));
    expect(await screen.findByText("error:for b")).toBeInTheDocument();
    const failed = seen.length;
    act(() => api.retry());
    expect(seen.slice(failed)).toEqual(["b loading"]);
    act(() => setKey("c"));
    expect(seen).not.toContain("b ready:for a");
    expect(seen.filter((line) => line.startsWith("c "))).toEqual(["c loading"]);
  });

  it("shows loading, not an earlier run's data, when the inputs come back while their new run is under way", async () => {
    const runs = { a: [deferred<string>(), deferred<string>()], b: [deferred<string>()] };
    const started = { a: 0, b: 0 };
    let setKey!: (key: "a" | "b") => void;
    function Pane() {
      const [key, set] = useState<"a" | "b">("a");
      setKey = set;
      const { state } = paneLoader(() => runs[key][started[key]++]!.promise, [key]);
      return <p>{describeState(state)}</p>;
    }
    render(<Pane />);
    await act(async () => runs.a[0]!.resolve("first a"));
    expect(screen.getByText("ready:first a")).toBeInTheDocument();
    act(() => setKey("b"));
    act(() => setKey("a"));
    expect(screen.getByText("loading")).toBeInTheDocument();
    await act(async () => runs.a[1]!.resolve("second a"));
    expect(screen.getByText("ready:second a")).toBeInTheDocument();
  });

  it("renders a pane that mounts once while its first load runs", async () => {
    let renders = 0;
    function Pane() {
      renders++;
      const { state } = paneLoader(() => new Promise<string>(() => undefined), []);
      return <p>{describeState(state)}</p>;
    }
    render(<Pane />);
    await act(async () => undefined);
    expect(screen.getByText("loading")).toBeInTheDocument();
    expect(renders).toBe(1);
  });

  it("goes back to loading on retry, stores errors, and patches only ready data", async () => {
    const load = vi
      .fn<() => Promise<string>>()
      .mockRejectedValueOnce(new Error("down"))
      .mockResolvedValueOnce("data");
    let api!: ReturnType<typeof paneLoader<string>>;
    function Pane() {
      api = paneLoader(load, []);
      return <p>{describeState(api.state)}</p>;
    }
    render(<Pane />);
    act(() => api.patch((d) => `${d}!`));
    expect(await screen.findByText("error:down")).toBeInTheDocument();
    act(() => api.patch((d) => `${d}!`));
    expect(screen.getByText("error:down")).toBeInTheDocument();
    act(() => api.retry());
    expect(screen.getByText("loading")).toBeInTheDocument();
    expect(await screen.findByText("ready:data")).toBeInTheDocument();
    act(() => api.patch((d) => `${d}!`));
    expect(screen.getByText("ready:data!")).toBeInTheDocument();
    expect(load).toHaveBeenCalledTimes(2);
  });

  it("keeps the state, and redraws nothing below, for a patch that changes nothing", async () => {
    let renders = 0;
    let api!: ReturnType<typeof paneLoader<{ n: number }>>;
    function Shown({ text }: { text: string }) {
      renders++;
      return <p>{text}</p>;
    }
    function Pane() {
      api = paneLoader(() => Promise.resolve({ n: 1 }), []);
      return <Shown text={api.state.status === "ready" ? `n=${api.state.data.n}` : "loading"} />;
    }
    render(<Pane />);
    expect(await screen.findByText("n=1")).toBeInTheDocument();
    const state = api.state;
    const before = renders;
    act(() => api.patch((d) => d));
    expect(api.state).toBe(state);
    expect(renders).toBe(before);
    act(() => api.patch((d) => ({ n: d.n + 1 })));
    expect(screen.getByText("n=2")).toBeInTheDocument();
  });

  it("drops a result that arrives after the pane has gone", async () => {
    // A hidden Activity takes the pane's effects away but keeps its state, so a result
    // that got through would still be rendered into the kept (hidden) pane.
    const run = deferred<string>();
    const seen: string[] = [];
    function Pane() {
      const { state } = paneLoader(() => run.promise, []);
      seen.push(describeState(state));
      return <p>{describeState(state)}</p>;
    }
    const view = render(
      <Activity mode="visible">
        <Pane />
      </Activity>,
    );
    view.rerender(
      <Activity mode="hidden">
        <Pane />
      </Activity>,
    );
    await act(async () => run.resolve("late"));
    expect(seen).not.toContain("ready:late");
    expect(view.container).toHaveTextContent("loading");
  });
});

describe("resourceLoader", () => {
  it("drops a failure that arrives after a resource pane has gone, without navigating", async () => {
    const run = deferred<string>();
    const router = createMemoryRouter(
      [
        { path: "/dashboard", element: <Pane /> },
        { path: "/login", element: <p>sign-in screen</p> },
      ],
      { initialEntries: ["/dashboard"] },
    );
    function Pane() {
      const { state } = resourceLoader(() => run.promise, []);
      return <p>{describeState(state)}</p>;
    }
    setNavigationRouter(router);
    const view = render(<RouterProvider router={router} />);
    view.unmount();
    await act(async () => run.reject(redirectToLogin()));
    expect(router.state.location.pathname).toBe("/dashboard");
  });

  it("follows a redirect answer by replacing the history entry and stays loading", async () => {
    sessionStorage.setItem("ombrel-case-status", "{}");
    function Pane() {
      const { state } = resourceLoader<string>(async () => {
        throw redirectToLogin();
      }, []);
      return <p>{describeState(state)}</p>;
    }
    const router = createMemoryRouter(
      [
        { path: "/dashboard/cases", element: <Pane /> },
        { path: "/login", element: <p>sign-in screen</p> },
      ],
      { initialEntries: ["/dashboard", "/dashboard/cases"], initialIndex: 1 },
    );
    setNavigationRouter(router);
    render(<RouterProvider router={router} />);
    expect(await screen.findByText("sign-in screen")).toBeInTheDocument();
    expect(router.state.historyAction).toBe("REPLACE");
    expect(sessionStorage.getItem("ombrel-case-status")).toBeNull();
  });

  it("stores any other failure as the error state", async () => {
    function Pane() {
      const { state } = resourceLoader<string>(() => Promise.reject(new Error("nope")), []);
      return <p>{describeState(state)}</p>;
    }
    render(<Pane />);
    expect(await screen.findByText("error:nope")).toBeInTheDocument();
  });
});
