import { render, screen } from "@testing-library/react";
import { createMemoryRouter, Outlet, RouterProvider } from "react-router";
import { describe, expect, it, vi } from "vitest";
import { fakeHost } from "../../foundation/testing/fakeHost";
import type { WorkspaceContext } from "../../foundation/workspace/context";
import { AppointmentsPage } from "./AppointmentsPage";

vi.mock("../../foundation/transport/bridge", async () =>
  (await import("../../foundation/testing/fakeHost")).fakeBridgeModule(),
);

function renderPage(activeOrgId: string | null) {
  const context: WorkspaceContext = {
    user: { id: "u1", name: "Ana Lopez", email: "ana@example.org" },
    organizations: [
      { id: "o1", name: "Riverside Office", slug: "riverside", role: "member" },
      { id: "o2", name: "Hillcrest Office", slug: "hillcrest", role: "admin" },
    ],
    activeOrgId,
    summary: null,
    switchOrg: async () => {},
  };
  const router = createMemoryRouter(
    [
      {
        path: "/dashboard",
        element: <Outlet context={context} />,
        children: [{ path: "appointments", element: <AppointmentsPage /> }],
      },
    ],
    { initialEntries: ["/dashboard/appointments"] },
  );
  render(<RouterProvider router={router} />);
}

describe("AppointmentsPage", () => {
  it.each([
    ["o2", "Hillcrest Office"],
    ["gone", "Casework"],
    [null, "Casework"],
  ])("with the office %j the first crumb reads %j", async (office, crumb) => {
    renderPage(office);
    const crumbs = await screen.findByRole("navigation", { name: "Breadcrumb" });
    expect(
      Array.from(crumbs.querySelectorAll("li:not([aria-hidden])"), (li) => li.textContent),
    ).toEqual([crumb, "Appointments"]);
  });

  it("shows the empty state, sets the title and sends nothing", async () => {
    fakeHost.reset();
    renderPage("o1");
    expect(await screen.findByText("No appointments yet")).toBeInTheDocument();
    expect(
      screen.getByText(
        "Office appointments will show up here. A constituent's own appointments stay on their record.",
      ),
    ).toBeInTheDocument();
    expect(document.title).toBe("Appointments — Ombrel");
    expect(fakeHost.commands).toEqual([]);
  });
});
