// Long lists that grow after their first frame: the first items (more than a screen holds)
// are drawn at once, the rest joins a chunk per frame, so a list of thousands shows as soon as
// one screenful is ready and what the user sees is the same as with everything drawn.
import { useEffect, useState } from "react";

/**
 * Hook: how many of `total` items to draw now. Starts at `first` and grows by `step` after
 * each painted frame until every item is drawn; it never shrinks while the list is mounted,
 * so a list that changes (a card moved, a search answered) keeps what it showed.
 */
export function useProgressiveCount(total: number, first: number, step: number): number {
  const [count, setCount] = useState(first);
  useEffect(() => {
    if (count >= total) return undefined;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // After the next paint: the frame that shows the first items is not held up by the rest.
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setCount((current) => current + step), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [count, total, step]);
  return Math.min(count, total);
}
