import { useState, type FormEvent } from "react";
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
import { resetForwardCycle, type SignInLoaderData } from "./loaders";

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

  const message = typeof error === "string" ? error : null;
  const clearError = () => setError(null);

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (pending) return;
    if (!isBrowserOnline()) {
      setError(OFFLINE);
      return;
    }
    setError(null);
    setNotice(null);
    setPending(true);
    const form = new FormData(event.currentTarget);
    const email = String(form.get("email") ?? "");
    const password = String(form.get("password") ?? "");
    try {
      const result = await authClient.signIn.email({ email, password });
      setPending(false);
      if (!isBrowserOnline()) {
        setError(OFFLINE);
        return;
      }
      if (result.error) {
        setError(MISMATCH_MESSAGE);
        return;
      }
      resetForwardCycle();
      await directedNavigate("/dashboard");
    } catch {
      setPending(false);
      setError(isBrowserOnline() ? UNREACHABLE_MESSAGE : OFFLINE);
    }
  }

  return (
    <>
      <PaperBackdrop besideSidebar={false} />
      <main className="flex min-h-screen flex-col items-center justify-center gap-6 px-4 py-10">
        <div className="grid w-full max-w-sm animate-pop-in overflow-hidden rounded-2xl border border-line bg-card shadow-[0_24px_60px_-28px_rgba(123,63,196,0.45),0_2px_6px_-2px_rgba(123,63,196,0.12)] md:max-w-4xl md:grid-cols-2">
          <form noValidate={false} onSubmit={submit} className="flex flex-col gap-5 p-6 md:p-10">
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
                aria-invalid={message ? true : undefined}
                onChange={clearError}
                className={textField}
              />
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
                  id="sign-in-password"
                  name="password"
                  type={showPassword ? "text" : "password"}
                  required
                  autoComplete="current-password"
                  aria-invalid={message ? true : undefined}
                  aria-describedby={message ? "sign-in-error" : undefined}
                  onChange={clearError}
                  className={cx(textField, "pr-10")}
                />
                <button
                  type="button"
                  aria-label={showPassword ? "Hide password" : "Show password"}
                  aria-pressed={showPassword}
                  onClick={() => setShowPassword((shown) => !shown)}
                  className="absolute inset-y-0 right-0 flex w-10 items-center justify-center rounded-r-card text-muted-foreground transition-colors hover:text-primary focus-visible:text-primary focus-visible:outline-none"
                >
                  {showPassword ? (
                    <EyeOff aria-hidden className="size-4" />
                  ) : (
                    <Eye aria-hidden className="size-4" />
                  )}
                </button>
              </div>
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

            <button type="submit" disabled={pending} className={cx(primaryButton, "w-full")}>
              {pending ? "Signing in…" : "Sign in"}
            </button>
          </form>

          <div className="relative hidden bg-accent md:block">
            <img
              src="/ombrel-vertical.jpg"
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
