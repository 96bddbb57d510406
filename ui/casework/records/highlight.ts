import { isObject } from "./text";

/** Offsets into a text in UTF-16 code units, `end` exclusive. */
export interface TextRange {
  start: number;
  end: number;
}

export interface TextSegment {
  text: string;
  match: boolean;
}

export interface Snippet {
  text: string;
  ranges: TextRange[];
}

const MAX_RANGES = 50;
const SHORT_TEXT = 160;
const CONTEXT = 40;

/**
 * Reads a range list sent by the service: only the first 50 elements are looked at,
 * and an element counts when it has an integer start ≥ 0 and an integer end > start.
 */
export function readRanges(value: unknown): TextRange[] {
  if (!Array.isArray(value)) return [];
  const ranges: TextRange[] = [];
  for (const element of value.slice(0, MAX_RANGES)) {
    if (!isObject(element)) continue;
    const { start, end } = element;
    if (typeof start !== "number" || typeof end !== "number") continue;
    if (!Number.isInteger(start) || !Number.isInteger(end) || start < 0 || end <= start) continue;
    ranges.push({ start, end });
  }
  return ranges;
}

/** The range checked against the text with its end clamped to it, or null when it does not apply. */
function validRange(range: TextRange, length: number): TextRange | null {
  const { start, end } = range;
  if (!Number.isInteger(start) || !Number.isInteger(end)) return null;
  if (start < 0 || end <= start || start >= length) return null;
  return { start, end: Math.min(end, length) };
}

function validRanges(text: string, ranges: readonly TextRange[]): TextRange[] {
  const kept: TextRange[] = [];
  for (const range of ranges) {
    const valid = validRange(range, text.length);
    if (valid) kept.push(valid);
  }
  return kept;
}

function byPosition(a: TextRange, b: TextRange): number {
  return a.start - b.start || a.end - b.end;
}

/** Splits a text into matched and unmatched segments that cover it in order. */
export function highlightSegments(text: string, ranges: readonly TextRange[]): TextSegment[] {
  if (text === "") return [{ text: "", match: false }];
  const sorted = validRanges(text, ranges).sort(byPosition);
  const merged: TextRange[] = [];
  for (const range of sorted) {
    const last = merged[merged.length - 1];
    if (last && range.start <= last.end) {
      last.end = Math.max(last.end, range.end);
    } else {
      merged.push({ ...range });
    }
  }
  const segments: TextSegment[] = [];
  let cursor = 0;
  for (const range of merged) {
    if (range.start > cursor)
      segments.push({ text: text.slice(cursor, range.start), match: false });
    segments.push({ text: text.slice(range.start, range.end), match: true });
    cursor = range.end;
  }
  if (cursor < text.length) segments.push({ text: text.slice(cursor), match: false });
  return segments;
}

/**
 * Cuts a snippet around the matches of a longer text: short texts are kept whole,
 * longer ones are cut to 40 characters before the first match and after the last.
 */
export function searchSnippet(text: string, ranges: readonly TextRange[]): Snippet | null {
  const kept = validRanges(text, ranges);
  if (text === "" || kept.length === 0) return null;
  if (text.length <= SHORT_TEXT) return { text, ranges: kept };
  kept.sort(byPosition);
  const first = kept[0] as TextRange;
  const last = kept[kept.length - 1] as TextRange;
  const windowStart = Math.max(0, first.start - CONTEXT);
  const windowEnd = Math.min(text.length, last.end + CONTEXT);
  const shifted: TextRange[] = [];
  for (const range of kept) {
    const start = Math.max(range.start, windowStart) - windowStart;
    const end = Math.min(range.end, windowEnd) - windowStart;
    if (end > start) shifted.push({ start, end });
  }
  if (shifted.length === 0) return null;
  return { text: text.slice(windowStart, windowEnd), ranges: shifted };
}
