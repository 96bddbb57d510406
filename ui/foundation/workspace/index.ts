// Shared pieces of the workspace for screens inside it. The route object itself lives in
// ./routes, which imports those screens, so it is not re-exported here.
export {
  activeOfficeName,
  findOrganization,
  useWorkspace,
  type Organization,
  type WorkspaceContext,
  type WorkspaceLoaderData,
  type WorkspaceSummary,
  type WorkspaceUser,
} from "./context";
export {
  isCurrentItem,
  matchesQuery,
  navGroups,
  navItemMatches,
  navItems,
  navSearchText,
  type NavGroup,
  type NavItem,
} from "./navigation";
export {
  casePath,
  casesPath,
  constituentPath,
  isAdminRole,
  isRecordTab,
  normalizeQueue,
  queueLabels,
  recordTabFrom,
  recordTabs,
  tabLabel,
  viewForQueue,
  viewRoute,
  type CaseQueue,
  type RecordTab,
} from "./paths";
export { NavigationProgress, progressLabel } from "./NavigationProgress";
