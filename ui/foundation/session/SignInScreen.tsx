import { useEffect, useRef, useState, type FormEvent } from "react";
import { Link, useLoaderData } from "react-router";
import { Eye, EyeOff, Info } from "lucide-react";
import { isBrowserOnline, onlineStatus } from "../data/online";
import { directedNavigate } from "../navigation/navigate";
import { primaryButton, textField } from "../ui/controls";
import { cx } from "../ui/cx";
import { PaperBackdrop } from "../ui/PaperBackdrop";
import { usePageTitle } from "../ui/pageTitle";
import { ErrorState } from "../ui/states";
import { authClient } from "./auth";
import { emailProblem, fieldElement, fieldText, passwordProblem } from "./fieldChecks";
import { resetForwardCycle, type SignInLoaderData } from "./loaders";
import { useStartupMarks } from "./startupMarks";

/** The error state of the form: none, the offline marker, or a message. */
const OFFLINE = Symbol("offline");
type SignInError = null | typeof OFFLINE | string;

export const MISMATCH_MESSAGE =
  "That email and password don't match. Check for typos and try again.";
export const UNREACHABLE_MESSAGE = "Couldn't reach Ombrel. Try again in a moment.";

export function SignInScreen() {
  usePageTitle("Sign in — Ombrel CRM");
  const loaded = useLoaderData() as SignInLoaderData | undefined;
  const online = onlineStatus();
  const [error, setError] = useState<SignInError>(null);
  const [pending, setPending] = useState(false);
  const [showPassword, setShowPassword] = useState(false);
  const [notice, setNotice] = useState(loaded?.notice ?? null);
  // Problems the form found in its own fields before sending anything.
  const [problems, setProblems] = useState<{ email: string | null; password: string | null }>({
    email: null,
    password: null,
  });
  // Where the focus goes once a failed attempt has been drawn (the button is enabled again).
  const [refocus, setRefocus] = useState<{ target: "password" | "submit" } | null>(null);
  const passwordRef = useRef<HTMLInputElement>(null);
  const submitRef = useRef<HTMLButtonElement>(null);
  const pictureRef = useRef<HTMLImageElement>(null);
  useStartupMarks(pictureRef);

  useEffect(() => {
    if (refocus === null) return;
    if (refocus.target === "password") passwordRef.current?.select();
    const element = refocus.target === "password" ? passwordRef.current : submitRef.current;
    element?.focus();
  }, [refocus]);

  // The error line gives way to the offline notice, and the fields are marked only while it shows.
  const message = online && typeof error === "string" ? error : null;
  const clearError = () => setError(null);

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (pending) return;
    const form = event.currentTarget;
    const email = fieldText(form, "email");
    const password = fieldText(form, "password");
    const found = { email: emailProblem(email), password: passwordProblem(password) };
    setProblems(found);
    if (found.email || found.password) {
      setError(null);
      fieldElement(form, found.email ? "email" : "password")?.focus();
      return;
    }
    if (!isBrowserOnline()) {
      setError(OFFLINE);
      return;
    }
    setError(null);
    setNotice(null);
    setPending(true);
    try {
      const result = await authClient.signIn.email({ email: email.trim(), password });
      setPending(false);
      if (!isBrowserOnline()) {
        setError(OFFLINE);
        setRefocus({ target: "submit" });
        return;
      }
      if (result.error) {
        setError(MISMATCH_MESSAGE);
        setRefocus({ target: "password" });
        return;
      }
      resetForwardCycle();
      await directedNavigate("/dashboard");
    } catch {
      setPending(false);
      setError(isBrowserOnline() ? UNREACHABLE_MESSAGE : OFFLINE);
      setRefocus({ target: "submit" });
    }
  }

  const describedBy = (...ids: Array<string | false>) =>
    ids.filter((id): id is string => Boolean(id)).join(" ") || undefined;

  return (
    <>
      <PaperBackdrop besideSidebar={false} />
      <main className="flex min-h-screen flex-col items-center justify-center gap-6 px-4 py-10">
        <div className="grid w-full max-w-sm animate-pop-in overflow-hidden rounded-2xl border border-line bg-card shadow-[0_24px_60px_-28px_rgba(123,63,196,0.45),0_2px_6px_-2px_rgba(123,63,196,0.12)] md:max-w-4xl md:grid-cols-2">
          <form noValidate onSubmit={submit} className="flex flex-col gap-5 p-6 md:p-10">
            <h1 className="font-serif text-3xl leading-tight font-semibold tracking-tight text-ink">
              Welcome back to Ombrel
            </h1>

            {notice ? (
              <p
                role="status"
                className="flex gap-2 rounded-card border border-primary/20 bg-accent px-3 py-2.5 text-sm text-accent-foreground"
              >
                <Info aria-hidden className="mt-0.5 size-4 shrink-0" />
                <span>{notice}</span>
              </p>
            ) : null}

            <div className="flex flex-col gap-2">
              <label htmlFor="sign-in-email" className="text-sm font-medium text-ink">
                Email
              </label>
              <input
                id="sign-in-email"
                name="email"
                type="email"
                required
                autoComplete="email"
                autoFocus
                placeholder="alex@riding-office.ca"
                aria-invalid={message || problems.email ? true : undefined}
                aria-describedby={describedBy(problems.email !== null && "sign-in-email-problem")}
                onChange={() => {
                  clearError();
                  setProblems((current) => ({ ...current, email: null }));
                }}
                className={textField}
              />
              {problems.email ? (
                <p id="sign-in-email-problem" className="text-sm text-destructive">
                  {problems.email}
                </p>
              ) : null}
            </div>

            <div className="flex flex-col gap-2">
              <div className="flex items-center">
                <label htmlFor="sign-in-password" className="text-sm font-medium text-ink">
                  Password
                </label>
                <Link
                  to="/forgot-password"
                  className="ml-auto text-sm text-secondary-text underline-offset-4 hover:text-primary hover:underline"
                >
                  Forgot password?
                </Link>
              </div>
              <div className="relative">
                <input
                  ref={passwordRef}
                  id="sign-in-password"
                  name="password"
                  type={showPassword ? "text" : "password"}
                  required
                  autoComplete="current-password"
                  aria-invalid={message || problems.password ? true : undefined}
                  aria-describedby={describedBy(
                    problems.password !== null && "sign-in-password-problem",
                    message !== null && "sign-in-error",
                  )}
                  onChange={() => {
                    clearError();
                    setProblems((current) => ({ ...current, password: null }));
                  }}
                  className={cx(textField, "pr-10")}
                />
                <button
                  type="button"
                  aria-label={showPassword ? "Hide password" : "Show password"}
                  aria-pressed={showPassword}
                  onClick={() => setShowPassword((shown) => !shown)}
                  className="absolute inset-y-0 right-0 flex w-10 items-center justify-center rounded-r-card text-muted-foreground transition-colors hover:text-primary focus-visible:text-primary focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-primary"
                >
                  {showPassword ? (
                    <EyeOff aria-hidden className="size-4" />
                  ) : (
                    <Eye aria-hidden className="size-4" />
                  )}
                </button>
              </div>
              {problems.password ? (
                <p id="sign-in-password-problem" className="text-sm text-destructive">
                  {problems.password}
                </p>
              ) : null}
            </div>

            {!online ? (
              <ErrorState
                onRetry={clearError}
                className="rounded-card border border-line bg-muted/60 !py-4"
              />
            ) : message ? (
              <p id="sign-in-error" role="alert" className="text-sm text-destructive">
                {message}
              </p>
            ) : null}

            <button
              ref={submitRef}
              type="submit"
              disabled={pending}
              className={cx(primaryButton, "w-full")}
            >
              {pending ? "Signing in…" : "Sign in"}
            </button>
          </form>

          <div className="relative hidden bg-accent md:block">
            <img
              ref={pictureRef}
              src="/ombrel-vertical.jpg"
              decoding="async"
              alt=""
              className="absolute inset-0 h-full w-full object-cover"
            />
          </div>
        </div>

        <p className="text-center text-xs text-muted-foreground">
          By signing in, you agree to our{" "}
          <a
            href="#terms-of-service"
            onClick={(event) => event.preventDefault()}
            className="underline underline-offset-4 hover:text-primary"
          >
            Terms of Service
          </a>{" "}
          and{" "}
          <a
            href="#privacy-policy"
            onClick={(event) => event.preventDefault()}
            className="underline underline-offset-4 hover:text-primary"
          >
            Privacy Policy
          </a>
          .
        </p>
      </main>
    </>
  );
}
