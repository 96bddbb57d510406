import { clearLocalActivity } from "../../foundation/stores/sessionStore";
import { apiFetch } from "../../foundation/transport/api";
import type { RequestReason } from "./errors";

export interface ServiceAnswer {
  status: number;
  /** The parsed JSON body; null for 204 and 205 and for a body that does not parse. */
  body: unknown;
}

export type ErrorFactory = (reason: RequestReason) => Error;

export function isSuccess(status: number): boolean {
  return status >= 200 && status <= 299;
}

/** Options for a write: JSON body with its content type. */
export function jsonRequest(method: string, body: unknown): RequestInit {
  return {
    method,
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  };
}

/**
 * The one request step of the casework clients: no answer is "offline", 401 clears the
 * locally kept case changes, 401 and 403 are "unauthorized"; every other status is handed
 * back with the parsed body for the operation to judge.
 */
export async function caseworkRequest(
  path: string,
  init: RequestInit | undefined,
  fail: ErrorFactory,
): Promise<ServiceAnswer> {
  let response: Response;
  try {
    response = await apiFetch(path, init);
  } catch {
    throw fail("offline");
  }
  if (response.status === 401) clearLocalActivity();
  if (response.status === 401 || response.status === 403) throw fail("unauthorized");
  if (response.status === 204 || response.status === 205)
    return { status: response.status, body: null };
  let body: unknown = null;
  try {
    const text = await response.text();
    body = text === "" ? null : (JSON.parse(text) as unknown);
  } catch {
    body = null;
  }
  return { status: response.status, body };
}
