import { vi } from "vitest";
import { apiFetch } from "../../foundation/transport/api";

// A scripted stand-in for the transport: each call is answered by the handler, which sees
// the method, the service path and the parsed JSON body of the request.

export interface SentRequest {
  method: string;
  path: string;
  body: unknown;
  headers: Record<string, string>;
}

export type Answer = { status: number; body?: unknown; raw?: string } | "no-response";

export function fakeService(handler: (request: SentRequest) => Answer): SentRequest[] {
  const sent: SentRequest[] = [];
  vi.mocked(apiFetch).mockImplementation(async (input: string, init?: RequestInit) => {
    const headers: Record<string, string> = {};
    new Headers(init?.headers).forEach((value, name) => {
      headers[name] = value;
    });
    const request: SentRequest = {
      method: (init?.method ?? "GET").toUpperCase(),
      path: String(input),
      body: typeof init?.body === "string" ? (JSON.parse(init.body) as unknown) : undefined,
      headers,
    };
    sent.push(request);
    const answer = handler(request);
    if (answer === "no-response") throw new Error("Request failed.");
    const noBody = answer.status === 204 || answer.status === 205 || answer.status === 304;
    const text = answer.raw ?? (answer.body === undefined ? "" : JSON.stringify(answer.body));
    return new Response(noBody ? null : text, { status: answer.status });
  });
  return sent;
}
