// What other subsystems and the application shell use of casework.
export { CaseBoard, LayoutSwitch, type BoardMode, type CaseBoardProps } from "./board/CaseBoard";
export { CaseListPage, switchToBoard } from "./list/CaseListPage";
export { caseListLoader, type CaseListData } from "./list/loader";
export { NewCaseDialog, type NewCaseDialogProps } from "./newCase/NewCaseDialog";
export { createCase, type NewCaseFields } from "./newCase/createCase";
export { SimilarCasesPanel, type SimilarCasesPanelProps } from "./similar/SimilarCasesPanel";
export { findSimilarCases, type SimilarQuery } from "./similar/findSimilarCases";
export { CaseWorkspace } from "./workspace/CaseWorkspace";
export { CasesOutlet } from "./list/CasesOutlet";
export { ActivityTimeline, type ActivityTimelineProps } from "./timeline/ActivityTimeline";
export {
  countKinds,
  groupTimeline,
  sentenceText,
  timelineKinds,
  type TimelineEntry,
  type TimelineFilter,
  type TimelineGroup,
  type TimelineKind,
} from "./timeline/entries";
export { caseReference } from "./records/caseItem";
export {
  contactMethods,
  contactMethodLabel,
  normalizeContactMethod,
  type ContactMethod,
} from "./records/contactMethods";
export { methodIcons } from "./shared/methodIcons";
