import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { afterNextFrame } from "./afterFrame";

describe("afterNextFrame", () => {
  beforeEach(() =>
    vi.useFakeTimers({
      toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"],
    }),
  );
  afterEach(() => vi.useRealTimers());

  it("runs after the frame's callbacks, not inside them", () => {
    const order: string[] = [];
    afterNextFrame(() => order.push("after"));
    requestAnimationFrame(() => order.push("frame"));
    vi.advanceTimersToNextFrame();
    expect(order).toEqual(["frame"]);
    vi.advanceTimersByTime(1);
    expect(order).toEqual(["frame", "after"]);
  });

  it.each([
    ["before the frame", () => undefined],
    ["between the frame and the timer", () => vi.advanceTimersToNextFrame()],
  ])("cancelled %s, never runs", (_when, advance) => {
    const then = vi.fn();
    const cancel = afterNextFrame(then);
    advance();
    cancel();
    vi.advanceTimersToNextFrame();
    vi.runAllTimers();
    expect(then).not.toHaveBeenCalled();
  });

  it("is a no-op to cancel once it has run", () => {
    const then = vi.fn();
    const cancel = afterNextFrame(then);
    vi.advanceTimersToNextFrame();
    vi.runAllTimers();
    cancel();
    expect(then).toHaveBeenCalledTimes(1);
  });
});
