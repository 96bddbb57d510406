// Work that should land after the frame now being prepared has been drawn: a requestAnimationFrame
// callback runs just before that frame's paint, and a zero-delay timer set from it runs once the
// paint is done. Used to keep secondary work (the peek of a newly selected case, a start-up mark)
// out of the frame that shows the primary change.

/** Runs `then` once the next frame has been drawn. Returns a function that cancels it. */
export function afterNextFrame(then: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let done = false;
  const frame = requestAnimationFrame(() => {
    if (done) return;
    timer = setTimeout(() => {
      if (done) return;
      done = true;
      then();
    }, 0);
  });
  return () => {
    if (done) return;
    done = true;
    cancelAnimationFrame(frame);
    if (timer !== undefined) clearTimeout(timer);
  };
}
