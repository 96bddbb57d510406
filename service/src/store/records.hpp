// Records shared by the endpoint groups: how a case, label, document or audit entry is read
// from the database and written as JSON, and the history writes (status events, audit
// entries). Readers answer values or nothing; what a missing record means to a caller is the
// endpoint's to say.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "store/db.hpp"
#include "store/sessions.hpp"

namespace ombrel {

using json = nlohmann::json;

// Columns of a case record (cases c, constituents k, users u) and the joins they need.
extern const char* const kCaseColumns;
extern const char* const kCaseJoins;
// "SELECT <columns> FROM cases c <joins>"; append WHERE/ORDER clauses.
extern const std::string kCaseSelect;
// The case record of the current row of a statement built on kCaseSelect.
json case_json(const Stmt& s);
// The record as the case list gives it, written straight to JSON text: what the lists show,
// sort and filter on (names, place, assignee, status, dates opened), without the contact
// details and bookkeeping that the case itself carries. An office's list can hold tens of
// thousands of cases; each member less is megabytes less to write, send and read.
void append_case_list_json(std::string& out, const Stmt& s);

struct CaseRow {
  std::string id;
  int64_t seq = 0;
  std::string status;
  std::string constituent_id;
  std::optional<std::string> contact_method;
  std::optional<std::string> assigned_to_user_id;
  std::string title;
};
// A case of the office, or nothing (also for another office's case).
std::optional<CaseRow> find_case(Connection& db, const std::string& office_id,
                                 const std::string& case_id);
// The case record of one case of the office, or nothing (also for another office's case).
std::optional<json> load_case_record(Connection& db, const std::string& office_id,
                                     const std::string& case_id);

// An audit entry for a case; answers the entry as the client reads it.
json add_case_audit(Connection& db, const Caller& actor, const std::string& case_id,
                    const std::string& field, const std::optional<std::string>& old_value,
                    const std::optional<std::string>& new_value);
json audit_entry_json(const std::string& id, const std::string& at, const std::string& actor,
                      const std::string& field, const std::optional<std::string>& old_value,
                      const std::optional<std::string>& new_value);
// Changes the status of a case (inside the caller's transaction): a status event, an audit
// entry, and `resolvedAt` set on closing and cleared on reopening. Answers the audit entry,
// or nothing when the status did not change.
std::optional<json> change_case_status(Connection& db, const Caller& actor, const CaseRow& c,
                                       const std::string& new_status);

// Labels.
extern const char* const kLabelSelect;  // columns of a LabelRecord with its counts
json label_json(const Stmt& s);
json case_labels_json(Connection& db, const std::string& case_id);
// Splits at "/", trims each segment and joins them again; nothing when the name is invalid
// (empty segment, more than two segments, longer than 80 characters).
std::optional<std::string> normalize_label_name(const std::string& name);
struct LabelName {
  std::optional<std::string> group;
  std::string tag;
};
LabelName split_label_name(const std::string& normalized);

// Documents.
json document_json(const Stmt& s);  // columns: id, filename, content_type, size_bytes,
                                    // uploaded_by_name, uploaded_at, case_id

// Office members.
bool is_member(Connection& db, const std::string& office_id, const std::string& user_id);

}  // namespace ombrel
