import { useOutletContext } from "react-router";

export interface WorkspaceUser {
  id: string;
  name: string;
  email: string;
}

export interface Organization {
  id: string;
  name: string;
  slug: string | null;
  role: string | null;
}

/** The office's queue snapshot; a value the service did not send as a count is null. */
export interface WorkspaceSummary {
  openCaseCount: number | null;
  waitingCaseCount: number | null;
  urgentCaseCount: number | null;
  resolvedThisMonthCount: number | null;
}

export interface WorkspaceLoaderData {
  user: WorkspaceUser;
  /** Every organization of the account, the administration organization included. */
  organizations: Organization[];
  activeOrgId: string | null;
  noOffice: boolean;
  summary: WorkspaceSummary | null;
  summaryFailed: boolean;
}

/** What the workspace frame hands to every screen inside it. */
export interface WorkspaceContext {
  user: WorkspaceUser;
  organizations: Organization[];
  activeOrgId: string | null;
  summary: WorkspaceSummary | null;
  switchOrg: (organizationId: string) => Promise<void>;
}

export function useWorkspace(): WorkspaceContext {
  return useOutletContext<WorkspaceContext>();
}

/** The entry of the office list with the given id. */
export function findOrganization(
  organizations: readonly Organization[],
  id: string | null,
): Organization | undefined {
  return id === null ? undefined : organizations.find((org) => org.id === id);
}

/** The active office's name, or the fallback when the office is not in the list. */
export function activeOfficeName(
  context: Pick<WorkspaceContext, "organizations" | "activeOrgId">,
  fallback = "Casework",
): string {
  return findOrganization(context.organizations, context.activeOrgId)?.name || fallback;
}
