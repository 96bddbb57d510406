// The record writers: every row the service stores is written here, by the endpoints and by
// the demo seed alike, so a seeded record looks exactly like one made through the API. Ids
// and times come from the caller (the seed's are deterministic). None of them commits: the
// caller holds the transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/db.hpp"

namespace ombrel {

using Text = std::optional<std::string>;

struct NewOrganization {
  std::string id, name, slug;
  Text riding;
  int sort_order = 0;
  std::string created_at;
};
void insert_organization(Connection& db, const NewOrganization& o);

struct NewUser {
  std::string id, email, name, password_hash;
  bool is_demo = false;
  std::string created_at;
};
void insert_user(Connection& db, const NewUser& u);
void insert_membership(Connection& db, const std::string& organization_id,
                       const std::string& user_id, const std::string& role,
                       const std::string& created_at);
void insert_household(Connection& db, const std::string& id, const std::string& organization_id,
                      const std::string& name, const std::string& created_at);

struct NewConstituent {
  std::string id, organization_id;
  Text first_name, last_name, preferred_name, email, phone, address_line1, address_line2, city,
      province, postal_code, country, language, preferred_contact, riding;
  std::optional<bool> consent_on_file;
  Text consent_at, household_id;
  std::string created_at;
};
void insert_constituent(Connection& db, const NewConstituent& c);

struct ConstituentAuditRow {
  std::string id, constituent_id, field, action;
  Text old_value, new_value, actor_user_id;
  std::string actor_name, at;
};
void insert_constituent_audit(Connection& db, const ConstituentAuditRow& a);

struct NewCase {
  std::string id, organization_id, constituent_id, title;
  Text summary, category;
  std::string status, priority;
  Text contact_method, assigned_to_user_id;
  std::string opened_at;
  Text due_at, resolved_at, created_by_user_id;
  std::string created_at, updated_at;
};
// Writes the case with its folded text and its search index entry.
void insert_case(Connection& db, const NewCase& c);
// Rewrites the search index entry of a case from its current row.
void index_case(Connection& db, const std::string& case_id);

struct StatusEventRow {
  std::string id, case_id;
  Text from_status;
  std::string to_status;
  Text actor_user_id;
  std::string actor_name, at;
};
void insert_status_event(Connection& db, const StatusEventRow& e);

struct CaseAuditRow {
  std::string id, case_id, field;
  Text old_value, new_value, actor_user_id;
  std::string actor_name, at;
};
void insert_case_audit(Connection& db, const CaseAuditRow& a);

struct NoteRow {
  std::string id, case_id, body;
  bool is_private = true;
  Text created_by_user_id;
  std::string created_by_name, created_at;
};
void insert_note(Connection& db, const NoteRow& n);

struct InteractionRow {
  std::string id, case_id, type;
  Text direction;
  std::string body;
  Text external_contact_id, external_contact_name, staff_user_id;
  std::string staff_name, occurred_at;
};
void insert_interaction(Connection& db, const InteractionRow& i);

struct NewContact {
  std::string id, organization_id, kind, name;
  Text title, organization_name, email, phone, website, address_line1, city, province, postal_code,
      notes;
  std::string created_at, updated_at;
};
void insert_contact(Connection& db, const NewContact& c);
// Links an outside contact to a case (nothing when already linked).
void link_case_contact(Connection& db, const std::string& case_id, const std::string& contact_id,
                       const Text& role, const std::string& at);

struct NewLabel {
  std::string id, organization_id, name;
  Text group;
  std::string tag;
  Text color, description;
  std::string created_at, updated_at;
};
void insert_label(Connection& db, const NewLabel& l);
// Puts a label on a case or a constituent (nothing when it is there already).
void attach_case_label(Connection& db, const std::string& case_id, const std::string& label_id,
                       const std::string& at);
void attach_constituent_label(Connection& db, const std::string& constituent_id,
                              const std::string& label_id, const std::string& at);

// A document's bytes under `dir/id`: written to a temporary file, then renamed. False (and
// nothing left behind) when the file could not be stored.
bool store_document_file(const std::string& dir, const std::string& id, const std::string& bytes);
struct DocumentRow {
  std::string id, organization_id, case_id;
  Text constituent_id;
  std::string filename, content_type;
  int64_t size_bytes = 0;
  std::string storage_key;
  Text uploaded_by_user_id;
  std::string uploaded_by_name, uploaded_at;
};
void insert_document(Connection& db, const DocumentRow& d);

struct NewTemplate {
  std::string id, organization_id, name;
  Text category, subject;
  std::string body;
  bool shared = true;
  int64_t use_count = 0;
  Text author_user_id;
  std::string author_name, created_at, updated_at;
  Text archived_at;
};
void insert_template(Connection& db, const NewTemplate& t);

void insert_keyword(Connection& db, const std::string& id, const std::string& organization_id,
                    const std::string& term, const Text& created_by_user_id,
                    const std::string& created_at);

struct NewAppointment {
  std::string id, organization_id, constituent_id;
  Text case_id;
  std::string starts_at;
  Text with_user_id, with_name, summary;
  std::string created_at;
};
void insert_appointment(Connection& db, const NewAppointment& a);

}  // namespace ombrel
