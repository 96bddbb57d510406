export {
  auditSentence,
  entriesMatch,
  newestFirst,
  readAuditEntries,
  readAuditEntry,
  type AuditEntry,
} from "./auditEntry";
export {
  CASE_AUDIT_KEY,
  keepConfirmed,
  keepPending,
  reconcileAudit,
  storedAuditEntries,
} from "./auditStore";
export {
  fetchCaseAudit,
  loadCaseAudit,
  updateContactMethod,
  type ContactMethodChange,
} from "./contactMethod";
export { ContactMethodBlock, type ContactMethodBlockProps } from "./ContactMethodBlock";
export { AuditLogSection, type AuditLogSectionProps } from "./AuditLogSection";
