// The palette's query: a word naming a tab of the constituent record sends person results to
// that tab; the other words are what is searched for.
import type { RecordTab } from "../../foundation/workspace/paths";

/** The words that name a record tab (the audit tab has none). */
export const recordTabWords: Readonly<Record<string, RecordTab>> = {
  overview: "overview",
  cases: "cases",
  case: "cases",
  activity: "activity",
  documents: "documents",
  document: "documents",
  appointments: "appointments",
  appointment: "appointments",
};

export interface PaletteQuery {
  /** The tab named by the first record-tab word, or null. */
  tab: RecordTab | null;
  /** The remaining words joined by single spaces. */
  searchText: string;
  hasSearchText: boolean;
}

function tabOfWord(word: string): RecordTab | null {
  return Object.prototype.hasOwnProperty.call(recordTabWords, word)
    ? (recordTabWords[word] ?? null)
    : null;
}

export function parsePaletteQuery(input: string): PaletteQuery {
  const words = input
    .toLowerCase()
    .split(/\s+/)
    .filter((word) => word !== "");
  const tabWord = words.find((word) => tabOfWord(word) !== null) ?? null;
  const tab = tabWord === null ? null : tabOfWord(tabWord);
  const searchText = words.filter((word) => word !== tabWord).join(" ");
  return { tab, searchText, hasSearchText: searchText.trim() !== "" };
}
