// The one module that knows the host's command bridge. Everything else goes
// through apiFetch/clearApiCache (api.ts) and listenHostEvent.

type HostEventHandler = (payload: unknown) => void;

interface OmbrelMessageHandler {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown>;
}

interface HostWindow {
  webkit?: { messageHandlers?: { ombrel?: OmbrelMessageHandler } };
  __ombrelHostEvent?: (eventName: string, payload: unknown) => void;
  __ombrelHostBytes?: (id: unknown, bytes: unknown, kind?: unknown) => boolean;
}

function hostWindow(): HostWindow | undefined {
  return typeof window === "undefined" ? undefined : (window as unknown as HostWindow);
}

// Large byte members of an answer (a big response body) are handed over by the host as a
// Uint8Array just before the answer itself, which then holds {hostBytes: id} in their place.
const hostBytes = new Map<string, { bytes: Uint8Array; at: number }>();
// A body asked for in parts comes while the host still reads it: each part is made a Blob as it
// arrives, so that copying it into the engine's store overlaps the rest of the transfer, and the
// answer then holds {hostParts: id, count} for the Blob of those parts.
const hostParts = new Map<string, { parts: Blob[]; at: number }>();
// Bytes whose answer never came or never named them (the page was loaded anew while the host
// still sent them, or the answer failed after the hand-over) are forgotten once nothing came
// for them for this long; an answer follows its bytes at once.
const HANDED_KEEP_MS = 60_000;

function forgetStale(now: number) {
  for (const map of [hostBytes, hostParts]) {
    for (const [id, entry] of map) {
      if (now - entry.at > HANDED_KEEP_MS) map.delete(id);
    }
  }
}

function receiveHostBytes(id: unknown, bytes: unknown, kind?: unknown): boolean {
  if (typeof id !== "string") return false;
  if (kind === "drop") {
    hostParts.delete(id);
    return true;
  }
  if (!(bytes instanceof Uint8Array)) return false;
  const now = Date.now();
  forgetStale(now);
  if (kind === "part") {
    const part = new Blob([bytes as Uint8Array<ArrayBuffer>]);
    const entry = hostParts.get(id);
    if (entry) {
      entry.parts.push(part);
      entry.at = now;
    } else {
      hostParts.set(id, { parts: [part], at: now });
    }
    return true;
  }
  if (kind !== undefined) return false;
  hostBytes.set(id, { bytes, at: now });
  return true;
}

function installBytesReceiver() {
  const w = hostWindow();
  if (w && w.__ombrelHostBytes !== receiveHostBytes) w.__ombrelHostBytes = receiveHostBytes;
}

function claimHostBytes(answer: unknown): unknown {
  if (!answer || typeof answer !== "object" || Array.isArray(answer)) return answer;
  const members = answer as Record<string, unknown>;
  for (const [name, value] of Object.entries(members)) {
    if (!value || typeof value !== "object") continue;
    const {
      hostBytes: id,
      hostParts: partsId,
      count,
    } = value as {
      hostBytes?: unknown;
      hostParts?: unknown;
      count?: unknown;
    };
    if (typeof partsId === "string") {
      const entry = hostParts.get(partsId);
      hostParts.delete(partsId);
      if (!entry || entry.parts.length !== count) {
        throw new Error("The bytes of the host's answer went missing.");
      }
      members[name] = new Blob(entry.parts);
      continue;
    }
    if (typeof id !== "string") continue;
    const bytes = hostBytes.get(id)?.bytes;
    hostBytes.delete(id);
    if (!bytes) throw new Error("The bytes of the host's answer went missing.");
    members[name] = bytes;
  }
  return answer;
}

installBytesReceiver();

/** Invokes a host command and resolves with its answer; rejects when the host refuses or is absent. */
export async function invoke<T = unknown>(
  cmd: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const handler = hostWindow()?.webkit?.messageHandlers?.ombrel;
  if (!handler || typeof handler.postMessage !== "function") {
    throw new Error("The host bridge is not available.");
  }
  installBytesReceiver();
  return claimHostBytes(await handler.postMessage({ cmd, args })) as T;
}

function readBytes(blob: Blob): Promise<ArrayBuffer> {
  if (typeof blob.arrayBuffer === "function") return blob.arrayBuffer();
  // Older Blob implementations without arrayBuffer().
  return new Promise<ArrayBuffer>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

/** Where a page of the program's own scheme hands bytes to the host (answered with their id). */
const HAND_OVER_URL = "app://localhost/host-bytes";

/** The largest part of a file handed over at once: the page copies each part in one task. */
export const HAND_OVER_PART = 4 * 1024 * 1024;

async function handOverPart(part: Blob, to: string | null): Promise<string | null> {
  // The bytes are read first: a request body that is a file reference does not reach the
  // host's scheme handler whole. The host keeps them only when all `size` bytes arrived.
  const buffer = await readBytes(part);
  const continued = to ? `&to=${to}` : "";
  const response = await fetch(`${HAND_OVER_URL}?size=${buffer.byteLength}${continued}`, {
    method: "POST",
    body: buffer,
  });
  if (!response.ok) return null;
  const id = (await response.text()).trim();
  if (!/^[0-9a-f]{32}$/.test(id)) return null;
  return to === null || id === to ? id : null;
}

/**
 * Hands a file's bytes to the host ahead of a command, so that they never travel as text in a
 * message: the page posts them to its own scheme, the host keeps them and answers with an id
 * that a command then names ({"hostBytes": id}). A large file goes in parts of HAND_OVER_PART
 * bytes, each added to the first part's id, so that no single task of the page copies the
 * whole file. Resolves with that id, or with null when the page cannot hand bytes over (not
 * served by the host) or the host did not keep them; the caller then sends the bytes as Base64
 * text.
 */
export async function handOverBytes(bytes: Blob): Promise<string | null> {
  if (typeof location === "undefined" || location.protocol !== "app:") return null;
  if (typeof fetch !== "function") return null;
  try {
    let id = await handOverPart(bytes.slice(0, HAND_OVER_PART), null);
    for (let at = HAND_OVER_PART; id && at < bytes.size; at += HAND_OVER_PART) {
      id = await handOverPart(bytes.slice(at, at + HAND_OVER_PART), id);
    }
    return id;
  } catch {
    return null;
  }
}

const listeners = new Map<string, Set<HostEventHandler>>();

function dispatchHostEvent(eventName: string, payload: unknown) {
  const handlers = listeners.get(eventName);
  if (!handlers) return;
  for (const handler of [...handlers]) {
    try {
      handler(payload);
    } catch (error) {
      // One faulty handler must not keep the event from the others.
      console.error(error);
    }
  }
}

function installDispatcher() {
  const w = hostWindow();
  if (w && w.__ombrelHostEvent !== dispatchHostEvent) {
    w.__ombrelHostEvent = dispatchHostEvent;
  }
}

/**
 * Subscribes to a host event. The host is asked to deliver the event when the
 * first handler for it arrives and to stop when the last one leaves. Returns
 * the unsubscribe function. A refused subscription is ignored: the handler
 * simply never runs.
 */
export function listenHostEvent(name: string, handler: HostEventHandler): () => void {
  installDispatcher();
  let handlers = listeners.get(name);
  if (!handlers) {
    handlers = new Set();
    listeners.set(name, handlers);
  }
  const first = handlers.size === 0;
  // A wrapper keeps each subscription distinct even when the same function subscribes twice.
  const entry: HostEventHandler = (payload) => handler(payload);
  handlers.add(entry);
  if (first) invoke("listen", { event: name }).catch(() => undefined);

  let active = true;
  return () => {
    if (!active) return;
    active = false;
    const current = listeners.get(name);
    if (!current) return;
    current.delete(entry);
    if (current.size === 0) {
      listeners.delete(name);
      invoke("unlisten", { event: name }).catch(() => undefined);
    }
  };
}

// Start-up benchmark: a host started for it (bench/startup) gives the page a second handler,
// "ombrelBench", which takes the name of a start-up moment. Other hosts have none, and the page
// then reports nothing.
interface BenchMarkHandler {
  postMessage(mark: string): unknown;
}

function benchMarkHandler(): BenchMarkHandler | undefined {
  const handlers = hostWindow()?.webkit?.messageHandlers as
    { ombrelBench?: BenchMarkHandler } | undefined;
  const handler = handlers?.ombrelBench;
  return handler && typeof handler.postMessage === "function" ? handler : undefined;
}

/** Whether the host records start-up moments (only when started by the start-up benchmark). */
export function startupMarksWanted(): boolean {
  return benchMarkHandler() !== undefined;
}

/** Tells a benchmarking host that a start-up moment was reached; nothing otherwise. */
export function reportStartupMark(mark: string): void {
  try {
    benchMarkHandler()?.postMessage(mark);
  } catch {
    // The moments are figures for the benchmark only; the UI never depends on them.
  }
}
