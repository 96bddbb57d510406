// Writing to a constituent: a "mailto:" address handed to the desktop's mail program. The
// page sets its location to the link; the host sees a navigation that leaves the program and
// gives it to the desktop, and the page stays where it is.

/**
 * The "mailto:" link of an address. Characters that would start a query, a fragment or an
 * escape are encoded, so an address from the service can never add a subject, copies or a
 * body to the message.
 */
export function mailtoHref(email: string): string {
  return `mailto:${email.replace(/[%?#&\s]/g, (c) => encodeURIComponent(c))}`;
}

/** The hand-over itself; one object, so that screen tests can watch it. */
export const mailLinks = {
  open(href: string): void {
    window.location.href = href;
  },
};

export function writeTo(email: string): void {
  mailLinks.open(mailtoHref(email));
}
