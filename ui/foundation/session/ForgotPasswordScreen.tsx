import { useState, type FormEvent } from "react";
import { Link } from "react-router";
import { ArrowLeft, MailCheck } from "lucide-react";
import { primaryButton, textField } from "../ui/controls";
import { cx } from "../ui/cx";
import { usePageTitle } from "../ui/pageTitle";
import { authClient } from "./authClient";
import { PaperBackdrop } from "../ui/PaperBackdrop";

export const RESET_FAILED_MESSAGE = "Could not send a reset link.";

export function ForgotPasswordScreen() {
  usePageTitle("Reset password — Ombrel CRM");
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState(false);
  const [pending, setPending] = useState(false);

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (pending) return;
    setError(null);
    setPending(true);
    const email = String(new FormData(event.currentTarget).get("email") ?? "");
    try {
      const result = await authClient.requestPasswordReset({ email });
      setPending(false);
      if (result.error) {
        setError(RESET_FAILED_MESSAGE);
        return;
      }
      setSent(true);
    } catch {
      setPending(false);
      setError(RESET_FAILED_MESSAGE);
    }
  }

  return (
    <>
      <PaperBackdrop besideSidebar={false} />
      <main className="flex min-h-screen items-center justify-center px-4 py-10">
        <form
          onSubmit={submit}
          className="flex w-full max-w-sm animate-pop-in flex-col gap-4 rounded-2xl border border-line bg-card p-6 shadow-[0_24px_60px_-28px_rgba(123,63,196,0.45)] md:p-8"
        >
          <h1 className="font-serif text-2xl font-semibold tracking-tight text-ink">
            Forgot password
          </h1>
          <p className="text-sm text-secondary-text">
            The reset link opens in your browser. After you choose a password, it brings you back
            here to sign in.
          </p>
          <label className="flex flex-col gap-2 text-sm font-medium text-ink">
            Email
            <input
              name="email"
              type="email"
              required
              autoComplete="email"
              autoFocus
              placeholder="alex@riding-office.ca"
              className={cx(textField, "font-normal")}
            />
          </label>
          {error ? (
            <p role="alert" className="text-sm text-destructive">
              {error}
            </p>
          ) : null}
          {sent ? (
            <p
              role="status"
              className="flex gap-2 rounded-card bg-emerald-50 px-3 py-2.5 text-sm text-emerald-800 ring-1 ring-emerald-200 ring-inset"
            >
              <MailCheck aria-hidden className="mt-0.5 size-4 shrink-0" />
              <span>If that email has an account, a reset link is on its way.</span>
            </p>
          ) : null}
          <button type="submit" disabled={pending} className={cx(primaryButton, "w-full")}>
            {pending ? "Sending…" : "Send reset link"}
          </button>
          <Link
            to="/login"
            className="inline-flex items-center justify-center gap-1.5 text-sm text-secondary-text underline-offset-4 hover:text-primary hover:underline"
          >
            <ArrowLeft aria-hidden className="size-3.5" />
            Back to sign in
          </Link>
        </form>
      </main>
    </>
  );
}
