import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { ActivityTimeline } from "./ActivityTimeline";
import { dayHeading, groupTimeline, sentenceText, type TimelineEntry } from "./entries";

// Local wall-clock times, so the tests hold in every time zone.
const local = (y: number, m: number, d: number, h = 12, min = 0) =>
  new Date(y, m - 1, d, h, min).toISOString();
const NOW = new Date(2026, 2, 18, 15, 30); // Wed 18 March 2026, afternoon

const entry = (
  over: Partial<TimelineEntry> & Pick<TimelineEntry, "kind" | "id">,
): TimelineEntry => ({
  at: local(2026, 3, 18, 9),
  author: "Ana Lopez",
  ...over,
});

describe("grouping by local day", () => {
  it("puts 23:59 and 00:01 under two headings, oldest first, with Today and Yesterday", () => {
    const groups = groupTimeline(
      [
        entry({ kind: "note", id: "b", at: local(2026, 3, 18, 0, 1) }),
        entry({ kind: "note", id: "a", at: local(2026, 3, 17, 23, 59) }),
      ],
      NOW,
    );
    expect(groups.map((g) => [g.heading, g.entries.map((e) => e.id)])).toEqual([
      ["Yesterday", ["a"]],
      ["Today", ["b"]],
    ]);
  });

  it("writes the year only for another year", () => {
    const thisYear = dayHeading(new Date(2026, 0, 5), NOW);
    const nextYear = dayHeading(new Date(2027, 0, 5), NOW);
    const lastYear = dayHeading(new Date(2025, 11, 31), NOW);
    expect(thisYear).not.toMatch(/2026/);
    expect(thisYear).toMatch(/5/);
    expect(nextYear).toMatch(/2027/);
    expect(lastYear).toMatch(/2025/);
    // A new year's day right after midnight: the day before is "Yesterday", not a dated heading.
    expect(dayHeading(new Date(2025, 11, 31, 23, 59), new Date(2026, 0, 1, 0, 1))).toBe(
      "Yesterday",
    );
  });

  it("keeps equal times in their given order and puts unparsable times under Undated, last", () => {
    const groups = groupTimeline(
      [
        entry({ kind: "note", id: "x", at: "not a date" }),
        entry({ kind: "note", id: "p", at: local(2026, 3, 10, 8) }),
        entry({ kind: "note", id: "q", at: local(2026, 3, 10, 8) }),
        entry({ kind: "note", id: "y", at: "" }),
        entry({ kind: "note", id: "o", at: local(2026, 3, 10, 7) }),
      ],
      NOW,
    );
    expect(groups.map((g) => g.entries.map((e) => e.id))).toEqual([
      ["o", "p", "q"],
      ["x", "y"],
    ]);
    expect(groups[1]!.heading).toBe("Undated");
  });
});

describe("sentences", () => {
  it.each<[Partial<TimelineEntry> & Pick<TimelineEntry, "kind">, string]>([
    [
      { kind: "call", counterpart: "Service Canada" },
      "Ana Lopez logged a call with Service Canada",
    ],
    [{ kind: "call", counterpart: "  " }, "Ana Lopez logged a call"],
    [{ kind: "email", counterpart: "Dr. Roy" }, "Ana Lopez emailed Dr. Roy"],
    [{ kind: "email" }, "Ana Lopez sent an email"],
    [{ kind: "note" }, "Ana Lopez added an internal note"],
    [{ kind: "status", to: "waiting_on_client" }, "Ana Lopez moved this to Waiting on client"],
    [{ kind: "status", to: "resolved" }, "Ana Lopez moved this to Closed"],
    [{ kind: "status", to: "made_up" }, "Ana Lopez moved this to Need more info"],
    [{ kind: "status" }, "Ana Lopez moved this to a new status"],
    [{ kind: "document", filename: "a.pdf" }, "Ana Lopez attached a file"],
    [{ kind: "document", author: null }, "Someone attached a file"],
    [{ kind: "opened" }, "Case opened · assigned to Ana Lopez"],
    [{ kind: "opened", author: "" }, "Case opened"],
  ])("%o reads %s", (over, text) => {
    expect(sentenceText(entry({ id: "1", ...over }))).toBe(text);
  });
});

describe("ActivityTimeline", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  it("shows the empty state with its defaults, or the texts it is given", () => {
    const { rerender } = render(<ActivityTimeline entries={[]} />);
    expect(screen.getByText("No activity yet")).toBeInTheDocument();
    expect(
      screen.getByText("Calls, emails, notes, and status changes will show up here."),
    ).toBeInTheDocument();
    rerender(<ActivityTimeline entries={[]} emptyTitle="Quiet" emptyDetail="Nothing here." />);
    expect(screen.getByText("Quiet")).toBeInTheDocument();
    expect(screen.getByText("Nothing here.")).toBeInTheDocument();
    expect(screen.queryByRole("group", { name: "Show activity" })).toBeNull();
  });

  it("offers All and each kind present, with counts, and shows only the chosen kind", async () => {
    const user = userEvent.setup();
    render(
      <ActivityTimeline
        entries={[
          entry({ kind: "note", id: "n1", body: "First note" }),
          entry({ kind: "call", id: "c1", body: "Spoke to them", at: local(2026, 3, 2) }),
          entry({ kind: "note", id: "n2", body: "Second note", at: local(2026, 3, 3) }),
          entry({ kind: "document", id: "d1", filename: "lease.pdf", at: local(2025, 12, 1) }),
        ]}
      />,
    );
    const chips = within(screen.getByRole("group", { name: "Show activity" })).getAllByRole(
      "button",
    );
    expect(chips.map((c) => c.textContent)).toEqual(["All4", "Calls1", "Notes2", "Files1"]);
    expect(chips[0]).toHaveAttribute("aria-pressed", "true");

    await user.click(screen.getByRole("button", { name: "Notes 2" }));
    expect(screen.getByRole("button", { name: "Notes 2" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByText("First note")).toBeVisible();
    expect(screen.getByText("Second note")).toBeVisible();
    expect(screen.queryByText("Spoke to them")).toBeNull();
    expect(screen.queryByText("lease.pdf")).toBeNull();
    // Days without a note are gone with their heading.
    expect(screen.getAllByRole("heading", { level: 3 }).map((h) => h.textContent)).toEqual([
      dayHeading(new Date(2026, 2, 3), NOW),
      "Today",
    ]);

    await user.click(screen.getByRole("button", { name: "All 4" }));
    expect(screen.getByText("lease.pdf")).toBeVisible();
    expect(screen.getAllByRole("heading", { level: 3 })).toHaveLength(4);
  });

  it("offers only All and Notes when there are only notes", () => {
    render(
      <ActivityTimeline
        entries={[entry({ kind: "note", id: "1" }), entry({ kind: "note", id: "2" })]}
      />,
    );
    expect(
      within(screen.getByRole("group", { name: "Show activity" }))
        .getAllByRole("button")
        .map((c) => c.textContent),
    ).toEqual(["All2", "Notes2"]);
  });

  it("falls back to All when the chosen kind has no entries left", async () => {
    const user = userEvent.setup();
    const note = entry({ kind: "note", id: "n", body: "kept" });
    const call = entry({ kind: "call", id: "c", body: "gone" });
    const { rerender } = render(<ActivityTimeline entries={[note, call]} />);
    await user.click(screen.getByRole("button", { name: "Calls 1" }));
    rerender(<ActivityTimeline entries={[note]} />);
    expect(screen.getByRole("button", { name: "All 1" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByText("kept")).toBeVisible();
  });

  it("hides the chips when asked", () => {
    render(<ActivityTimeline entries={[entry({ kind: "note", id: "1" })]} showFilters={false} />);
    expect(screen.queryByRole("group", { name: "Show activity" })).toBeNull();
  });

  it("draws each kind's detail: status change, file chip, sticky note, body box, case title", () => {
    render(
      <ActivityTimeline
        entries={[
          entry({ kind: "status", id: "s1", from: "open", to: "hold", at: local(2026, 3, 18, 8) }),
          entry({ kind: "status", id: "s2", from: "call", at: local(2026, 3, 18, 8, 5) }),
          entry({ kind: "status", id: "s3", to: "closed", at: local(2026, 3, 18, 8, 6) }),
          entry({ kind: "document", id: "d", filename: "id-card.png" }),
          entry({ kind: "note", id: "n", body: "Line one\nLine two" }),
          entry({
            kind: "opened",
            id: "o",
            author: "Sam",
            caseTitle: "Passport renewal",
            at: local(2026, 3, 18, 7),
          }),
          entry({ kind: "email", id: "e", body: "Hello", caseTitle: "Pension", counterpart: "X" }),
        ]}
      />,
    );
    expect(screen.getByText("Need more info → Hold")).toBeInTheDocument();
    expect(screen.getByText("Call → —")).toBeInTheDocument();
    const s3 = document.querySelector('[data-entry-id="s3"]')!;
    expect(s3.textContent).not.toContain("→");
    expect(screen.getByText("id-card.png")).toBeInTheDocument();
    const sticky = screen.getByText(/Line one/);
    expect(sticky).toHaveAttribute("data-look", "sticky-note");
    expect(sticky.textContent).toBe("Line one\nLine two");
    const opened = document.querySelector('[data-entry-id="o"]')!;
    expect(opened.textContent).toContain("Case opened · assigned to Sam");
    expect(opened.textContent).toContain("Passport renewal");
    expect(opened.textContent).not.toContain("· Passport renewal");
    const email = document.querySelector('[data-entry-id="e"]')!;
    expect(email.textContent).toMatch(/ · Pension/);
  });

  it("draws a pending entry faded with Saving… in place of its time", () => {
    render(
      <ActivityTimeline
        entries={[
          entry({ kind: "note", id: "saved", at: local(2026, 3, 18, 9, 5) }),
          entry({ kind: "note", id: "optimistic-1", pending: true, at: new Date().toISOString() }),
        ]}
      />,
    );
    const pending = document.querySelector('[data-entry-id="optimistic-1"]')!;
    expect(pending).toHaveClass("opacity-60");
    expect(pending.textContent).toContain("Saving…");
    const saved = document.querySelector('[data-entry-id="saved"]')!;
    expect(saved).not.toHaveClass("opacity-60");
    expect(saved.textContent).not.toContain("Saving…");
    expect(saved.textContent).toMatch(/9:05|09:05/);
  });

  it("holds only the days near the window of a long history, and a chip picks from all of them", async () => {
    const user = userEvent.setup();
    // 1,000 entries, two a day: a note every day, a call every tenth day.
    const many: TimelineEntry[] = [];
    for (let day = 0; day < 500; day++) {
      const at = new Date(2024, 0, 1 + day, 10).toISOString();
      many.push(entry({ kind: "note", id: `n${day}`, at }));
      many.push(entry({ kind: day % 10 === 0 ? "call" : "note", id: `x${day}`, at }));
    }
    render(<ActivityTimeline entries={many} />);
    const days = () => Array.from(document.querySelectorAll<HTMLElement>("[data-day]"));
    expect(days().length).toBeGreaterThan(0);
    expect(days().length).toBeLessThan(30);
    expect(document.querySelectorAll("[data-entry-id]").length).toBe(days().length * 2);
    expect(days()[0]!.textContent).toContain(dayHeading(new Date(2024, 0, 1), NOW));

    await user.click(screen.getByRole("button", { name: "Calls 50" }));
    const calls = Array.from(document.querySelectorAll<HTMLElement>("[data-entry-id]"));
    expect(calls.length).toBeGreaterThan(0);
    expect(calls.length).toBeLessThan(30);
    // Every tenth day, in order, and nothing else.
    expect(calls.map((row) => row.dataset.entryId)).toEqual(
      calls.map((_, index) => `x${index * 10}`),
    );
  });
});
