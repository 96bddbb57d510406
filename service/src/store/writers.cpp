/*
 * Writes the service's records, mostly with one INSERT per function whose values are bound by
 * position, so columns, placeholders and arguments must change together. Constituents and cases
 * also get folded search columns computed from the same fields. A case additionally gets a
 * case_search entry, built by reading the stored case and its constituent back, so the constituent
 * has to be written first. Document bytes go to disk through store_document_file, separately from
 * the row that insert_document adds.
 */
#include "store/writers.hpp"

#include <filesystem>
#include <fstream>

#include "base/fold.hpp"
#include "store/text_sql.hpp"

namespace ombrel {

namespace fs = std::filesystem;

void insert_organization(Connection& db, const NewOrganization& o) {
  db.exec(
      "INSERT INTO organizations (id, name, slug, riding, sort_order, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      o.id, o.name, o.slug, o.riding, o.sort_order, o.created_at);
}

void insert_user(Connection& db, const NewUser& u) {
  db.exec(
      "INSERT INTO users (id, email, name, password_hash, is_demo, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      u.id, u.email, u.name, u.password_hash, u.is_demo, u.created_at);
}

void insert_membership(Connection& db, const std::string& organization_id,
                       const std::string& user_id, const std::string& role,
                       const std::string& created_at) {
  db.exec(
      "INSERT INTO memberships (organization_id, user_id, role, created_at) VALUES (?, ?, ?, ?)",
      organization_id, user_id, role, created_at);
}

void insert_household(Connection& db, const std::string& id, const std::string& organization_id,
                      const std::string& name, const std::string& created_at) {
  db.exec("INSERT INTO households (id, organization_id, name, created_at) VALUES (?, ?, ?, ?)", id,
          organization_id, name, created_at);
}

// The folded columns are derived from the names, e-mail and phone bound beside them.
// constituent_matches_sql trusts them whenever all three are present, so code that changes one of
// those fields must also rewrite or clear them.
void insert_constituent(Connection& db, const NewConstituent& c) {
  // The views point into `c` and are used only during this call, while its strings are alive.
  auto view = [](const Text& t) -> std::optional<std::string_view> {
    return t ? std::optional<std::string_view>(*t) : std::nullopt;
  };
  // The order follows ConstituentSearchFields, with the preferred name first, unlike the INSERT
  // below. All five fields have one type, so a swap would compile and quietly store a different
  // text.
  const std::string folded =
      constituent_folded_text({view(c.preferred_name), view(c.first_name), view(c.last_name),
                               view(c.email), view(c.phone)});
  // created_at is bound twice, so updated_at starts out equal to it. A missing last or first name
  // is folded from "" instead of being left NULL, which keeps the row in the branch of
  // constituent_matches_sql that reads stored texts.
  db.exec(
      "INSERT INTO constituents (id, organization_id, first_name, last_name, preferred_name, "
      "email, phone, address_line1, address_line2, city, province, postal_code, country, "
      "language, preferred_contact, riding, consent_on_file, consent_at, household_id, "
      "created_at, updated_at, folded_text, folded_last, folded_first) VALUES (?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      c.id, c.organization_id, c.first_name, c.last_name, c.preferred_name, c.email, c.phone,
      c.address_line1, c.address_line2, c.city, c.province, c.postal_code, c.country, c.language,
      c.preferred_contact, c.riding, c.consent_on_file, c.consent_at, c.household_id, c.created_at,
      c.created_at, folded, fold_text(c.last_name.value_or("")),
      fold_text(c.first_name.value_or("")));
}

void insert_constituent_audit(Connection& db, const ConstituentAuditRow& a) {
  db.exec(
      "INSERT INTO constituent_audit (id, constituent_id, field, action, old_value, new_value, "
      "actor_user_id, actor_name, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      a.id, a.constituent_id, a.field, a.action, a.old_value, a.new_value, a.actor_user_id,
      a.actor_name, a.at);
}

// Status, resolved_at and the other times are stored as given; keeping them consistent with each
// other is up to the caller.
void insert_case(Connection& db, const NewCase& c) {
  const std::optional<std::string_view> summary =
      c.summary ? std::optional<std::string_view>(*c.summary) : std::nullopt;
  db.exec(
      "INSERT INTO cases (id, organization_id, constituent_id, title, summary, folded_text, "
      "category, status, priority, contact_method, assigned_to_user_id, opened_at, due_at, "
      "resolved_at, created_by_user_id, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      c.id, c.organization_id, c.constituent_id, c.title, c.summary,
      case_folded_text(c.title, summary), c.category, c.status, c.priority, c.contact_method,
      c.assigned_to_user_id, c.opened_at, c.due_at, c.resolved_at, c.created_by_user_id,
      c.created_at, c.updated_at);
  // Has to follow the INSERT: index_case finds the case by id and reads its seq, which is not
  // among the values inserted above.
  index_case(db, c.id);
}

// The entry's rowid is the case's seq, which ties a search hit to its case. An unknown id returns
// without touching the index.
void index_case(Connection& db, const std::string& case_id) {
  int64_t seq = 0;
  {
    // The inner block ends this query before the index is written.
    auto s = db.query("SELECT seq FROM cases WHERE id = ?", case_id);
    if (!s.step()) return;
    seq = s.int64(0);
  }
  // Removing the old entry first lets the same call serve new and changed cases; for a new case
  // there is normally nothing to delete.
  db.exec("DELETE FROM case_search WHERE rowid = ?", seq);
  // The people column copies the constituent's names, e-mail and phone, so when those change, each
  // case of that person needs index_case again. trim removes only the outer spaces left by missing
  // fields: first name Ann and last name Lee alone give " Ann Lee  ", stored as "Ann Lee".
  db.exec(
      "INSERT INTO case_search (rowid, title, summary, people, category) "
      "SELECT c.seq, c.title, coalesce(c.summary, ''), "
      "trim(coalesce(k.preferred_name, '') || ' ' || coalesce(k.first_name, '') || ' ' || "
      "coalesce(k.last_name, '') || ' ' || coalesce(k.email, '') || ' ' || "
      "coalesce(k.phone, '')), coalesce(c.category, '') "
      "FROM cases c JOIN constituents k ON k.id = c.constituent_id WHERE c.seq = ?",
      seq);
}

// The event's `at` goes into created_at, whereas the two audit tables have a column named at.
void insert_status_event(Connection& db, const StatusEventRow& e) {
  db.exec(
      "INSERT INTO status_events (id, case_id, from_status, to_status, actor_user_id, "
      "actor_name, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      e.id, e.case_id, e.from_status, e.to_status, e.actor_user_id, e.actor_name, e.at);
}

// A row holds the old and new value of one field, so a change to several fields takes several
// rows.
void insert_case_audit(Connection& db, const CaseAuditRow& a) {
  db.exec(
      "INSERT INTO case_audit (id, case_id, field, old_value, new_value, actor_user_id, "
      "actor_name, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      a.id, a.case_id, a.field, a.old_value, a.new_value, a.actor_user_id, a.actor_name, a.at);
}

// NoteRow starts with is_private set, so a note is private unless the caller clears the flag.
void insert_note(Connection& db, const NoteRow& n) {
  db.exec(
      "INSERT INTO case_notes (id, case_id, body, is_private, created_by_user_id, "
      "created_by_name, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      n.id, n.case_id, n.body, n.is_private, n.created_by_user_id, n.created_by_name, n.created_at);
}

// Names are stored beside the optional ids, so an interaction can be shown without looking up the
// contact or the staff member.
void insert_interaction(Connection& db, const InteractionRow& i) {
  db.exec(
      "INSERT INTO interactions (id, case_id, type, direction, body, external_contact_id, "
      "external_contact_name, staff_user_id, staff_name, occurred_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      i.id, i.case_id, i.type, i.direction, i.body, i.external_contact_id, i.external_contact_name,
      i.staff_user_id, i.staff_name, i.occurred_at);
}

void insert_contact(Connection& db, const NewContact& c) {
  db.exec(
      "INSERT INTO external_contacts (id, organization_id, kind, name, title, "
      "organization_name, email, phone, website, address_line1, city, province, postal_code, "
      "notes, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      c.id, c.organization_id, c.kind, c.name, c.title, c.organization_name, c.email, c.phone,
      c.website, c.address_line1, c.city, c.province, c.postal_code, c.notes, c.created_at,
      c.updated_at);
}

// A repeated link keeps its first role and created_at; calling again with another role does not
// update it. OR IGNORE does not cover foreign keys, so where they are enforced an unknown case or
// contact still fails.
void link_case_contact(Connection& db, const std::string& case_id, const std::string& contact_id,
                       const Text& role, const std::string& at) {
  db.exec(
      "INSERT OR IGNORE INTO case_contacts (case_id, contact_id, role, created_at) "
      "VALUES (?, ?, ?, ?)",
      case_id, contact_id, role, at);
}

// The struct's `group` is stored as group_name, since GROUP is a reserved word in SQL.
void insert_label(Connection& db, const NewLabel& l) {
  db.exec(
      "INSERT INTO labels (id, organization_id, name, group_name, tag, color, description, "
      "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      l.id, l.organization_id, l.name, l.group, l.tag, l.color, l.description, l.created_at,
      l.updated_at);
}

// Attaching the same label again leaves the first created_at in place.
void attach_case_label(Connection& db, const std::string& case_id, const std::string& label_id,
                       const std::string& at) {
  db.exec("INSERT OR IGNORE INTO case_labels (case_id, label_id, created_at) VALUES (?, ?, ?)",
          case_id, label_id, at);
}

void attach_constituent_label(Connection& db, const std::string& constituent_id,
                              const std::string& label_id, const std::string& at) {
  db.exec(
      "INSERT OR IGNORE INTO constituent_labels (constituent_id, label_id, created_at) "
      "VALUES (?, ?, ?)",
      constituent_id, label_id, at);
}

// The id is used as the file name as it stands, so it must be a single path component. The final
// name appears only after the bytes are completely written, and a reader never meets a
// half-written file under it.
bool store_document_file(const std::string& dir, const std::string& id, const std::string& bytes) {
  std::error_code ec;
  // The error is not examined here: if the directory cannot be made, opening the temporary file
  // fails and the stream check below returns false.
  fs::create_directories(dir, ec);
  const fs::path final_path = fs::path(dir) / id;
  const fs::path temp_path = fs::path(dir) / (id + ".part");
  {
    std::ofstream out(temp_path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check comes after it; a full disk may show up only at
    // this point.
    out.close();
    if (!out) {
      fs::remove(temp_path, ec);
      return false;
    }
  }
  // Both paths lie in one directory, which keeps the rename within one file system. On POSIX it
  // replaces an existing file of that name in one step.
  fs::rename(temp_path, final_path, ec);
  if (ec) {
    // This overwrites `ec`, which no longer matters because the result is already decided.
    fs::remove(temp_path, ec);
    return false;
  }
  return true;
}

// size_bytes is stored as passed and not measured from the file. Rolling back the caller's
// transaction removes this row but not bytes already written by store_document_file.
void insert_document(Connection& db, const DocumentRow& d) {
  db.exec(
      "INSERT INTO documents (id, organization_id, case_id, constituent_id, filename, "
      "content_type, size_bytes, storage_key, uploaded_by_user_id, uploaded_by_name, "
      "uploaded_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      d.id, d.organization_id, d.case_id, d.constituent_id, d.filename, d.content_type,
      d.size_bytes, d.storage_key, d.uploaded_by_user_id, d.uploaded_by_name, d.uploaded_at);
}

// use_count comes from the struct instead of starting at zero here, so a template can be written
// with earlier uses already counted.
void insert_template(Connection& db, const NewTemplate& t) {
  db.exec(
      "INSERT INTO reply_templates (id, organization_id, name, category, subject, body, shared, "
      "use_count, author_user_id, author_name, created_at, updated_at, archived_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      t.id, t.organization_id, t.name, t.category, t.subject, t.body, t.shared, t.use_count,
      t.author_user_id, t.author_name, t.created_at, t.updated_at, t.archived_at);
}

// The term is stored exactly as passed; no folding or trimming happens here.
void insert_keyword(Connection& db, const std::string& id, const std::string& organization_id,
                    const std::string& term, const Text& created_by_user_id,
                    const std::string& created_at) {
  db.exec(
      "INSERT INTO keywords (id, organization_id, term, created_by_user_id, created_at) "
      "VALUES (?, ?, ?, ?, ?)",
      id, organization_id, term, created_by_user_id, created_at);
}

// The constituent is required while the case is optional, so an appointment can exist without a
// case.
void insert_appointment(Connection& db, const NewAppointment& a) {
  db.exec(
      "INSERT INTO appointments (id, organization_id, constituent_id, case_id, starts_at, "
      "with_user_id, with_name, summary, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      a.id, a.organization_id, a.constituent_id, a.case_id, a.starts_at, a.with_user_id,
      a.with_name, a.summary, a.created_at);
}

}  // namespace ombrel
