// A stand-in for the host's command bridge in unit tests: answers api_request
// from a table of routes and records every command it receives. Used with
//   vi.mock("<path>/transport/bridge", () => fakeBridgeModule())
import { vi } from "vitest";
import type { ApiRequest, ApiResponse } from "../transport/api";

export interface FakeAnswer {
  status: number;
  body?: unknown;
  headers?: [string, string][];
}

type Route = (
  request: ApiRequest,
) => FakeAnswer | "unreachable" | Promise<FakeAnswer | "unreachable">;

export interface FakeHost {
  routes: Map<string, Route>;
  commands: Array<{ cmd: string; args: Record<string, unknown> }>;
  requests: ApiRequest[];
  /** Answers "<METHOD> <path>" with a fixed answer, a function, or no answer at all. */
  on(key: string, answer: FakeAnswer | Route | "unreachable"): void;
  failCommand(cmd: string): void;
  /** Sends a host event to the page's subscribers. */
  emit(name: string, payload?: unknown): void;
  reset(): void;
  bodyOf(request: ApiRequest): unknown;
}

function encode(body: unknown): string {
  if (body === undefined) return "";
  const text = typeof body === "string" ? body : JSON.stringify(body);
  return btoa(String.fromCharCode(...new TextEncoder().encode(text)));
}

export const fakeHost: FakeHost = {
  routes: new Map(),
  commands: [],
  requests: [],
  on(key, answer) {
    this.routes.set(key, typeof answer === "function" ? answer : () => answer);
  },
  failCommand(cmd) {
    failing.add(cmd);
  },
  emit(name, payload = null) {
    for (const handler of [...(subscribers.get(name) ?? [])]) handler(payload);
  },
  reset() {
    this.routes.clear();
    this.commands.length = 0;
    this.requests.length = 0;
    failing.clear();
  },
  bodyOf(request) {
    if (request.body?.kind !== "json") return undefined;
    return JSON.parse(request.body.text) as unknown;
  },
};

const failing = new Set<string>();
const subscribers = new Map<string, Set<(payload: unknown) => void>>();

function listenHostEvent(name: string, handler: (payload: unknown) => void): () => void {
  const set = subscribers.get(name) ?? new Set();
  subscribers.set(name, set);
  set.add(handler);
  return () => set.delete(handler);
}

async function invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  fakeHost.commands.push({ cmd, args });
  if (failing.has(cmd)) throw new Error(`${cmd} refused`);
  if (cmd !== "api_request") return null;
  const request = args.request as ApiRequest;
  fakeHost.requests.push(request);
  const route = fakeHost.routes.get(`${request.method} ${request.path}`);
  if (!route) throw new Error(`no route for ${request.method} ${request.path}`);
  const answer = await route(request);
  if (answer === "unreachable") throw new Error("Request failed.");
  const record: ApiResponse = {
    status: answer.status,
    statusText: "",
    headers: answer.headers ?? [["content-type", "application/json"]],
    // A Blob stands for a body the host handed over in parts (asked for with bodyInParts).
    body:
      answer.body instanceof Blob && args.bodyInParts === true ? answer.body : encode(answer.body),
  };
  return record;
}

/** The module that replaces transport/bridge in tests. */
export function fakeBridgeModule() {
  return {
    invoke: vi.fn(invoke),
    // Screens see files written as Base64, as when the page cannot hand bytes to the host.
    handOverBytes: vi.fn(async () => null),
    listenHostEvent: vi.fn(listenHostEvent),
    // Only a host started by the start-up benchmark records start-up moments.
    startupMarksWanted: () => false,
    reportStartupMark: () => undefined,
  };
}
