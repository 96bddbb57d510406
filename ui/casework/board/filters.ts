import { contactMethodLabel } from "../records/contactMethods";
import { isMethodView, type InboxView } from "../records/inboxViews";

export type MethodChoice = "any" | InboxView;

/**
 * The view after a choice in the contact method menu, or null when the view stays:
 * "Any method" leaves a queue alone and turns a method view into "all_open".
 */
export function viewAfterMethodChoice(view: InboxView, choice: MethodChoice): InboxView | null {
  if (choice === "any") return isMethodView(view) ? "all_open" : null;
  return choice === view ? null : choice;
}

export function methodFilterLabel(view: InboxView): string {
  return isMethodView(view) ? contactMethodLabel(view) : "Contact method";
}

export const assigneeChoices = [
  { view: "all_open", label: "All" },
  { view: "my_queue", label: "Mine" },
  { view: "unassigned", label: "Unassigned" },
] as const;

export function assigneeFilterLabel(view: InboxView): string {
  const found = assigneeChoices.find((choice) => choice.view === view);
  return `Assignee: ${view === "my_queue" || view === "unassigned" ? found!.label : "All"}`;
}
