// A value outside React's state that components read in parts: each reader re-renders only when
// its own part changes (a drag step, a keystroke in a draft), not with every change of the value.
import { useSyncExternalStore } from "react";

export interface ValueStore<T> {
  get: () => T;
  /** Sets the value and tells the readers; the same value again tells nobody. */
  set: (next: T) => void;
  subscribe: (listener: () => void) => () => void;
}

export function createValueStore<T>(initial: T): ValueStore<T> {
  let value = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set: (next) => {
      if (Object.is(next, value)) return;
      value = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** Hook: the part `select` picks of the store's value; re-renders when that part changes. */
export function useStoreValue<T, S>(
  store: Pick<ValueStore<T>, "get" | "subscribe">,
  select: (value: T) => S,
): S {
  const read = () => select(store.get());
  return useSyncExternalStore(store.subscribe, read, read);
}
