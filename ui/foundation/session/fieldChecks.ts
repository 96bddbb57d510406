// Checks of the sign-in fields made by the form itself: the web view shows no validation
// bubble of its own, so each problem is said in a short line under its field.

/** The browser's own rule for a valid e-mail address (a local part, "@", and a host name). */
const EMAIL_SHAPE =
  /^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$/;

export const EMAIL_MISSING = "Enter your email address.";
export const EMAIL_MALFORMED = "Enter a full email address, like name@example.ca.";
export const PASSWORD_MISSING = "Enter your password.";

/** What is wrong with an e-mail field's text, or null when it can be sent. */
export function emailProblem(value: string): string | null {
  const address = value.trim();
  if (address === "") return EMAIL_MISSING;
  return EMAIL_SHAPE.test(address) ? null : EMAIL_MALFORMED;
}

/** What is wrong with a password field's text, or null when it can be sent. */
export function passwordProblem(value: string): string | null {
  return value === "" ? PASSWORD_MISSING : null;
}

/** The text of a named field of a form ("" when there is none). */
export function fieldText(form: HTMLFormElement, name: string): string {
  const value = new FormData(form).get(name);
  return typeof value === "string" ? value : "";
}

/** A named input of a form, to move the focus to. */
export function fieldElement(form: HTMLFormElement, name: string): HTMLElement | null {
  const element = form.elements.namedItem(name);
  return element instanceof HTMLElement ? element : null;
}
