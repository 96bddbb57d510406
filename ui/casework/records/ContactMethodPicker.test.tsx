import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { ContactMethodPicker } from "./ContactMethodPicker";

describe("ContactMethodPicker", () => {
  it("offers the five methods in order as a required radio group and reports clicks", async () => {
    const onChange = vi.fn();
    render(<ContactMethodPicker value="mail" onChange={onChange} />);
    const group = screen.getByRole("radiogroup", { name: "How did they contact the office?" });
    expect(group).toHaveAttribute("aria-required", "true");
    const radios = screen.getAllByRole("radio");
    expect(radios.map((r) => r.textContent)).toEqual([
      "Phone1",
      "Email2",
      "Mail3",
      "Walk-in4",
      "Other5",
    ]);
    expect(radios.map((r) => r.getAttribute("aria-checked"))).toEqual([
      "false",
      "false",
      "true",
      "false",
      "false",
    ]);
    await userEvent.click(screen.getByRole("radio", { name: /Walk-in/ }));
    expect(onChange).toHaveBeenCalledWith("walk_in");
  });

  it("links the error to the group and disables every button", () => {
    render(
      <ContactMethodPicker
        value={null}
        onChange={() => {}}
        invalid
        disabled
        error="Choose a contact method."
      />,
    );
    const group = screen.getByRole("radiogroup");
    expect(group).toHaveAccessibleDescription("Choose a contact method.");
    expect(group).toHaveAttribute("aria-invalid", "true");
    expect(screen.getByRole("alert")).toHaveTextContent("Choose a contact method.");
    for (const radio of screen.getAllByRole("radio")) expect(radio).toBeDisabled();
  });
});
