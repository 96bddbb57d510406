// The three checks of the new-case dialog's submit, made together.

export interface DraftCheck {
  contactMethod: string | null;
  title: string;
  mode: "existing" | "new";
  constituentId: string | null;
  firstName: string;
  lastName: string;
}

export interface DraftErrors {
  contactMethod: boolean;
  title: boolean;
  constituent: boolean;
}

export const CONTACT_METHOD_ERROR = "Choose a contact method to create the case.";
export const TITLE_ERROR = "Add a title to create the case.";
export const CONSTITUENT_ERROR = "Choose a constituent to create the case.";

export function checkDraft(draft: DraftCheck): DraftErrors {
  return {
    contactMethod: draft.contactMethod === null,
    title: draft.title.trim() === "",
    constituent:
      draft.mode === "existing"
        ? draft.constituentId === null
        : draft.firstName.trim() === "" && draft.lastName.trim() === "",
  };
}

export function hasDraftErrors(errors: DraftErrors): boolean {
  return errors.contactMethod || errors.title || errors.constituent;
}
