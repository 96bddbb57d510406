export { caseReference, normalizeCase, type CaseItem } from "./caseItem";
export {
  contactMethods,
  contactMethodLabel,
  normalizeContactMethod,
  type ContactMethod,
} from "./contactMethods";
export { ContactMethodPicker, type ContactMethodPickerProps } from "./ContactMethodPicker";
export {
  inboxViews,
  inboxViewIds,
  inboxViewLabel,
  isInboxView,
  isMethodView,
  type InboxView,
  type QueueView,
} from "./inboxViews";
export { CaseRequestError, InboxRequestError, type RequestReason } from "./errors";
export { caseworkRequest, isSuccess, jsonRequest, type ServiceAnswer } from "./request";
export {
  caseInView,
  countViews,
  inboxClient,
  isOpenCase,
  isUnassignedCase,
  isUsersCase,
  loadAllCases,
  type CaseCall,
  type CaseNote,
  type CaseThread,
  type InboxClient,
  type InboxScope,
  type SearchHit,
  type ViewCounts,
} from "./inboxClient";
export {
  applyStatusOverrides,
  clearStatusOverride,
  recordStatusOverride,
  STATUS_OVERRIDE_KEY,
} from "./statusOverrides";
export {
  CASE_BROWSER_KEY,
  caseBrowserStore,
  createCaseBrowserStore,
  readCaseBrowserSnapshot,
  useCaseBrowser,
  type CaseBrowserSnapshot,
  type CaseBrowserStore,
  type CaseBrowserUpdate,
  type CaseLayout,
} from "./caseBrowserStore";
export {
  highlightSegments,
  readRanges,
  searchSnippet,
  type Snippet,
  type TextRange,
  type TextSegment,
} from "./highlight";
export {
  normalizeSimilarCase,
  readSuggestions,
  type SimilarCase,
  type SuggestionsResult,
} from "./similar";
