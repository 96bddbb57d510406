import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { SlotEditor } from "./SlotEditor";

function Editor({
  initial,
  pending = false,
  onCaret,
}: {
  initial: string;
  pending?: boolean;
  onCaret?: (c: number) => void;
}) {
  const [value, setValue] = useState(initial);
  return (
    <SlotEditor
      value={value}
      onChange={setValue}
      label="Body"
      placeholder="Write here"
      pending={pending}
      onCaret={onCaret}
    />
  );
}

const mirror = (container: HTMLElement) => container.querySelector("[aria-hidden]") as HTMLElement;

describe("SlotEditor", () => {
  it("marks every slot in the mirror and shows the placeholder there only while empty", async () => {
    const user = userEvent.setup();
    const { container } = render(<Editor initial={"Hi {first_name}, {1x} {case_id}\n"} />);
    expect([...mirror(container).querySelectorAll("mark")].map((m) => m.textContent)).toEqual([
      "{first_name}",
      "{case_id}",
    ]);
    expect(mirror(container).textContent).toBe("Hi {first_name}, {1x} {case_id}\u200b");
    await user.clear(screen.getByRole("textbox", { name: "Body" }));
    expect(mirror(container).textContent).toBe("Write here");
  });

  it("reports the caret on typing and clicking, and is invalid only while pending with a brace", async () => {
    const user = userEvent.setup();
    const onCaret = vi.fn();
    const { rerender } = render(<Editor initial="ab" pending onCaret={onCaret} />);
    const area = screen.getByRole("textbox", { name: "Body" }) as HTMLTextAreaElement;
    expect(area).not.toHaveAttribute("aria-invalid");
    await user.click(area);
    area.setSelectionRange(1, 1);
    await user.keyboard("{{");
    expect(area).toHaveValue("a{b");
    expect(onCaret).toHaveBeenLastCalledWith(2);
    expect(area).toHaveAttribute("aria-invalid", "true");
    expect(area).toHaveAttribute("spellcheck", "true");
    rerender(<Editor initial="x" onCaret={onCaret} />);
    expect(area).not.toHaveAttribute("aria-invalid");
  });
});
