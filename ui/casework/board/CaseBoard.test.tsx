import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { testCase } from "../records/testCase";
import { createCaseBrowserStore } from "../records/caseBrowserStore";
import type { CaseItem } from "../records/caseItem";
import { CaseBoard, PLACEHOLDER_HOLD_MS, type CaseBoardProps, type BoardMode } from "./CaseBoard";

vi.mock("../../foundation/transport/bridge", async () =>
  (await import("../../foundation/testing/fakeHost")).fakeBridgeModule(),
);

const item = (n: number) => testCase(`c${n}`);

/** A ready board of `items` with every callback doing nothing; `overrides` set the rest. */
function boardProps(items: CaseItem[], overrides: Partial<CaseBoardProps> = {}): CaseBoardProps {
  return {
    scope: { organizationId: "o1", user: { id: "u1", name: "Ana" } },
    items,
    selectedCaseId: null,
    selectedItem: null,
    mode: "ready",
    emptyTitle: "",
    emptyDetail: "",
    search: "",
    onSearch: () => undefined,
    view: "all_open",
    onView: () => undefined,
    onSelect: () => undefined,
    onStatus: () => undefined,
    onRefresh: () => undefined,
    onRetry: () => undefined,
    statusNote: null,
    store: createCaseBrowserStore(),
    ...overrides,
  };
}

describe("a long column", () => {
  it("holds only the cards near its view and the selected one, and draws others as it scrolls", async () => {
    const items = Array.from({ length: 3000 }, (_, i) => item(i));
    render(<CaseBoard {...boardProps(items, { selectedCaseId: "c2500" })} />);
    const column = screen.getByRole("region", { name: "Call" });
    const ids = () =>
      Array.from(column.querySelectorAll("button[data-card]"), (c) =>
        c.getAttribute("data-case-id"),
      );
    // The count says every case; the first cards and the selected one are drawn, in order.
    expect(within(column).getByText("3000")).toBeInTheDocument();
    expect(ids().length).toBeLessThan(40);
    expect(ids().slice(0, 3)).toEqual(["c0", "c1", "c2"]);
    expect(ids().at(-1)).toBe("c2500");
    // Screen readers hear each card's place in the whole column.
    const last = column.querySelector('[data-case-id="c2500"]')!.closest("li")!;
    expect(last).toHaveAttribute("aria-posinset", "2501");
    expect(last).toHaveAttribute("aria-setsize", "3000");
    // Scrolled far down, the cards there are drawn and the first ones are gone.
    const scroller = column.querySelector<HTMLElement>("[data-column-scroll]")!;
    scroller.scrollTop = 1000 * 126;
    fireEvent.scroll(scroller);
    await waitFor(() => expect(ids()).toContain("c1000"));
    expect(ids()).not.toContain("c0");
    expect(ids()).toContain("c2500");
    expect(ids().length).toBeLessThan(40);
  });

  it("draws a card that is both selected and peeked once, far down its column", async () => {
    const items = Array.from({ length: 3000 }, (_, i) => item(i));
    const props = boardProps(items, {
      renderPeek: (caseId: string) => <p>Peek of {caseId}</p>,
    });
    const { rerender } = render(<CaseBoard {...props} selectedCaseId="c2500" />);
    const column = screen.getByRole("region", { name: "Call" });
    const cards = (id: string) => column.querySelectorAll(`[data-case-id="${id}"]`).length;
    const pressed = () =>
      Array.from(column.querySelectorAll('button[data-card][aria-pressed="true"]'), (c) =>
        c.getAttribute("data-case-id"),
      );
    await screen.findByText("Peek of c2500");
    expect(cards("c2500")).toBe(1);
    // The selection walks on (J), the peek with it: one card each, one of them pressed.
    for (const next of ["c2501", "c2502", "c2503"]) {
      rerender(<CaseBoard {...props} selectedCaseId={next} />);
      await screen.findByText(`Peek of ${next}`);
    }
    expect(["c2500", "c2501", "c2502", "c2503"].map(cards)).toEqual([0, 0, 0, 1]);
    expect(pressed()).toEqual(["c2503"]);
  });
});

describe("a drag across the board", () => {
  // jsdom lays nothing out: each column gets a 220 px box side by side, and pointer events carry
  // their coordinates through MouseEvent (jsdom has no PointerEvent).
  function layOutColumns() {
    const columns = document.querySelectorAll<HTMLElement>("section[data-column]");
    columns.forEach((column, index) => {
      const left = index * 232;
      column.getBoundingClientRect = () =>
        ({ left, right: left + 220, top: 0, bottom: 800, width: 220, height: 800 }) as DOMRect;
    });
  }
  const pointer = (type: string, target: Element, x: number, y = 100) =>
    fireEvent(
      target,
      Object.assign(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0 }), {
        pointerId: 1,
      }),
    );

  it("floats a copy, marks the card and the column under the pointer, and drops on it", async () => {
    const onStatus = vi.fn();
    const onSelect = vi.fn();
    let peekRenders = 0;
    render(
      <CaseBoard
        {...boardProps([testCase("a", "call"), testCase("b", "review")], {
          selectedCaseId: "b",
          onSelect,
          onStatus,
          renderPeek: (caseId) => {
            peekRenders++;
            return <p>Peek of {caseId}</p>;
          },
        })}
      />,
    );
    layOutColumns();
    const columns = Array.from(document.querySelectorAll<HTMLElement>("section[data-column]"));
    const statuses = columns.map((column) => column.dataset.column);
    const from = statuses.indexOf("call");
    const to = statuses.indexOf("review");
    const card = document.querySelector('[data-case-id="a"]')!;
    const announcement = document.querySelector("[data-drag-announcement]")!;
    const startX = from * 232 + 100;
    const targetX = to * 232 + 100;
    const peeksBefore = peekRenders;

    pointer("pointerdown", card, startX);
    pointer("pointermove", card, startX + 4);
    expect(document.querySelector("[data-drag-copy]")).toBeNull();
    pointer("pointermove", card, startX + 12);
    const copy = document.querySelector<HTMLElement>("[data-drag-copy]")!;
    expect(copy).toHaveTextContent("O-a");
    // Drawn into the kept overlay layer: a child coming and going in the body restyles the page.
    expect(copy.parentElement).toHaveAttribute("data-overlay-layer");
    expect(card.className).toContain("opacity-40");
    expect(announcement).toHaveTextContent("Moving O-a. Over Call.");
    pointer("pointermove", card, targetX);
    expect(announcement).toHaveTextContent(
      `Moving O-a. Over ${columns[to]!.getAttribute("aria-label")}.`,
    );
    expect(columns[to]!.className).toContain("border-primary/50");
    expect(columns[from]!.className).not.toContain("border-primary/50");
    expect(copy.style.transform).toMatch(/^translate\(/);
    // The drag redraws the columns it touches, never the peek beside them.
    expect(peekRenders).toBe(peeksBefore);

    pointer("pointerup", card, targetX);
    expect(document.querySelector("[data-drag-copy]")).toBeNull();
    expect(announcement).toHaveTextContent("");
    expect(columns[to]!.className).not.toContain("border-primary/50");
    expect(onStatus).toHaveBeenCalledTimes(1);
    expect(onStatus.mock.calls[0]![0]).toMatchObject({ id: "a" });
    expect(onStatus.mock.calls[0]![1]).toBe("review");
    // The dropped card is selected once the frame that moves it is drawn.
    expect(onSelect).not.toHaveBeenCalled();
    await waitFor(() => expect(onSelect).toHaveBeenCalledTimes(1));
    expect(onSelect).toHaveBeenCalledWith("a");
  });

  it("leaves the selection to a key pressed before the drop's frame is drawn", async () => {
    const onSelect = vi.fn();
    const props = boardProps([testCase("a", "call"), testCase("b", "review")], {
      selectedCaseId: "b",
      onSelect,
    });
    const { rerender } = render(<CaseBoard {...props} />);
    layOutColumns();
    const statuses = Array.from(
      document.querySelectorAll<HTMLElement>("section[data-column]"),
      (column) => column.dataset.column,
    );
    const card = document.querySelector('[data-case-id="a"]')!;
    const startX = statuses.indexOf("call") * 232 + 100;
    const targetX = statuses.indexOf("review") * 232 + 100;
    pointer("pointerdown", card, startX);
    pointer("pointermove", card, startX + 12);
    pointer("pointermove", card, targetX);
    pointer("pointerup", card, targetX);
    // K walks the selection on before the frame: the dropped card does not take it back.
    rerender(<CaseBoard {...props} selectedCaseId="c" />);
    await new Promise((r) => setTimeout(r, 60));
    expect(onSelect).not.toHaveBeenCalled();
  });
});

describe("the loading placeholder", () => {
  afterEach(() => vi.useRealTimers());
  const shownIds = () =>
    screen
      .queryByRole("region", { name: "Status columns" })
      ?.querySelectorAll("button[data-card]") ?? [];
  const ids = () => Array.from(shownIds(), (c) => c.getAttribute("data-case-id"));
  const placeholder = () => screen.queryByText("Loading cases");

  it.each<[string, BoardMode, boolean]>([
    // Nothing of the board on screen before: the placeholder at once.
    ["a board that opens loading", "loading", true],
    ["a board that showed a failure", "error", true],
    ["a board that said nothing matched", "empty", true],
    // Cards on screen: they stay for a moment, so that a quick answer replaces them directly.
    ["a board that showed cards", "ready", false],
  ])("%s", (_, before, atOnce) => {
    vi.useFakeTimers();
    const first = [testCase("a"), testCase("b")];
    const { rerender } = render(
      <CaseBoard {...boardProps(before === "ready" ? first : [], { mode: before })} />,
    );
    rerender(<CaseBoard {...boardProps([], { mode: "loading" })} />);
    if (atOnce) {
      expect(placeholder()).toBeInTheDocument();
      expect(ids()).toEqual([]);
    } else {
      expect(placeholder()).toBeNull();
      expect(ids()).toEqual(["a", "b"]);
      act(() => vi.advanceTimersByTime(PLACEHOLDER_HOLD_MS - 1));
      expect(placeholder()).toBeNull();
      act(() => vi.advanceTimersByTime(1));
      expect(placeholder()).toBeInTheDocument();
      // The columns under it are out of reach of sight, keys and screen readers.
      expect(ids()).toEqual([]);
      const row = document.querySelector<HTMLElement>("[data-status-columns]")!;
      expect(row).toHaveAttribute("aria-hidden", "true");
      expect(row).toHaveAttribute("inert");
      expect(row.style.visibility).toBe("hidden");
    }
    // The answer's cards, and nothing of the placeholder.
    rerender(<CaseBoard {...boardProps([testCase("c")], { mode: "ready" })} />);
    expect(placeholder()).toBeNull();
    expect(ids()).toEqual(["c"]);
    expect(document.querySelector("[data-status-columns]")).not.toHaveAttribute("aria-hidden");
    // Cards on screen again: the next loading waits its moment as well.
    rerender(<CaseBoard {...boardProps([], { mode: "loading" })} />);
    expect(placeholder()).toBeNull();
    expect(ids()).toEqual(["c"]);
  });
});
