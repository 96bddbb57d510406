import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { firstRouteReady } from "./firstRoute";

type Listener = (state: { initialized: boolean }) => void;

function fakeRouter(initialized: boolean) {
  const listeners = new Set<Listener>();
  const router = {
    state: { initialized } as never,
    subscribe: (listener: Listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  const emit = (initializedNow: boolean) => {
    for (const listener of [...listeners]) listener({ initialized: initializedNow });
  };
  return { router: router as never, listeners, emit };
}

describe("firstRouteReady", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  async function settled(promise: Promise<void>): Promise<boolean> {
    let done = false;
    void promise.then(() => (done = true));
    await vi.advanceTimersByTimeAsync(0);
    return done;
  }

  it("resolves at once when the first navigation is already done", async () => {
    const { router, listeners } = fakeRouter(true);
    expect(await settled(firstRouteReady(router, 250))).toBe(true);
    expect(listeners.size).toBe(0);
  });

  it("waits through updates of a navigation still under way, and resolves when it is done", async () => {
    const { router, listeners, emit } = fakeRouter(false);
    const ready = firstRouteReady(router, 250);
    emit(false);
    expect(await settled(ready)).toBe(false);
    emit(true);
    expect(await settled(ready)).toBe(true);
    expect(listeners.size).toBe(0);
    await vi.advanceTimersByTimeAsync(1000);
  });

  it("gives up waiting after the limit and leaves the router alone", async () => {
    const { router, listeners } = fakeRouter(false);
    const ready = firstRouteReady(router, 250);
    await vi.advanceTimersByTimeAsync(249);
    expect(await settled(ready)).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await settled(ready)).toBe(true);
    expect(listeners.size).toBe(0);
  });
});
