import { describe, expect, it } from "vitest";
import { assigneeFilterLabel, methodFilterLabel, viewAfterMethodChoice } from "./filters";

describe("the contact method filter", () => {
  it.each([
    ["unassigned", "any", null],
    ["my_queue", "any", null],
    ["all_open", "any", null],
    ["email", "any", "all_open"],
    ["walk_in", "any", "all_open"],
    ["unassigned", "phone", "phone"],
    ["phone", "phone", null],
    ["phone", "mail", "mail"],
  ] as const)("in view %s, choosing %s gives %s", (view, choice, next) => {
    expect(viewAfterMethodChoice(view, choice)).toBe(next);
  });

  it.each([
    ["walk_in", "Walk-in", "Assignee: All"],
    ["my_queue", "Contact method", "Assignee: Mine"],
    ["unassigned", "Contact method", "Assignee: Unassigned"],
    ["all_open", "Contact method", "Assignee: All"],
  ] as const)("view %s reads %s and %s", (view, method, assignee) => {
    expect(methodFilterLabel(view)).toBe(method);
    expect(assigneeFilterLabel(view)).toBe(assignee);
  });
});
