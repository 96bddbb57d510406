// The text rules of reply templates: merge-field slots and how a case fills them, how a
// template goes into a draft, the "/" and "{" triggers, search, and the unfilled-slot check.
// Everything here is pure; positions are UTF-16 offsets, as a text area reports its caret.

/** The fields offered when writing a template, in menu order; each one's label is its token. */
export const mergeFields = [
  "first_name",
  "case_id",
  "agency",
  "staffer_name",
  "appointment_slots",
] as const;

export type MergeField = (typeof mergeFields)[number];

/** What a case screen knows for filling a template; any of it may be absent. */
export interface TemplateContext {
  constituentName?: string | null;
  caseNumber?: string | null;
  stafferName?: string | null;
}

/** The part of a template that text operations read. */
export interface TemplateText {
  name: string;
  category?: string | null;
  subject?: string | null;
  body: string;
  authorName?: string | null;
}

const UNNAMED = "Unnamed constituent";

/** A slot: "{", a letter, then letters, digits or underscores, and "}". */
const SLOT_SOURCE = "\\{(\\p{L}[\\p{L}\\p{Nd}_]*)\\}";
const SLOT_TEST = new RegExp(SLOT_SOURCE, "u");
const NAME_CHAR = /[\p{L}\p{Nd}_]/u;
const BLANKS = new Set([" ", "\t", "\n", "\r"]);

/** Every slot of a text with its start and end, in order. */
export function findSlots(text: string): Array<{ start: number; end: number; name: string }> {
  const slots: Array<{ start: number; end: number; name: string }> = [];
  const pattern = new RegExp(SLOT_SOURCE, "gu");
  for (let m = pattern.exec(text); m !== null; m = pattern.exec(text)) {
    slots.push({ start: m.index, end: m.index + m[0].length, name: m[1]! });
  }
  return slots;
}

function present(value: string | null | undefined): string | null {
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  return trimmed === "" ? null : trimmed;
}

function constituent(context: TemplateContext): string | null {
  const name = present(context.constituentName);
  return name === null || name === UNNAMED ? null : name;
}

/** The value of one slot by its (case-sensitive) name, or null when the case has none. */
export function slotValue(name: string, context: TemplateContext): string | null {
  switch (name) {
    case "first_name":
      return constituent(context)?.split(/\s+/)[0] ?? null;
    case "constituent_name":
    case "constituent":
      return constituent(context);
    case "case_id":
    case "case_number":
    case "case":
      return present(context.caseNumber);
    case "staffer_name":
    case "staffer":
      return present(context.stafferName);
    default:
      return null;
  }
}

/** The text with every slot that has a value replaced by it; the others stay as they were. */
export function fillTemplate(text: string, context: TemplateContext): string {
  return text.replace(
    new RegExp(SLOT_SOURCE, "gu"),
    (slot, name: string) => slotValue(name, context) ?? slot,
  );
}

/** True when any of the texts (absent ones count as empty) holds a slot. */
export function hasUnfilledSlots(...texts: Array<string | null | undefined>): boolean {
  return texts.some((text) => typeof text === "string" && SLOT_TEST.test(text));
}

export interface Trigger {
  /** Where the "/" or "{" stands. */
  position: number;
  /** What was typed after it, up to the caret. */
  query: string;
}

function clampCaret(text: string, caret: number): number {
  if (!Number.isFinite(caret) || caret < 0) return 0;
  return Math.min(Math.floor(caret), text.length);
}

/**
 * A "/" that opens a template search: it stands at the start or after a blank, and only
 * non-blanks follow it up to the caret. The query is what follows it.
 */
export function findSlashTrigger(text: string, caret: number): Trigger | null {
  const end = clampCaret(text, caret);
  let start = end;
  while (start > 0 && !BLANKS.has(text[start - 1]!)) start -= 1;
  if (text[start] !== "/" || start >= end) return null;
  return { position: start, query: text.slice(start + 1, end) };
}

/** An open "{" before the caret followed only by letters, digits and underscores. */
export function findBraceTrigger(text: string, caret: number): Trigger | null {
  const end = clampCaret(text, caret);
  let start = end;
  // Walk back by code point so that letters outside the basic plane count as one.
  while (start > 0) {
    const low = text.charCodeAt(start - 1);
    const high = start > 1 ? text.charCodeAt(start - 2) : 0;
    const width = low >= 0xdc00 && low <= 0xdfff && high >= 0xd800 && high <= 0xdbff ? 2 : 1;
    if (!NAME_CHAR.test(text.slice(start - width, start))) break;
    start -= width;
  }
  if (start === 0 || text[start - 1] !== "{") return null;
  return { position: start - 1, query: text.slice(start, end) };
}

/** Puts the slot "{token}" at the caret, replacing an open brace trigger; caret after it. */
export function insertField(
  text: string,
  caret: number,
  token: string,
): { text: string; caret: number } {
  const end = clampCaret(text, caret);
  const trigger = findBraceTrigger(text, end);
  const start = trigger ? trigger.position : end;
  const slot = `{${token}}`;
  return { text: text.slice(0, start) + slot + text.slice(end), caret: start + slot.length };
}

export interface AppliedTemplate {
  body: string;
  /** The filled subject, or null when the template has none (the subject is then left alone). */
  subject: string | null;
  caret: number;
}

/** Puts a filled template into a draft at the caret. */
export function applyTemplate(
  draft: string,
  caret: number,
  template: Pick<TemplateText, "body" | "subject">,
  context: TemplateContext,
): AppliedTemplate {
  const filled = fillTemplate(template.body, context);
  const subject =
    present(template.subject) === null ? null : fillTemplate(template.subject!, context);
  const at = clampCaret(draft, caret);
  const slash = findSlashTrigger(draft, at);
  if (slash) {
    return {
      body: draft.slice(0, slash.position) + filled + draft.slice(at),
      subject,
      caret: slash.position + filled.length,
    };
  }
  if (draft.trim() === "") return { body: filled, subject, caret: filled.length };
  const before = draft.slice(0, at);
  let separator = "";
  if (at !== 0 && !/[\r\n]$/.test(before)) separator = /[\r\n]$/.test(draft) ? "\n" : "\n\n";
  return {
    body: before + separator + filled + draft.slice(at),
    subject,
    caret: at + separator.length + filled.length,
  };
}

// The lower-cased search text of each template, kept as long as the template object lives.
const haystacks = new WeakMap<object, string>();

function haystackOf(template: TemplateText): string {
  let text = haystacks.get(template);
  if (text === undefined) {
    text = [template.name, template.category, template.subject, template.body, template.authorName]
      .filter((part): part is string => typeof part === "string" && part !== "")
      .join(" ")
      .toLowerCase();
    haystacks.set(template, text);
  }
  return text;
}

/** The templates whose name, category, subject, body and author hold every word of the query. */
export function searchTemplates<T extends TemplateText>(
  templates: readonly T[],
  query: string,
): T[] {
  const words = query.trim().toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return templates.slice();
  return templates.filter((template) => {
    const text = haystackOf(template);
    return words.every((word) => text.includes(word));
  });
}

/** Length in Unicode code points (an emoji made of one code point counts once). */
export function codePointLength(text: string): number {
  let count = 0;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) i += 1;
    }
    count += 1;
  }
  return count;
}

/** The first `limit` code points of a text. */
export function cutCodePoints(text: string, limit: number): string {
  let count = 0;
  let i = 0;
  while (i < text.length && count < limit) {
    const unit = text.charCodeAt(i);
    const pair =
      unit >= 0xd800 &&
      unit <= 0xdbff &&
      i + 1 < text.length &&
      text.charCodeAt(i + 1) >= 0xdc00 &&
      text.charCodeAt(i + 1) <= 0xdfff;
    i += pair ? 2 : 1;
    count += 1;
  }
  return text.slice(0, i);
}
