import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { SuggestionsResult } from "../records/similar";
import { SimilarCasesPanel } from "./SimilarCasesPanel";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const result = (title: string, extra: Partial<SuggestionsResult> = {}): SuggestionsResult => ({
  similarCases: [
    {
      caseId: `${title}-id`,
      title,
      status: "closed",
      similarity: 0.876,
      resolvedAt: "2024-03-05T12:00:00Z",
      externalContactName: "CRA desk",
    },
  ],
  ...extra,
});

describe("SimilarCasesPanel", () => {
  it("drops the answer of a superseded load", async () => {
    const first = deferred<SuggestionsResult>();
    const second = deferred<SuggestionsResult>();
    const { rerender } = render(
      <SimilarCasesPanel caseId="a" load={() => first.promise} onOpen={vi.fn()} variant="inbox" />,
    );
    rerender(
      <SimilarCasesPanel caseId="b" load={() => second.promise} onOpen={vi.fn()} variant="inbox" />,
    );
    second.resolve(result("Second case"));
    expect(await screen.findByText("Second case")).toBeInTheDocument();
    first.resolve(result("First case"));
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.queryByText("First case")).toBeNull();
    expect(screen.getByText("Similar cases & assistant")).toBeInTheDocument();
  });

  it("shows a match with its percentage, date and contact, and opens it", async () => {
    const onOpen = vi.fn();
    render(
      <SimilarCasesPanel
        caseId="a"
        load={async () => result("Passport delay", { suggestion: "Ask the passport office" })}
        onOpen={onOpen}
      />,
    );
    const button = await screen.findByRole("button", { name: /Passport delay/ });
    expect(button).toHaveTextContent("88% match");
    expect(button).toHaveTextContent(/Resolved Mar 5, 2024/);
    expect(button).toHaveTextContent("CRA desk");
    expect(button).toHaveTextContent("Closed");
    expect(screen.getByText("Ask the passport office")).toBeInTheDocument();
    expect(screen.getByText("Similar cases")).toBeInTheDocument();
    await userEvent.click(button);
    expect(onOpen).toHaveBeenCalledWith("Passport delay-id");
  });

  it("shows the advice and the empty state without matches, and retries a failure", async () => {
    let calls = 0;
    render(
      <SimilarCasesPanel
        caseId="a"
        load={async () => {
          calls += 1;
          if (calls === 1) throw new Error("failed");
          return { similarCases: [], suggestion: "Nothing like it yet" };
        }}
        onOpen={vi.fn()}
      />,
    );
    expect(await screen.findByText("Couldn't load suggestions")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("No similar cases yet")).toBeInTheDocument();
    expect(screen.getByText("Nothing like it yet")).toBeInTheDocument();
  });
});
