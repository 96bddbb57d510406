// The JSON request routine of route loaders and panes, and the sign-in redirect.
import { isRouteErrorResponse, redirect } from "react-router";
import { clearLocalActivity } from "../stores/sessionStore";
import { apiFetch, type ApiFetchInit } from "../transport/api";

/** A failed load: `status` is the HTTP status of the answer, or null when none came. */
export class LoadFailed extends Error {
  readonly status: number | null;

  constructor(status: number | null) {
    super("Request failed.");
    this.name = "LoadFailed";
    this.status = status;
  }
}

/** Forgets the local case changes and answers with a redirect to the sign-in screen. */
export function redirectToLogin(): Response {
  clearLocalActivity();
  return redirect("/login");
}

/** The target of a thrown redirect answer, or null for anything else. */
export function redirectLocation(error: unknown): string | null {
  if (!(error instanceof Response)) return null;
  if (error.status < 300 || error.status > 399) return null;
  return error.headers.get("Location");
}

/** True for a failed load or a route error answer with the status 404. */
export function isNotFound(error: unknown): boolean {
  if (error instanceof LoadFailed) return error.status === 404;
  if (isRouteErrorResponse(error)) return error.status === 404;
  if (error instanceof Response) return error.status === 404;
  return false;
}

/**
 * Reads a JSON answer from the service. A 401 or 403 throws the sign-in
 * redirect; any other failure raises LoadFailed.
 */
export async function requestJson<T = unknown>(path: string, options?: ApiFetchInit): Promise<T> {
  let response: Response;
  try {
    response = await apiFetch(path, options);
  } catch {
    throw new LoadFailed(null);
  }
  if (response.status === 401 || response.status === 403) throw redirectToLogin();
  if (response.status < 200 || response.status > 299) throw new LoadFailed(response.status);
  try {
    return JSON.parse(await response.text()) as T;
  } catch {
    throw new LoadFailed(response.status);
  }
}
