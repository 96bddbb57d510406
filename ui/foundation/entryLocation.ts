/**
 * The host opens the window on "index.html", so the page starts at
 * "/index.html". The route tree knows that document as "/": rewrite the
 * address in place (query and fragment kept) before the router reads it.
 */
export function normalizeEntryLocation(
  target: Pick<Window, "location" | "history"> = window,
): void {
  const { pathname, search, hash } = target.location;
  if (pathname !== "/index.html") return;
  target.history.replaceState(target.history.state, "", `/${search}${hash}`);
}
