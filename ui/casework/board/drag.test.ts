import { describe, expect, it } from "vitest";
import {
  countHiddenColumns,
  dragStep,
  edgeScroll,
  floatingPosition,
  idleDrag,
  type DragEffect,
  type DragEvent,
  type DragMachine,
} from "./drag";

// Two columns side by side: "call" from x 0 to 220, "hold" from 240 to 460, both y 0 to 500.
const columnAt = (x: number, y: number): string | null => {
  if (y < 0 || y > 500) return null;
  if (x >= 0 && x <= 220) return "call";
  if (x >= 240 && x <= 460) return "hold";
  return null;
};
const statuses: Record<string, string> = { c1: "call", legacy: "in_progress" };
const statusOf = (id: string) => statuses[id] ?? null;

const down = (caseId = "c1", x = 100, y = 100, button = 0): DragEvent => ({
  type: "down",
  caseId,
  pointerId: 1,
  button,
  x,
  y,
});
const move = (x: number, y: number, pointerId = 1): DragEvent => ({
  type: "move",
  pointerId,
  x,
  y,
  columnAt,
});
const up: DragEvent = { type: "up", pointerId: 1 };
const cancel: DragEvent = { type: "cancel", pointerId: 1 };
const click = (caseId = "c1"): DragEvent => ({ type: "click", caseId });

function run(events: DragEvent[]): { machine: DragMachine; effects: DragEffect[] } {
  let machine = idleDrag;
  const effects: DragEffect[] = [];
  for (const event of events) {
    const step = dragStep(machine, event, statusOf);
    machine = step.machine;
    effects.push(...step.effects);
  }
  return { machine, effects };
}

const select = (caseId = "c1"): DragEffect => ({ type: "select", caseId });

describe("the board's drag", () => {
  it.each<[string, DragEvent[], DragEffect[]]>([
    ["a plain click selects", [down(), up, click()], [select(), select()]],
    ["5 px and release is a click", [down(), move(103, 104), up], [select()]],
    [
      "6 px and a drop on its own column selects without a status change",
      [down(), move(106, 100), up],
      [select()],
    ],
    [
      "a drop on another column selects and changes the status",
      [down(), move(106, 100), move(300, 120), up],
      [select(), { type: "status", caseId: "c1", status: "hold" }],
    ],
    [
      "an older status dropped on its catalogue column changes nothing",
      [down("legacy"), move(110, 100), up],
      [select("legacy")],
    ],
    ["a drop outside any column does nothing", [down(), move(230, 100), up], []],
    ["a drop below the columns does nothing", [down(), move(300, 700), up], []],
    [
      "a cancel after an active drag changes nothing and the next click is ignored",
      [down(), move(300, 120), cancel, click()],
      [select()],
    ],
    [
      "a cancel after an active drag outside the columns does nothing at all",
      [down(), move(230, 120), cancel, click(), click()],
      [select()],
    ],
    ["a cancel before the threshold is a click", [down(), move(102, 100), cancel], [select()]],
    [
      "the click after a drop is ignored once",
      [down(), move(300, 120), up, click(), click()],
      [select(), { type: "status", caseId: "c1", status: "hold" }, select()],
    ],
    ["a secondary button starts no drag", [down("c1", 100, 100, 2), move(300, 120), up], []],
    [
      "another pointer's moves and release are ignored",
      [down(), move(300, 120, 7), { type: "up", pointerId: 7 }, up],
      [select()],
    ],
    [
      "coming back to its own column before the drop keeps the status",
      [down(), move(300, 120), move(100, 120), up],
      [select()],
    ],
  ])("%s", (_name, events, expected) => {
    expect(run(events).effects).toEqual(expected);
  });

  it("tracks the column under the pointer only once the drag is active", () => {
    expect(run([down(), move(104, 100)]).machine.drag).toMatchObject({ active: false, over: null });
    expect(run([down(), move(300, 100)]).machine.drag).toMatchObject({
      active: true,
      over: "hold",
    });
    expect(run([down(), move(300, 100), up]).machine).toEqual({ drag: null, ignoreClick: true });
  });

  it.each([
    [30, -18],
    [55, -18],
    [56, 0],
    [500, 0],
    [944, 0],
    [945, 18],
    [990, 18],
  ])("at x %i the row scrolls by %i", (x, by) => {
    expect(edgeScroll(x, { left: 0, right: 1000 })).toBe(by);
  });

  it("places the floating copy 12 px right and below on whole pixels", () => {
    expect(floatingPosition(100.4, 50.6)).toEqual({ left: 112, top: 63 });
  });
});

describe("hidden columns", () => {
  it.each<[string, number, number[], number]>([
    ["all inside", 1000, [220, 460, 700, 940], 0],
    ["4 px beyond is still shown", 1000, [1004], 0],
    ["more than 4 px beyond is hidden", 1000, [1004.5, 1240, 1480], 3],
    ["after scrolling to the end", 1000, [-400, -160, 80, 320, 560, 800, 1000], 0],
    ["a narrow window", 500, [220, 460, 700, 940, 1180, 1420, 1660, 1900, 2140], 7],
  ])("%s", (_name, rowRight, rights, hidden) => {
    expect(countHiddenColumns(rowRight, rights)).toBe(hidden);
  });
});
