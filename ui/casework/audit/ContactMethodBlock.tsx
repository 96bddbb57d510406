// The case page's contact method block: the question, the picker and the saving state.
import { useEffect, useState } from "react";
import { directedNavigate } from "../../foundation/navigation/navigate";
import { clearLocalActivity } from "../../foundation/stores/sessionStore";
import { ContactMethodPicker } from "../records/ContactMethodPicker";
import { normalizeContactMethod, type ContactMethod } from "../records/contactMethods";
import { CaseRequestError } from "../records/errors";
import { updateContactMethod } from "./contactMethod";

export interface ContactMethodBlockProps {
  organizationId: string;
  caseId: string;
  /** The case's contact method as the service sent it. */
  contactMethod: unknown;
  /** The signed-in user's name, for the audit entry. */
  actorName: string;
  /** The method was saved: the page refreshes the audit log and reloads the case. */
  onChanged: (method: ContactMethod) => void;
  /** Replaces the request (tests). */
  update?: typeof updateContactMethod;
}

export function ContactMethodBlock({
  organizationId,
  caseId,
  contactMethod,
  actorName,
  onChanged,
  update = updateContactMethod,
}: ContactMethodBlockProps) {
  const stored = normalizeContactMethod(contactMethod);
  const [value, setValue] = useState<ContactMethod | null>(stored);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    setValue(stored);
    setError(null);
  }, [caseId, stored]);

  async function choose(method: ContactMethod) {
    if (method === value || saving) return;
    setSaving(true);
    setError(null);
    try {
      await update({ organizationId, caseId, contactMethod: method, previous: value, actorName });
      setValue(method);
      onChanged(method);
    } catch (failure) {
      if (failure instanceof CaseRequestError && failure.reason === "unauthorized") {
        clearLocalActivity();
        void directedNavigate("/login", { replace: true });
        return;
      }
      setError("Couldn't update the contact method.");
    } finally {
      setSaving(false);
    }
  }

  return (
    <div data-contact-method-block className="flex flex-col gap-2">
      <p className="text-sm font-medium text-ink">
        How did they contact the office?{" "}
        <span aria-hidden className="text-destructive">
          *
        </span>
        {saving ? (
          <span role="status" className="ml-2 text-xs font-normal text-secondary-text">
            Saving…
          </span>
        ) : null}
      </p>
      <ContactMethodPicker
        value={value}
        onChange={(method) => void choose(method)}
        disabled={saving}
        invalid={error !== null}
        error={error}
      />
    </div>
  );
}
