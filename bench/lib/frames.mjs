// Placing long frames of a pointer drag: the end time of every frame and the moments of the
// press and the release, so that a frame over a limit can be told as at the drag's start (its
// first 100 ms), while dragging or after the release.

/** Run before the drag: starts stamping frame ends and listens for the press and release. */
export const PLACE_FRAMES_START = `
  window.__marks = {};
  for (const type of ["pointerdown", "pointerup"]) {
    window.addEventListener(type, () => { window.__marks[type] = performance.now(); }, { capture: true, once: true });
  }
  window.__ends = [];
  const stamp = (now) => { window.__ends.push(now); window.__endLoop = requestAnimationFrame(stamp); };
  window.__endLoop = requestAnimationFrame(stamp);`;

/** Run after the drag with the limit in ms: ["NN ms while dragging", ...] for each longer frame. */
export const PLACE_FRAMES_STOP = `
  const limit = arguments[0];
  cancelAnimationFrame(window.__endLoop);
  const { pointerdown: down, pointerup: up } = window.__marks;
  const ends = window.__ends;
  const out = [];
  for (let i = 1; i < ends.length; i++) {
    const length = ends[i] - ends[i - 1];
    if (length <= limit) continue;
    const where = down === undefined || ends[i] < down ? "before the press"
      : up === undefined || ends[i - 1] < up ? (ends[i - 1] < down + 100 ? "at the drag's start" : "while dragging")
      : "after the release";
    out.push(Math.round(length) + " ms " + where);
  }
  return out;`;
