// Loaders of the start route and the sign-in screen.
import { redirect } from "react-router";
import { LoadFailed, redirectToLogin } from "../data/request";
import { clearActiveOrgId, clearLocalActivity } from "../stores/sessionStore";
import { clearApiCache } from "../transport/api";
import { authClient, getSession, hasSessionUser } from "./auth";
import { handedAnswerFresh, takeEarlySession } from "./earlySession";
import { reportStartupMark } from "../transport/bridge";

/**
 * When the service keeps a session valid but refuses the workspace's own
 * requests (401 or 403), the workspace sends the user to "/login" and the
 * sign-in loader sends them straight back. The workspace loader reports each
 * such refusal here; a second one within a short window means the user is
 * caught in that cycle, and the sign-in loader breaks it by ending the session
 * and showing the form with a notice that says what happened. Visits to
 * "/login" themselves (Back, the sign-in link) count for nothing: with a
 * workspace that opens they keep forwarding to "/dashboard".
 */
const CYCLE_WINDOW_MS = 20_000;
const CYCLE_REFUSALS = 2;
let recentRefusals: number[] = [];

export const ACCESS_REFUSED_NOTICE =
  "Ombrel couldn't open your workspace with this account, so you were signed out. Sign in again, or ask an office admin to check your access.";

/** The workspace loader met 401 or 403 on its own requests while the session looked valid. */
export function noteWorkspaceRefused(now = Date.now()): void {
  recentRefusals = recentRefusals.filter((time) => now - time < CYCLE_WINDOW_MS);
  recentRefusals.push(now);
}

/**
 * Forgets the refusals counted so far and a signed-out answer the start loader left for the
 * sign-in loader (the workspace opened, a sign-in by hand, and tests).
 */
export function resetForwardCycle(): void {
  recentRefusals = [];
  signedOutAt = null;
}

function caughtInCycle(now: number): boolean {
  recentRefusals = recentRefusals.filter((time) => now - time < CYCLE_WINDOW_MS);
  return recentRefusals.length >= CYCLE_REFUSALS;
}

async function askForSession(early: ReturnType<typeof getSession> | null = null) {
  try {
    return await (early ?? getSession());
  } catch {
    throw new LoadFailed(null);
  }
}

/**
 * The moment the start loader found nobody signed in. The sign-in loader that its redirect runs
 * next takes that answer instead of asking the service again, so that opening the program waits
 * for one look-up, not two. Taken once and only while fresh: any other visit to "/login" asks.
 */
let signedOutAt: number | null = null;

function takeSignedOutAnswer(now: number): boolean {
  const fresh = signedOutAt !== null && handedAnswerFresh(signedOutAt, now);
  signedOutAt = null;
  return fresh;
}

/** "/": to the workspace when signed in, to the sign-in screen otherwise. */
export async function startLoader() {
  const session = await askForSession(takeEarlySession());
  reportStartupMark("session");
  if (hasSessionUser(session)) {
    signedOutAt = null;
    return redirect("/dashboard");
  }
  signedOutAt = Date.now();
  return redirectToLogin();
}

export interface SignInLoaderData {
  /** Shown above the form when the sign-in screen had to end a session. */
  notice: string | null;
}

/** "/login": to the workspace when signed in; otherwise the form, with the local case changes forgotten. */
export async function signInLoader(): Promise<SignInLoaderData | Response> {
  const session = takeSignedOutAnswer(Date.now())
    ? { data: null, error: null }
    : await askForSession();
  if (hasSessionUser(session)) {
    if (!caughtInCycle(Date.now())) return redirect("/dashboard");
    resetForwardCycle();
    try {
      await authClient.signOut();
    } catch {
      // Out of reach: the form shows all the same, with the notice.
    }
    await clearApiCache();
    clearLocalActivity();
    clearActiveOrgId();
    return { notice: ACCESS_REFUSED_NOTICE };
  }
  resetForwardCycle();
  clearLocalActivity();
  reportStartupMark("login");
  return { notice: null };
}
