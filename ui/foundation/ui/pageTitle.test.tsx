import { act, render } from "@testing-library/react";
import { useState, type ReactNode } from "react";
import { describe, expect, it } from "vitest";
import { usePageTitle } from "./pageTitle";

function Screen({ title, children }: { title: string; children?: ReactNode }) {
  usePageTitle(title);
  return <>{children}</>;
}

describe("usePageTitle", () => {
  it("names the window, renames it when the text changes, and leaves no stale name behind", () => {
    let rename!: (title: string) => void;
    function Renaming() {
      const [title, setTitle] = useState("Cases — Ombrel");
      rename = setTitle;
      usePageTitle(title);
      return null;
    }
    const view = render(<Screen title="Appointments — Ombrel" />);
    expect(document.title).toBe("Appointments — Ombrel");
    view.rerender(<Renaming />);
    expect(document.title).toBe("Cases — Ombrel");
    act(() => rename("Cases (4) — Ombrel"));
    expect(document.title).toBe("Cases (4) — Ombrel");
    view.rerender(<p>a screen without a name</p>);
    expect(document.title).toBe("Ombrel");
  });

  it("lets a screen inside another win, and gives the outer name back when it goes", () => {
    const view = render(
      <Screen title="Outer — Ombrel">
        <Screen title="Inner — Ombrel" />
      </Screen>,
    );
    expect(document.title).toBe("Inner — Ombrel");
    view.rerender(<Screen title="Outer — Ombrel" />);
    expect(document.title).toBe("Outer — Ombrel");
    view.unmount();
    expect(document.title).toBe("Ombrel");
  });
});
