// Session operations the screens call: asking for the session, choosing the
// active office at the service, and the sign-out procedure.
import { directedNavigate } from "../navigation/navigate";
import { clearActiveOrgId, clearLocalActivity } from "../stores/sessionStore";
import { clearApiCache } from "../transport/api";
import { authClient, type AuthResult, type SessionData } from "./authClient";

export { authClient, hasSessionUser } from "./authClient";
export type { AuthError, AuthResult, SessionData } from "./authClient";

/** Asks the service for the current session; rejects when the service is out of reach. */
export function getSession(): Promise<AuthResult<SessionData | null>> {
  return authClient.getSession();
}

/** Tells the service which office is active; rejects when the request cannot be sent. */
export function setActiveOrganization(organizationId: string) {
  return authClient.organization.setActive({ organizationId });
}

/**
 * Signs out: ends the session at the service (whatever the answer), forgets
 * the local case changes, empties the host's response cache and the active
 * office, and lands on the sign-in screen in place of the current page.
 */
export async function signOut(): Promise<void> {
  try {
    await authClient.signOut();
  } catch {
    // The procedure goes on; the sign-in screen asks for the session again.
  }
  clearLocalActivity();
  await clearApiCache();
  clearActiveOrgId();
  await directedNavigate("/login", { replace: true });
}
