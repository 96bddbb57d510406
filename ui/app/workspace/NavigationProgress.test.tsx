import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, Link, Outlet, RouterProvider } from "react-router";
import { describe, expect, it } from "vitest";
import { NavigationProgress, progressLabel, usePendingPage } from "./NavigationProgress";

describe("progressLabel", () => {
  it.each([
    ["/dashboard/cases/c1", "Opening case…"],
    ["/dashboard/cases/", "Loading…"],
    ["/dashboard/cases", "Loading…"],
    ["/dashboard/constituents/p%201", "Opening constituent…"],
    ["/dashboard/contacts/k9", "Opening contact…"],
    ["/dashboard/overview", "Loading…"],
    [undefined, "Loading…"],
  ])("%j reads %j", (path, label) => {
    expect(progressLabel(path)).toBe(label);
  });
});

function Layout() {
  const { pending, dimmed } = usePendingPage();
  return (
    <main>
      <NavigationProgress />
      <div
        data-testid="page"
        data-pending={pending ? "true" : undefined}
        data-dimmed={dimmed ? "true" : undefined}
      >
        <Outlet />
      </div>
    </main>
  );
}

describe("NavigationProgress", () => {
  it("shows the bar at once, the pill after a while, and dims the page being left", async () => {
    const never = new Promise<null>(() => {});
    const router = createMemoryRouter(
      [
        {
          path: "/dashboard",
          element: <Layout />,
          children: [
            { index: true, element: <Link to="/dashboard/cases/c1">Open</Link> },
            { path: "cases/:caseId", loader: () => never, element: <p>Case</p> },
          ],
        },
      ],
      { initialEntries: ["/dashboard"] },
    );
    render(<RouterProvider router={router} />);
    expect(screen.queryByTestId("navigation-progress")).toBeNull();

    await userEvent.click(screen.getByRole("link", { name: "Open" }));
    expect(await screen.findByTestId("navigation-progress")).toBeInTheDocument();
    expect(screen.getByTestId("page")).toHaveAttribute("data-pending", "true");
    expect(screen.queryByRole("status")).toBeNull();

    await waitFor(() => expect(screen.getByTestId("page")).toHaveAttribute("data-dimmed", "true"));
    expect(await screen.findByRole("status", {}, { timeout: 2000 })).toHaveTextContent(
      "Opening case…",
    );
  });
});
