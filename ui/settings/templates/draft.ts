// The template being shown or edited on the templates screen, its checks before saving, and
// the name of a copy.
import type { ReplyTemplate, TemplateInput } from "./client";
import { codePointLength, cutCodePoints } from "./text";

export interface TemplateDraft {
  /** Null for a template not yet saved. */
  id: string | null;
  name: string;
  category: string;
  subject: string;
  body: string;
  shared: boolean;
  authorName: string;
  useCount: number;
}

/** Limits in Unicode code points, counted on the trimmed text. */
export const templateLimits = { name: 160, category: 80, subject: 200, body: 8000 } as const;

export function blankDraft(authorName: string): TemplateDraft {
  return {
    id: null,
    name: "",
    category: "",
    subject: "",
    body: "",
    shared: true,
    authorName,
    useCount: 0,
  };
}

export function draftFromTemplate(template: ReplyTemplate): TemplateDraft {
  return {
    id: template.id,
    name: template.name,
    category: template.category ?? "",
    subject: template.subject ?? "",
    body: template.body,
    shared: template.shared,
    authorName: template.authorName,
    useCount: template.useCount,
  };
}

export function draftInput(draft: TemplateDraft): TemplateInput {
  return {
    name: draft.name,
    category: draft.category,
    subject: draft.subject,
    body: draft.body,
    shared: draft.shared,
  };
}

/** The first rule the draft breaks, as the screen says it, or null when it may be saved. */
export function validateDraft(draft: TemplateDraft): string | null {
  const length = (text: string) => codePointLength(text.trim());
  if (draft.name.trim() === "") return "Add a name.";
  if (length(draft.name) > templateLimits.name) return "That name is too long.";
  if (length(draft.category) > templateLimits.category) return "That category is too long.";
  if (length(draft.subject) > templateLimits.subject) return "That subject is too long.";
  if (draft.body.trim() === "") return "Write the template.";
  if (length(draft.body) > templateLimits.body) return "That template is too long.";
  return null;
}

/** The name of a copy: the trimmed name (or "Template") and " copy", cut to the name limit. */
export function copyName(name: string): string {
  return cutCodePoints(`${name.trim() || "Template"} copy`, templateLimits.name);
}

/** The list with the template in it (in place of one with its id), sorted by name. */
export function withTemplate(
  list: readonly ReplyTemplate[],
  template: ReplyTemplate,
): ReplyTemplate[] {
  return [...list.filter((item) => item.id !== template.id), template].sort((a, b) =>
    a.name.localeCompare(b.name),
  );
}
