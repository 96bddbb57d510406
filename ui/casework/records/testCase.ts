// A case as the inbox screens hold it, for tests: `id` and `status` as given, the rest plain.
import type { CaseItem } from "./caseItem";

export function testCase(id: string, status = "call"): CaseItem {
  return {
    id,
    title: `Case ${id}`,
    reference: `O-${id}`,
    summary: null,
    status,
    priority: "normal",
    contactMethod: null,
    category: null,
    openedAt: "2026-01-01T00:00:00Z",
    assignedToUserId: null,
    assignedToName: null,
    constituentName: "Unnamed constituent",
  };
}
