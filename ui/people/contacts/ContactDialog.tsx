import { useEffect, useId, useRef, type FormEvent, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { cx } from "../../foundation/ui/cx";
import { primaryButton, secondaryButton, textField } from "../../foundation/ui/controls";
import { contactTypes, type ContactForm } from "./contacts";

/** The dialog's error: none, the offline marker, or a message. */
export type DialogError = null | { offline: true } | { message: string };

const textFields: ReadonlyArray<[keyof ContactForm, string, string?]> = [
  ["name", "Name"],
  ["title", "Title"],
  ["organizationName", "Organization"],
  ["email", "Email", "email"],
  ["phone", "Phone", "tel"],
  ["website", "Website", "url"],
  ["addressLine1", "Address"],
  ["city", "City"],
  ["province", "Province"],
  ["postalCode", "Postal code"],
];

const focusable =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [href], [tabindex]:not([tabindex="-1"])';

export interface ContactDialogProps {
  form: ContactForm;
  error: DialogError;
  saving: boolean;
  onChange: (form: ContactForm) => void;
  onSave: () => void;
  onCancel: () => void;
}

/**
 * The create and edit dialog over the whole window. It keeps the focus inside while open and
 * gives it back to where it was when it closes; it closes only through Cancel or a save.
 */
export function ContactDialog({
  form,
  error,
  saving,
  onChange,
  onSave,
  onCancel,
}: ContactDialogProps) {
  const titleId = useId();
  const fieldId = useId();
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    panel.current?.querySelector<HTMLElement>("select, input")?.focus();
    return () => {
      if (before && before.isConnected) before.focus();
    };
  }, []);

  const trapTab = (event: KeyboardEvent) => {
    if (event.key !== "Tab" || !panel.current) return;
    const items = Array.from(panel.current.querySelectorAll<HTMLElement>(focusable));
    if (items.length === 0) return;
    const first = items[0]!;
    const last = items[items.length - 1]!;
    const active = document.activeElement;
    if (event.shiftKey && (active === first || !panel.current.contains(active))) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (active === last || !panel.current.contains(active))) {
      event.preventDefault();
      first.focus();
    }
  };

  const blankName = form.name.trim() === "";
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!blankName && !saving) onSave();
  };
  const set = (key: keyof ContactForm, value: string) => onChange({ ...form, [key]: value });

  return createPortal(
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-ink/40 p-4 backdrop-blur-[2px]">
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onKeyDown={trapTab}
        className="flex max-h-[90vh] w-full max-w-xl animate-pop-in-fast flex-col overflow-y-auto rounded-card border border-line bg-white shadow-xl"
        data-contact-dialog
      >
        <form onSubmit={submit} className="flex flex-col gap-4 p-6">
          <h2 id={titleId} className="text-xl text-ink">
            {form.id === undefined ? "New contact" : "Edit contact"}
          </h2>
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
            <div className="flex flex-col gap-1 sm:col-span-2">
              <label htmlFor={`${fieldId}-kind`} className="text-sm font-medium text-ink">
                Type
              </label>
              <select
                id={`${fieldId}-kind`}
                value={form.kind}
                onChange={(event) => set("kind", event.target.value)}
                className={textField}
              >
                {contactTypes.map((type) => (
                  <option key={type.value} value={type.value}>
                    {type.label}
                  </option>
                ))}
                {contactTypes.some((type) => type.value === form.kind) ? null : (
                  <option value={form.kind}>{form.kind}</option>
                )}
              </select>
            </div>
            {textFields.map(([key, label, type]) => (
              <div
                key={key}
                className={cx(
                  "flex flex-col gap-1",
                  (key === "name" || key === "addressLine1") && "sm:col-span-2",
                )}
              >
                <label htmlFor={`${fieldId}-${key}`} className="text-sm font-medium text-ink">
                  {label}
                </label>
                <input
                  id={`${fieldId}-${key}`}
                  name={key}
                  type={type ?? "text"}
                  value={form[key] ?? ""}
                  onChange={(event) => set(key, event.target.value)}
                  className={textField}
                />
              </div>
            ))}
            <div className="flex flex-col gap-1 sm:col-span-2">
              <label htmlFor={`${fieldId}-notes`} className="text-sm font-medium text-ink">
                Notes
              </label>
              <textarea
                id={`${fieldId}-notes`}
                name="notes"
                rows={3}
                value={form.notes}
                onChange={(event) => set("notes", event.target.value)}
                className={cx(textField, "h-auto py-2")}
              />
            </div>
          </div>
          <div className="flex justify-end gap-2">
            <button type="button" className={secondaryButton} onClick={onCancel}>
              Cancel
            </button>
            <button type="submit" className={primaryButton} disabled={blankName || saving}>
              Save
            </button>
          </div>
          {error === null ? null : "offline" in error ? (
            <p role="status" aria-live="polite" className="text-sm text-ink" data-dialog-error>
              You're offline
            </p>
          ) : (
            <p role="alert" className="text-sm text-destructive" data-dialog-error>
              {error.message}
            </p>
          )}
        </form>
      </div>
    </div>,
    document.body,
  );
}
