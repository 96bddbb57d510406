import { useEffect, useRef, type FormEvent } from "react";
import { cx } from "../../foundation/ui/cx";
import { primaryButton, secondaryButton, textField } from "../../foundation/ui/controls";

export interface KeywordFormProps {
  term: string;
  saving: boolean;
  onTerm: (term: string) => void;
  onSubmit: () => void;
  onCancel: () => void;
}

/** The keyword panel's add form: the term, "Save" and "Cancel". */
export function KeywordForm({ term, saving, onTerm, onSubmit, onCancel }: KeywordFormProps) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <form onSubmit={submit} className="flex items-center gap-2" data-keyword-form>
      <input
        ref={input}
        type="text"
        placeholder="Keyword"
        aria-label="Keyword to track"
        maxLength={80}
        value={term}
        onChange={(event) => onTerm(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Escape") {
            event.preventDefault();
            onCancel();
          }
        }}
        className={cx(textField, "h-8 w-40")}
      />
      <button
        type="submit"
        disabled={saving || term.trim() === ""}
        className={cx(primaryButton, "h-8 px-3")}
      >
        {saving ? "Saving" : "Save"}
      </button>
      <button type="button" onClick={onCancel} className={cx(secondaryButton, "h-8 px-3")}>
        Cancel
      </button>
    </form>
  );
}
