// The start route's session look-up, asked as the UI's script starts to run, before React and
// the router are evaluated: its answer is then waiting when the start loader asks, and the first
// screen can be rendered in the task that follows the script, ahead of the page's first frame.
import { authClient } from "./authClient";

type Answer = ReturnType<typeof authClient.getSession>;

/**
 * How long an answer handed from one step of opening the program to the next stays good: taken
 * later than that, the taker asks the service itself.
 */
const HANDED_ANSWER_MS = 2_000;

/** Whether an answer handed over at `at` may still be taken at `now`. */
export function handedAnswerFresh(at: number, now: number): boolean {
  return now - at >= 0 && now - at < HANDED_ANSWER_MS;
}

let early: { answer: Answer; at: number } | null = null;

/** Asks for the session now, for the start loader to take. */
export function askSessionEarly(now = Date.now()): void {
  const answer = authClient.getSession();
  // A failure is the start loader's to handle when it takes the answer; unhandled until then.
  answer.catch(() => undefined);
  early = { answer, at: now };
}

/** The early answer, once and only while fresh; null when there is none to take. */
export function takeEarlySession(now = Date.now()): Answer | null {
  const taken = early;
  early = null;
  if (!taken || !handedAnswerFresh(taken.at, now)) return null;
  return taken.answer;
}
