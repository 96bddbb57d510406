// The three shared control styles.

/** Text field: 2.25rem high, full width, rounded, white, violet focus ring. */
export const textField =
  "block h-9 w-full rounded-card border border-input bg-white px-3 text-sm text-ink shadow-xs " +
  "placeholder:text-muted-foreground/70 transition-[border-color,box-shadow] outline-none " +
  "focus-visible:border-primary/60 focus-visible:ring-2 focus-visible:ring-primary/40 " +
  "aria-invalid:border-destructive aria-invalid:focus-visible:ring-destructive/30 " +
  "disabled:cursor-not-allowed disabled:opacity-60";

/** Primary button: violet with white text. */
export const primaryButton =
  "inline-flex h-9 items-center justify-center gap-2 rounded-card bg-primary px-4 text-sm font-medium " +
  "text-primary-foreground shadow-sm shadow-primary/20 transition-colors hover:bg-[#6c34b0] " +
  "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40 focus-visible:ring-offset-2 " +
  "focus-visible:ring-offset-paper disabled:pointer-events-none disabled:opacity-50";

/** Secondary button: white with a slate border and slate text. */
export const secondaryButton =
  "inline-flex h-9 items-center justify-center gap-2 rounded-card border border-slate-300 bg-white px-4 " +
  "text-sm font-medium text-slate-700 transition-colors hover:bg-slate-100 " +
  "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40 " +
  "disabled:pointer-events-none disabled:opacity-50";
