// Loaders of the start route and the sign-in screen.
import { redirect } from "react-router";
import { LoadFailed, redirectToLogin } from "../data/request";
import { clearLocalActivity } from "../stores/sessionStore";
import { clearApiCache } from "../transport/api";
import { authClient, getSession, hasSessionUser } from "./auth";

/**
 * When the service keeps a session valid but refuses the workspace's own
 * requests (403), the workspace sends the user to "/login" and the sign-in
 * loader sends them straight back. The sign-in loader remembers when it last
 * forwarded a signed-in user; a third forward within a short window means the
 * user is caught in that cycle. The loop is then broken by ending the session
 * and showing the sign-in form with a notice that says what happened.
 */
const CYCLE_WINDOW_MS = 20_000;
const CYCLE_FORWARDS = 3;
let recentForwards: number[] = [];

export const ACCESS_REFUSED_NOTICE =
  "Ombrel couldn't open your workspace with this account, so you were signed out. Sign in again, or ask an office admin to check your access.";

/** Forgets the forwards counted so far (after a sign-in by hand, and in tests). */
export function resetForwardCycle(): void {
  recentForwards = [];
}

function caughtInCycle(now: number): boolean {
  recentForwards = recentForwards.filter((time) => now - time < CYCLE_WINDOW_MS);
  recentForwards.push(now);
  if (recentForwards.length < CYCLE_FORWARDS) return false;
  recentForwards = [];
  return true;
}

async function askForSession() {
  try {
    return await getSession();
  } catch {
    throw new LoadFailed(null);
  }
}

/** "/": to the workspace when signed in, to the sign-in screen otherwise. */
export async function startLoader() {
  const session = await askForSession();
  if (hasSessionUser(session)) return redirect("/dashboard");
  return redirectToLogin();
}

export interface SignInLoaderData {
  /** Shown above the form when the sign-in screen had to end a session. */
  notice: string | null;
}

/** "/login": to the workspace when signed in; otherwise the form, with the local case changes forgotten. */
export async function signInLoader(): Promise<SignInLoaderData | Response> {
  const session = await askForSession();
  if (hasSessionUser(session)) {
    if (!caughtInCycle(Date.now())) return redirect("/dashboard");
    try {
      await authClient.signOut();
    } catch {
      // Out of reach: the form shows all the same, with the notice.
    }
    await clearApiCache();
    clearLocalActivity();
    return { notice: ACCESS_REFUSED_NOTICE };
  }
  clearLocalActivity();
  return { notice: null };
}
