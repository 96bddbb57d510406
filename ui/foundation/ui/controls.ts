// The three shared control styles. The focus ring is the document's own (a solid violet
// outline, foundation/styles/app.css), so every control shows it the same way.

/** Text field: 2.25rem high, full width, rounded, white, violet border and ring on focus. */
export const textField =
  "block h-9 w-full rounded-card border border-input bg-white px-3 text-sm text-ink shadow-xs " +
  "placeholder:text-muted-foreground/70 transition-[border-color,box-shadow] " +
  "focus-visible:border-primary " +
  "aria-invalid:border-destructive aria-invalid:focus-visible:outline-destructive " +
  "disabled:cursor-not-allowed disabled:opacity-60";

/** Primary button: violet with white text. */
export const primaryButton =
  "inline-flex h-9 items-center justify-center gap-2 rounded-card bg-primary px-4 text-sm font-medium " +
  "text-primary-foreground shadow-sm shadow-primary/20 transition-colors hover:bg-[#6c34b0] " +
  "disabled:pointer-events-none disabled:opacity-50";

/** Secondary button: white with a slate border and slate text. */
export const secondaryButton =
  "inline-flex h-9 items-center justify-center gap-2 rounded-card border border-slate-300 bg-white px-4 " +
  "text-sm font-medium text-slate-700 transition-colors hover:bg-slate-100 " +
  "disabled:pointer-events-none disabled:opacity-50";
