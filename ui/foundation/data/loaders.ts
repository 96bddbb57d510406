// Loader states of panes that load their own data inside a screen. Results of
// superseded runs and of panes that have gone are dropped.
import { useCallback, useLayoutEffect, useRef, useState, type DependencyList } from "react";
import { directedNavigate } from "../navigation/navigate";
import { redirectLocation } from "./request";

export type LoaderState<T> =
  { status: "loading" } | { status: "ready"; data: T } | { status: "error"; error: unknown };

interface Run<T> {
  state: LoaderState<T>;
  retry: () => void;
  setState: (next: LoaderState<T> | ((current: LoaderState<T>) => LoaderState<T>)) => void;
}

const LOADING: LoaderState<never> = { status: "loading" };

function sameInputs(a: DependencyList, b: DependencyList): boolean {
  return a.length === b.length && a.every((value, i) => Object.is(value, b[i]));
}

function useRun<T>(
  load: () => Promise<T>,
  dependencies: DependencyList,
  onError: (error: unknown, apply: (state: LoaderState<T>) => void) => void,
): Run<T> {
  const [attempt, setAttempt] = useState(0);
  const inputs = [...dependencies, attempt];
  // The state, and the run it belongs to (its number and inputs).
  const [held, setHeld] = useState<{ state: LoaderState<T>; inputs: DependencyList; run: number }>(
    () => ({ state: LOADING, inputs, run: 0 }),
  );
  // The number of the newest run started.
  const runs = useRef(0);
  const loadRef = useRef(load);
  loadRef.current = load;
  const onErrorRef = useRef(onError);
  onErrorRef.current = onError;
  // Under new inputs (or a retry) the pane is loading from the first render on: the data or
  // error of the earlier inputs is never shown as theirs (a search's first render showed the
  // previous query's hits, or "nothing found", until its run had started), nor is an earlier
  // run's under the same inputs again while the newest run of them is under way.
  const state = held.run === runs.current && sameInputs(held.inputs, inputs) ? held.state : LOADING;

  // Started as the render that needs it is committed, before the frame is drawn: a passive
  // effect waited for that frame, and a state update here to say "loading" rendered the whole
  // screen once more for nothing (the render above says so already).
  useLayoutEffect(() => {
    const run = ++runs.current;
    // Each run owns this flag; the clean-up of a superseded or unmounted run clears it.
    let current = true;
    const apply = (next: LoaderState<T>) => {
      if (current) setHeld({ state: next, inputs, run });
    };
    let pending: Promise<T>;
    try {
      pending = Promise.resolve(loadRef.current());
    } catch (error) {
      pending = Promise.reject(error);
    }
    pending.then(
      (data) => apply({ status: "ready", data }),
      (error: unknown) => {
        if (current) onErrorRef.current(error, apply);
      },
    );
    return () => {
      current = false;
    };
    // The inputs are the dependencies and the attempt, element by element.
  }, inputs);

  const setState = useCallback(
    (next: LoaderState<T> | ((current: LoaderState<T>) => LoaderState<T>)) =>
      setHeld((current) => {
        const state = typeof next === "function" ? next(current.state) : next;
        return state === current.state ? current : { ...current, state };
      }),
    [],
  );
  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  return { state, retry, setState };
}

/** Hook: loads a pane's data on mount, on a dependency change and on retry. */
export function paneLoader<T>(load: () => Promise<T>, dependencies: DependencyList) {
  const { state, retry, setState } = useRun(load, dependencies, (error, apply) =>
    apply({ status: "error", error }),
  );
  const patch = useCallback(
    (change: (data: T) => T) =>
      setState((current) => {
        if (current.status !== "ready") return current;
        const data = change(current.data);
        // A change that changes nothing keeps the state, and with it every render it feeds.
        return data === current.data ? current : { status: "ready", data };
      }),
    [setState],
  );
  return { state, retry, patch };
}

/**
 * Hook: like paneLoader without patch; a redirect answer (the sign-in
 * redirect of requestJson) navigates there in place of the current entry and
 * leaves the state at loading.
 */
export function resourceLoader<T>(load: () => Promise<T>, dependencies: DependencyList) {
  const { state, retry } = useRun(load, dependencies, (error, apply) => {
    const location = redirectLocation(error);
    if (location !== null) {
      void directedNavigate(location, { replace: true });
      return;
    }
    apply({ status: "error", error });
  });
  return { state, retry };
}
