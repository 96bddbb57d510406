// The authentication client: the service's endpoints under "/api/auth" with
// the organization extension's set-active operation, and the password reset
// request. Every request goes through apiFetch with its service path, so it
// crosses the host bridge like any other call and the session cookie stays in
// the host.
import { apiFetch } from "../transport/api";

/** The service path under which the authentication endpoints live. */
export const AUTH_BASE_PATH = "/api/auth";

/** Set when the service answered outside 200–299. */
export interface AuthError {
  status: number;
  statusText: string;
  message?: string;
  code?: string;
}

/** `data` is the parsed JSON of a 2xx answer, else null; `error` is set for any other status. */
export interface AuthResult<T> {
  data: T | null;
  error: AuthError | null;
}

export interface SessionData {
  session: Record<string, unknown> | null;
  user: Record<string, unknown> | null;
}

async function readJson(response: Response): Promise<unknown> {
  let text = "";
  try {
    text = await response.text();
  } catch {
    return null;
  }
  if (!text) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

/**
 * One authentication request. A failure of the transport is not turned into
 * `error`: the returned promise rejects with "Request failed.".
 */
async function authRequest<T>(
  path: string,
  method: "GET" | "POST",
  body?: Record<string, unknown>,
): Promise<AuthResult<T>> {
  const response = await apiFetch(`${AUTH_BASE_PATH}${path}`, {
    method,
    credentials: "include",
    headers:
      body === undefined
        ? { accept: "application/json" }
        : { "content-type": "application/json", accept: "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const parsed = await readJson(response);
  if (response.ok) return { data: parsed as T, error: null };
  const details = parsed && typeof parsed === "object" ? (parsed as Record<string, unknown>) : {};
  return {
    data: null,
    error: {
      status: response.status,
      statusText: response.statusText,
      message: typeof details.message === "string" ? details.message : undefined,
      code: typeof details.code === "string" ? details.code : undefined,
    },
  };
}

export const authClient = {
  getSession: () => authRequest<SessionData | null>("/get-session", "GET"),
  signIn: {
    email: ({ email, password }: { email: string; password: string }) =>
      authRequest<Record<string, unknown>>("/sign-in/email", "POST", { email, password }),
  },
  signOut: () => authRequest<Record<string, unknown>>("/sign-out", "POST", {}),
  organization: {
    setActive: ({ organizationId }: { organizationId: string }) =>
      authRequest<Record<string, unknown>>("/organization/set-active", "POST", { organizationId }),
  },
  /** Asks for a reset link; `client` "desktop" makes the finished reset lead back to the program. */
  requestPasswordReset: ({ email }: { email: string }) =>
    authRequest<Record<string, unknown>>("/request-password-reset", "POST", {
      email,
      client: "desktop",
    }),
};

/** True when a get-session answer says somebody is signed in. */
export function hasSessionUser(result: AuthResult<SessionData | null>): boolean {
  const data = result.data;
  return Boolean(data && typeof data === "object" && data.user && typeof data.user === "object");
}
