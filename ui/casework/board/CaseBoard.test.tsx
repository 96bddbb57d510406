import { render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { CaseItem } from "../records/caseItem";
import { createCaseBrowserStore } from "../records/caseBrowserStore";
import { CaseBoard } from "./CaseBoard";

vi.mock("../../foundation/transport/bridge", async () =>
  (await import("../../foundation/testing/fakeHost")).fakeBridgeModule(),
);

const item = (n: number): CaseItem => ({
  id: `c${n}`,
  title: `Case ${n}`,
  reference: `O-${n}`,
  summary: null,
  status: "call",
  priority: "normal",
  contactMethod: null,
  category: null,
  openedAt: "2026-01-01T00:00:00Z",
  assignedToUserId: null,
  assignedToName: null,
  constituentName: "Unnamed constituent",
});

describe("a long column", () => {
  it(
    "draws a screenful first, the selected card at once, and every card soon after",
    { timeout: 15000 },
    async () => {
      const items = Array.from({ length: 300 }, (_, i) => item(i));
      render(
        <CaseBoard
          scope={{ organizationId: "o1", user: { id: "u1", name: "Ana" } }}
          items={items}
          selectedCaseId="c250"
          selectedItem={null}
          mode="ready"
          emptyTitle=""
          emptyDetail=""
          search=""
          onSearch={() => undefined}
          view="all_open"
          onView={() => undefined}
          onSelect={() => undefined}
          onStatus={() => undefined}
          onRefresh={() => undefined}
          onRetry={() => undefined}
          statusNote={null}
          store={createCaseBrowserStore()}
        />,
      );
      const column = screen.getByRole("region", { name: "Call" });
      const cards = () => Array.from(column.querySelectorAll("button[data-card]"));
      // The count says every case; the selected one is drawn although it is far down.
      expect(within(column).getByText("300")).toBeInTheDocument();
      expect(cards().length).toBeLessThan(300);
      expect(cards().at(-1)).toHaveAttribute("data-case-id", "c250");
      await waitFor(() => expect(cards()).toHaveLength(300), { timeout: 8000 });
      expect(cards().map((c) => c.getAttribute("data-case-id"))).toEqual(items.map((i) => i.id));
    },
  );
});
