import { render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { bindCommand, registerCommand, runCommand } from "./registry";

describe("command registry", () => {
  it("runs the newest registration, and the older one again once the newer goes", () => {
    const older = vi.fn();
    const newer = vi.fn();
    const removeOlder = registerCommand("next", older);
    const removeNewer = registerCommand("next", newer);
    expect(runCommand("next")).toBe(true);
    expect(newer).toHaveBeenCalledTimes(1);
    expect(older).not.toHaveBeenCalled();
    removeNewer();
    runCommand("next");
    expect(older).toHaveBeenCalledTimes(1);
    removeOlder();
    expect(runCommand("next")).toBe(false);
  });

  it("removes a registration once: a second call leaves the same handler's other registration", () => {
    const handler = vi.fn();
    const first = registerCommand("open", handler);
    const second = registerCommand("open", handler);
    second();
    second();
    expect(runCommand("open")).toBe(true);
    first();
    expect(runCommand("open")).toBe(false);
  });

  it("removing an older registration leaves the newer one answering", () => {
    const older = vi.fn();
    const newer = vi.fn();
    const removeOlder = registerCommand("reply", older);
    const removeNewer = registerCommand("reply", newer);
    removeOlder();
    runCommand("reply");
    expect(newer).toHaveBeenCalledTimes(1);
    expect(older).not.toHaveBeenCalled();
    removeNewer();
  });

  it("returns false and calls nothing for a name nobody registered", () => {
    expect(runCommand("never-registered")).toBe(false);
  });
});

describe("bindCommand", () => {
  function Screen({
    name = "status",
    handler,
    enabled,
  }: {
    name?: string;
    handler: () => void;
    enabled?: boolean;
  }) {
    bindCommand(name, handler, enabled);
    return null;
  }

  it("keeps one registration across re-renders and calls the latest handler", () => {
    const first = vi.fn();
    const second = vi.fn();
    const older = vi.fn();
    const removeOlder = registerCommand("status", older);
    const view = render(<Screen handler={first} />);
    view.rerender(<Screen handler={second} />);
    runCommand("status");
    expect(second).toHaveBeenCalledTimes(1);
    expect(first).not.toHaveBeenCalled();
    view.unmount();
    runCommand("status");
    expect(older).toHaveBeenCalledTimes(1);
    removeOlder();
  });

  it("registers only while enabled and follows a change of name", () => {
    const handler = vi.fn();
    const view = render(<Screen name="note" handler={handler} enabled={false} />);
    expect(runCommand("note")).toBe(false);
    view.rerender(<Screen name="note" handler={handler} enabled />);
    expect(runCommand("note")).toBe(true);
    view.rerender(<Screen name="call" handler={handler} enabled />);
    expect(runCommand("note")).toBe(false);
    expect(runCommand("call")).toBe(true);
    view.unmount();
    expect(runCommand("call")).toBe(false);
  });
});
