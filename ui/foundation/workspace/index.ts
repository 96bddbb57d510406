// Shared pieces of the workspace for screens inside it: its context and the path builders.
// The frame, sidebar and route tree live in the application shell (ui/app).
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
