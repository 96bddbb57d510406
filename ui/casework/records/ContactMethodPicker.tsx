import { useId, type ComponentType } from "react";
import { Ellipsis, FileText, Footprints, Mail, Phone } from "lucide-react";
import { contactMethods, type ContactMethod } from "./contactMethods";

const methodIcons: Record<
  ContactMethod,
  ComponentType<{ className?: string; "aria-hidden"?: boolean }>
> = {
  phone: Phone,
  email: Mail,
  mail: FileText,
  walk_in: Footprints,
  other: Ellipsis,
};

export interface ContactMethodPickerProps {
  value: ContactMethod | null;
  onChange: (method: ContactMethod) => void;
  invalid?: boolean;
  disabled?: boolean;
  error?: string | null;
}

/** One row of toggle buttons for how the constituent reached the office. */
export function ContactMethodPicker({
  value,
  onChange,
  invalid = false,
  disabled = false,
  error,
}: ContactMethodPickerProps) {
  const errorId = useId();
  const hasError = typeof error === "string" && error !== "";
  return (
    <div className="flex flex-col gap-1.5">
      <div
        role="radiogroup"
        aria-label="How did they contact the office?"
        aria-required="true"
        aria-invalid={invalid || undefined}
        aria-describedby={hasError ? errorId : undefined}
        className={`grid grid-cols-5 gap-1.5 rounded-xl border p-1 ${
          invalid ? "border-destructive" : "border-transparent"
        }`}
      >
        {contactMethods.map((method) => {
          const Icon = methodIcons[method.id];
          const chosen = value === method.id;
          return (
            <button
              key={method.id}
              type="button"
              role="radio"
              aria-checked={chosen}
              data-method={method.id}
              disabled={disabled}
              onClick={() => onChange(method.id)}
              className={`flex flex-col items-center gap-1 rounded-lg border px-2 py-2 text-xs transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40 disabled:cursor-not-allowed disabled:opacity-50 ${
                chosen
                  ? "border-primary bg-accent font-semibold text-accent-foreground"
                  : "border-input bg-white text-secondary-text hover:bg-muted"
              }`}
            >
              <Icon className="h-4 w-4" aria-hidden />
              <span>{method.label}</span>
              <kbd className="rounded border border-line bg-muted px-1 font-sans text-[10px] leading-4 text-muted-foreground">
                {method.shortcut}
              </kbd>
            </button>
          );
        })}
      </div>
      {hasError ? (
        <p id={errorId} role="alert" className="text-xs text-destructive">
          {error}
        </p>
      ) : null}
    </div>
  );
}
