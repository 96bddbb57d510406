// What other subsystems and the application shell use of constituents and contacts.
export { constituentsRoute } from "./constituents/routes";
export {
  isProfileEmpty,
  loadConstituentActivity,
  loadConstituentAppointments,
  loadConstituentAudit,
  loadConstituentDocuments,
  loadConstituentProfile,
  loadConstituentRecord,
  nextAppointment,
  RecordRequestError,
  sortActivity,
  type ActivityItem,
  type ConstituentAppointment,
  type ConstituentCase,
  type ConstituentDocument,
  type ConstituentPerson,
  type ConstituentProfile,
  type ConstituentRecord,
  type RecordAuditEntry,
  type RecordRequestReason,
} from "./constituents/records";
