import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Outlet, useLoaderData, useLocation, useRevalidator } from "react-router";
import { caseBrowserStore } from "../../casework/records";
import { markNavigationDirection, navigationDirection } from "../../foundation/navigation/navigate";
import { setActiveOrganization, signOut } from "../../foundation/session/auth";
import { clearLocalActivity, setActiveOrgId } from "../../foundation/stores/sessionStore";
import { clearApiCache } from "../../foundation/transport/api";
import { primaryButton } from "../../foundation/ui/controls";
import { PaperBackdrop } from "../../foundation/ui/PaperBackdrop";
import { usePageTitle } from "../../foundation/ui/pageTitle";
import { EmptyState } from "../../foundation/ui/states";
import type { WorkspaceContext, WorkspaceLoaderData } from "../../foundation/workspace/context";
import { PaletteHost } from "../palette/PaletteHost";
import { NavigationProgress, usePendingPage } from "./NavigationProgress";
import { Sidebar } from "./Sidebar";

/**
 * Marks the direction of page transitions for plain links: a capturing listener sees the
 * click before the page's own handlers and compares the current path with the link's.
 */
function useLinkClickDirection() {
  const location = useLocation();
  const currentPath = useRef(location.pathname);
  currentPath.current = location.pathname;
  // Installed during the commit, so a click right after the first paint is already seen.
  useLayoutEffect(() => {
    const onClick = (event: MouseEvent) => {
      const target = event.target;
      if (!(target instanceof Element)) return;
      const link = target.closest("a[href]");
      const href = link?.getAttribute("href");
      if (!href || !href.startsWith("/")) return;
      const path = href.split(/[?#]/, 1)[0] || "/";
      markNavigationDirection(navigationDirection(currentPath.current, path));
    };
    document.addEventListener("click", onClick, true);
    return () => document.removeEventListener("click", onClick, true);
  }, []);
}

function NoOfficeScreen({ email }: { email: string }) {
  usePageTitle("No riding office — Ombrel");
  return (
    <div className="flex min-h-screen items-center justify-center p-6">
      <EmptyState
        title="This account has no riding office"
        detail={`${email} isn't a member of a riding office, so there are no cases to open. Platform administrators manage offices in the Ombrel Admin console in a browser. To work cases, sign in with an office account.`}
        action={
          <button type="button" className={primaryButton} onClick={() => void signOut()}>
            Sign out
          </button>
        }
      />
    </div>
  );
}

/** The signed-in workspace at "/dashboard": sidebar, progress bar and the child screen. */
export function WorkspaceFrame() {
  const data = useLoaderData() as WorkspaceLoaderData;
  const revalidator = useRevalidator();
  const revalidate = useRef(revalidator.revalidate);
  revalidate.current = revalidator.revalidate;
  const { pending, dimmed } = usePendingPage();

  // The frame's office: seeded by the loader, replaced at once by a switch, and replaced
  // again by every later loader result.
  const [activeOrgId, setActive] = useState(data.activeOrgId);
  const [seen, setSeen] = useState(data);
  if (seen !== data) {
    setSeen(data);
    setActive(data.activeOrgId);
  }

  useLinkClickDirection();

  const switchOrg = useCallback(
    async (organizationId: string) => {
      if (organizationId !== activeOrgId) clearLocalActivity();
      try {
        await setActiveOrganization(organizationId);
      } catch {
        // The service could not be told: keep the current office.
        return;
      }
      await clearApiCache();
      setActiveOrgId(organizationId);
      // A case of one office is nothing in another: the new office's queue picks its own.
      if (organizationId !== activeOrgId) caseBrowserStore.selectCase(null);
      setActive(organizationId);
      await revalidate.current();
    },
    [activeOrgId],
  );

  const context = useMemo<WorkspaceContext>(
    () => ({
      user: data.user,
      organizations: data.organizations,
      activeOrgId,
      summary: data.summary,
      switchOrg,
    }),
    [data, activeOrgId, switchOrg],
  );

  if (data.noOffice) return <NoOfficeScreen email={data.user.email} />;

  return (
    <div className="flex min-h-screen">
      <Sidebar
        user={data.user}
        organizations={data.organizations}
        activeOrgId={activeOrgId}
        summary={data.summary}
        summaryFailed={data.summaryFailed}
        onSwitchOrg={(id) => void switchOrg(id)}
        onRetrySummary={() => void revalidate.current()}
        onSignOut={() => void signOut()}
      />
      <PaletteHost activeOrgId={activeOrgId} />
      <PaperBackdrop />
      <main className="relative flex min-w-0 flex-1 flex-col">
        <NavigationProgress />
        <div
          data-pending={pending ? "true" : undefined}
          aria-busy={pending || undefined}
          className={`flex min-h-0 flex-1 flex-col transition-opacity duration-200 ${dimmed ? "opacity-70" : ""}`}
        >
          <Outlet context={context} />
        </div>
      </main>
    </div>
  );
}
