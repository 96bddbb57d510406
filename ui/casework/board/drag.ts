// The board's pointer drag as a pure state machine: pointer events in, the board's effects
// out. The component feeds it real events and carries out what it answers.
import { normalizeStatus } from "../../foundation/vocabulary/status";

/** Distance in pixels from the press at which a press becomes a drag. */
export const DRAG_THRESHOLD = 6;
/** Within this distance of the row's left or right edge a drag scrolls the row. */
export const EDGE_ZONE = 56;
export const EDGE_STEP = 18;

export interface Drag {
  caseId: string;
  pointerId: number;
  originX: number;
  originY: number;
  x: number;
  y: number;
  active: boolean;
  over: string | null;
}

export interface DragMachine {
  drag: Drag | null;
  /** The click that follows a finished drag is not a selection. */
  ignoreClick: boolean;
}

export const idleDrag: DragMachine = { drag: null, ignoreClick: false };

export type DragEvent =
  | { type: "down"; caseId: string; pointerId: number; button: number; x: number; y: number }
  | { type: "move"; pointerId: number; x: number; y: number; columnAt: ColumnLookup }
  | { type: "up"; pointerId: number }
  | { type: "cancel"; pointerId: number }
  | { type: "click"; caseId: string };

/** The status of the column under a point, or null when the point is over no column. */
export type ColumnLookup = (x: number, y: number) => string | null;

export type DragEffect =
  { type: "select"; caseId: string } | { type: "status"; caseId: string; status: string };

export interface DragStep {
  machine: DragMachine;
  effects: DragEffect[];
}

/**
 * One step of the machine. `statusOf` gives a case's current status, so that a drop on the
 * case's own column (older status values included) selects it without a status change.
 */
export function dragStep(
  machine: DragMachine,
  event: DragEvent,
  statusOf: (caseId: string) => string | null,
): DragStep {
  const same = (drag: Drag | null, pointerId: number): drag is Drag =>
    drag !== null && drag.pointerId === pointerId;
  switch (event.type) {
    case "down": {
      if (event.button !== 0) return { machine, effects: [] };
      const drag: Drag = {
        caseId: event.caseId,
        pointerId: event.pointerId,
        originX: event.x,
        originY: event.y,
        x: event.x,
        y: event.y,
        active: false,
        over: null,
      };
      return { machine: { ...machine, drag }, effects: [] };
    }
    case "move": {
      const drag = machine.drag;
      if (!same(drag, event.pointerId)) return { machine, effects: [] };
      const distance = Math.hypot(event.x - drag.originX, event.y - drag.originY);
      const active = drag.active || distance >= DRAG_THRESHOLD;
      const over = active ? event.columnAt(event.x, event.y) : null;
      return {
        machine: { ...machine, drag: { ...drag, x: event.x, y: event.y, active, over } },
        effects: [],
      };
    }
    case "up":
    case "cancel": {
      const drag = machine.drag;
      if (!same(drag, event.pointerId)) return { machine, effects: [] };
      if (!drag.active) {
        return {
          machine: { ...machine, drag: null },
          effects: [{ type: "select", caseId: drag.caseId }],
        };
      }
      const effects: DragEffect[] = [];
      if (drag.over !== null) {
        effects.push({ type: "select", caseId: drag.caseId });
        const current = statusOf(drag.caseId);
        if (
          event.type === "up" &&
          current !== null &&
          normalizeStatus(current) !== normalizeStatus(drag.over)
        ) {
          effects.push({ type: "status", caseId: drag.caseId, status: drag.over });
        }
      }
      return { machine: { drag: null, ignoreClick: true }, effects };
    }
    case "click": {
      if (machine.ignoreClick) return { machine: { ...machine, ignoreClick: false }, effects: [] };
      return { machine, effects: [{ type: "select", caseId: event.caseId }] };
    }
  }
}

/** How far to scroll the row for a drag at `x`: 18 px toward a near edge, else 0. */
export function edgeScroll(x: number, row: { left: number; right: number }): number {
  if (x - row.left < EDGE_ZONE) return -EDGE_STEP;
  if (row.right - x < EDGE_ZONE) return EDGE_STEP;
  return 0;
}

/** The columns whose right edge lies more than 4 px beyond the row's right edge. */
export function countHiddenColumns(rowRight: number, columnRights: readonly number[]): number {
  return columnRights.filter((right) => right > rowRight + 4).length;
}

/** Where the floating copy goes: 12 px right of and below the pointer, on whole pixels. */
export function floatingPosition(x: number, y: number): { left: number; top: number } {
  return { left: Math.round(x + 12), top: Math.round(y + 12) };
}
