#include "store/schema.hpp"

#include <string>

#include "base/vocabulary.hpp"
#include "store/text_sql.hpp"

namespace ombrel {

namespace {

// Version 1: the whole office model. The stored status column reads the older-status table of
// base/vocabulary.hpp.
std::string version1() {
  return R"SQL(
CREATE TABLE organizations (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  slug TEXT NOT NULL UNIQUE,
  riding TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);

CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  name TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  is_demo INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);

CREATE TABLE memberships (
  organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (organization_id, user_id)
);
CREATE INDEX memberships_user ON memberships(user_id);

CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  active_organization_id TEXT REFERENCES organizations(id) ON DELETE SET NULL,
  created_ms INTEGER NOT NULL,
  last_seen_ms INTEGER NOT NULL,
  expires_ms INTEGER NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);

CREATE TABLE password_resets (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  client TEXT,
  created_ms INTEGER NOT NULL,
  expires_ms INTEGER NOT NULL,
  used_ms INTEGER
);

CREATE TABLE households (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  created_at TEXT NOT NULL
);

CREATE TABLE constituents (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  first_name TEXT,
  last_name TEXT,
  preferred_name TEXT,
  email TEXT,
  phone TEXT,
  address_line1 TEXT,
  address_line2 TEXT,
  city TEXT,
  province TEXT,
  postal_code TEXT,
  country TEXT,
  language TEXT,
  preferred_contact TEXT,
  riding TEXT,
  consent_on_file INTEGER,
  consent_at TEXT,
  household_id TEXT REFERENCES households(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX constituents_org_name ON constituents(organization_id, last_name, first_name);

CREATE TABLE external_contacts (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  name TEXT NOT NULL,
  title TEXT,
  organization_name TEXT,
  email TEXT,
  phone TEXT,
  website TEXT,
  address_line1 TEXT,
  city TEXT,
  province TEXT,
  postal_code TEXT,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX external_contacts_org ON external_contacts(organization_id, name);

CREATE TABLE cases (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  constituent_id TEXT NOT NULL REFERENCES constituents(id),
  title TEXT NOT NULL,
  summary TEXT,
  category TEXT,
  status TEXT NOT NULL,
  mapped_status TEXT GENERATED ALWAYS AS ()SQL" +
         mapped_status_sql("status") + R"SQL() STORED,
  priority TEXT NOT NULL DEFAULT 'normal',
  contact_method TEXT,
  assigned_to_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  opened_at TEXT NOT NULL,
  due_at TEXT,
  resolved_at TEXT,
  created_by_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX cases_org_opened ON cases(organization_id, opened_at DESC);
CREATE INDEX cases_org_status ON cases(organization_id, mapped_status);
CREATE INDEX cases_org_assignee ON cases(organization_id, assigned_to_user_id);
CREATE INDEX cases_constituent ON cases(constituent_id);

-- Full-text index of cases: rowid is cases.seq.
CREATE VIRTUAL TABLE case_search USING fts5(
  title, summary, people, category,
  tokenize = "unicode61 remove_diacritics 2"
);

CREATE TABLE case_contacts (
  case_id TEXT NOT NULL REFERENCES cases(id) ON DELETE CASCADE,
  contact_id TEXT NOT NULL REFERENCES external_contacts(id) ON DELETE CASCADE,
  role TEXT,
  created_at TEXT NOT NULL,
  PRIMARY KEY (case_id, contact_id)
);
CREATE INDEX case_contacts_contact ON case_contacts(contact_id);

CREATE TABLE case_notes (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  case_id TEXT NOT NULL REFERENCES cases(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  is_private INTEGER NOT NULL DEFAULT 1,
  created_by_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  created_by_name TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX case_notes_case ON case_notes(case_id, created_at);

CREATE TABLE interactions (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  case_id TEXT NOT NULL REFERENCES cases(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  direction TEXT,
  body TEXT NOT NULL,
  external_contact_id TEXT REFERENCES external_contacts(id) ON DELETE SET NULL,
  external_contact_name TEXT,
  staff_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  staff_name TEXT NOT NULL,
  occurred_at TEXT NOT NULL
);
CREATE INDEX interactions_case ON interactions(case_id, occurred_at);
CREATE INDEX interactions_contact ON interactions(external_contact_id);

CREATE TABLE status_events (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  case_id TEXT NOT NULL REFERENCES cases(id) ON DELETE CASCADE,
  from_status TEXT,
  to_status TEXT NOT NULL,
  actor_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  actor_name TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX status_events_case ON status_events(case_id, created_at);

CREATE TABLE case_audit (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  case_id TEXT NOT NULL REFERENCES cases(id) ON DELETE CASCADE,
  field TEXT NOT NULL,
  old_value TEXT,
  new_value TEXT,
  actor_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  actor_name TEXT NOT NULL,
  at TEXT NOT NULL
);
CREATE INDEX case_audit_case ON case_audit(case_id, at);

CREATE TABLE constituent_audit (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  constituent_id TEXT NOT NULL REFERENCES constituents(id) ON DELETE CASCADE,
  field TEXT NOT NULL,
  action TEXT NOT NULL,
  old_value TEXT,
  new_value TEXT,
  actor_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  actor_name TEXT NOT NULL,
  at TEXT NOT NULL
);
CREATE INDEX constituent_audit_constituent ON constituent_audit(constituent_id, at);

CREATE TABLE documents (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  case_id TEXT NOT NULL REFERENCES cases(id) ON DELETE CASCADE,
  constituent_id TEXT REFERENCES constituents(id) ON DELETE SET NULL,
  filename TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  storage_key TEXT NOT NULL UNIQUE,
  uploaded_by_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  uploaded_by_name TEXT NOT NULL,
  uploaded_at TEXT NOT NULL
);
CREATE INDEX documents_case ON documents(case_id);
CREATE INDEX documents_constituent ON documents(constituent_id);

CREATE TABLE labels (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  group_name TEXT COLLATE NOCASE,
  tag TEXT NOT NULL,
  color TEXT,
  description TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (organization_id, name)
);
CREATE INDEX labels_org_group ON labels(organization_id, group_name);

CREATE TABLE case_labels (
  case_id TEXT NOT NULL REFERENCES cases(id) ON DELETE CASCADE,
  label_id TEXT NOT NULL REFERENCES labels(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  PRIMARY KEY (case_id, label_id)
);
CREATE INDEX case_labels_label ON case_labels(label_id);

CREATE TABLE constituent_labels (
  constituent_id TEXT NOT NULL REFERENCES constituents(id) ON DELETE CASCADE,
  label_id TEXT NOT NULL REFERENCES labels(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  PRIMARY KEY (constituent_id, label_id)
);
CREATE INDEX constituent_labels_label ON constituent_labels(label_id);

CREATE TABLE appointments (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  constituent_id TEXT NOT NULL REFERENCES constituents(id) ON DELETE CASCADE,
  case_id TEXT REFERENCES cases(id) ON DELETE SET NULL,
  starts_at TEXT NOT NULL,
  with_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  with_name TEXT,
  summary TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX appointments_constituent ON appointments(constituent_id, starts_at);

CREATE TABLE reply_templates (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  category TEXT,
  subject TEXT,
  body TEXT NOT NULL,
  shared INTEGER NOT NULL DEFAULT 1,
  use_count INTEGER NOT NULL DEFAULT 0,
  author_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  author_name TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  archived_at TEXT
);
CREATE INDEX reply_templates_org ON reply_templates(organization_id, name);

CREATE TABLE keywords (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  term TEXT NOT NULL COLLATE NOCASE,
  created_by_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL,
  UNIQUE (organization_id, term)
);
)SQL";
}

// Version 2: what the dashboard reads without touching whole case rows.
// - cases.folded_text: the folded "title + ' ' + summary" (ombrel_fold), written with the
//   case. Any change of title or summary that does not write it as well clears it (trigger),
//   and readers fold the texts themselves where it is NULL, so it is never stale.
// - indexes covering the dashboard reads: cases opened in a window by contact method, their
//   folded texts, and the open cases by status, assignee, opening time and category.
const char* kVersion2 = R"SQL(
ALTER TABLE cases ADD COLUMN folded_text TEXT;
UPDATE cases SET folded_text = ombrel_fold(title || ' ' || coalesce(summary, ''));
CREATE TRIGGER cases_folded_text_stale AFTER UPDATE OF title, summary ON cases
  WHEN (new.title IS NOT old.title OR new.summary IS NOT old.summary)
   AND new.folded_text IS old.folded_text
BEGIN
  UPDATE cases SET folded_text = NULL WHERE seq = new.seq;
END;
CREATE INDEX cases_org_opened_method ON cases(organization_id, opened_at, contact_method);
CREATE INDEX cases_org_opened_text ON cases(organization_id, opened_at, folded_text);
CREATE INDEX cases_org_open_board
  ON cases(organization_id, mapped_status, assigned_to_user_id, opened_at, category);
)SQL";

// Version 3: what the constituent lookup and directory search and sort by, stored with the row.
// - constituents.folded_text: the folded names, e-mail and phone, then the phone's digits
//   (constituent_folded_text); folded_last and folded_first: the folded last and first names.
//   A change of those fields that does not write them as well clears all three (trigger);
//   readers fold the fields themselves where they are NULL.
// - an index for the office's constituents in name order.
const char* kVersion3 = R"SQL(
ALTER TABLE constituents ADD COLUMN folded_text TEXT;
ALTER TABLE constituents ADD COLUMN folded_last TEXT;
ALTER TABLE constituents ADD COLUMN folded_first TEXT;
UPDATE constituents SET
  folded_text = ombrel_fold(coalesce(preferred_name, '') || ' ' || coalesce(first_name, '') ||
                ' ' || coalesce(last_name, '') || ' ' || coalesce(email, '') || ' ' ||
                coalesce(phone, '')) || ' ' || coalesce(ombrel_digits(phone), ''),
  folded_last = ombrel_fold(coalesce(last_name, '')),
  folded_first = ombrel_fold(coalesce(first_name, ''));
CREATE TRIGGER constituents_folded_stale
  AFTER UPDATE OF preferred_name, first_name, last_name, email, phone ON constituents
  WHEN (new.preferred_name IS NOT old.preferred_name OR new.first_name IS NOT old.first_name
        OR new.last_name IS NOT old.last_name OR new.email IS NOT old.email
        OR new.phone IS NOT old.phone)
   AND new.folded_text IS old.folded_text
BEGIN
  UPDATE constituents SET folded_text = NULL, folded_last = NULL, folded_first = NULL
   WHERE seq = new.seq;
END;
CREATE INDEX constituents_org_folded_name
  ON constituents(organization_id, folded_last, folded_first, seq);
)SQL";

// Version 4: the constituent search reads the stored folded texts from an index of their own
// (constituent_matches_sql), not from the whole rows.
const char* kVersion4 = R"SQL(
CREATE INDEX IF NOT EXISTS constituents_org_search
  ON constituents(organization_id, folded_text, folded_last, folded_first);
)SQL";

// Version 5: indexes that answer two reads over many rows without reading whole case rows.
// - the case search ranks every match of a word and keeps the office's cases of the view: the
//   keys it filters on, by the case's rowid;
// - the contacts list counts each contact's cases and open cases: its links with their case ids
//   (in place of the index of the contact alone), and each case's state by its id.
const char* kVersion5 = R"SQL(
CREATE INDEX IF NOT EXISTS cases_search_keys
  ON cases(seq, organization_id, mapped_status, assigned_to_user_id, contact_method, opened_at);
CREATE INDEX IF NOT EXISTS cases_id_status ON cases(id, mapped_status);
DROP INDEX IF EXISTS case_contacts_contact;
CREATE INDEX IF NOT EXISTS case_contacts_contact_case ON case_contacts(contact_id, case_id);
)SQL";

// Version 6: the office's case counts (the workspace's summary and the counts of the views)
// read from one index of the fields they count by, not from the whole case rows.
const char* kVersion6 = R"SQL(
CREATE INDEX IF NOT EXISTS cases_org_counts
  ON cases(organization_id, mapped_status, assigned_to_user_id, contact_method, priority,
           resolved_at);
)SQL";

}  // namespace

void migrate(Connection& c) {
  int version = 0;
  {
    auto s = c.query("PRAGMA user_version");
    if (s.step()) version = static_cast<int>(s.int64(0));
  }
  if (version > kSchemaVersion)
    throw DbError(0, "database: written by a newer version of the service (schema " +
                         std::to_string(version) + ")");
  if (version == kSchemaVersion) return;
  Transaction tx(c);
  if (version < 1) c.exec_script(version1());
  if (version < 3) ensure_text_functions(c);
  if (version < 2) c.exec_script(kVersion2);
  if (version < 3) c.exec_script(kVersion3);
  if (version < 4) c.exec_script(kVersion4);
  if (version < 5) c.exec_script(kVersion5);
  if (version < 6) c.exec_script(kVersion6);
  // Later versions add their steps here, each guarded by `version < N`.
  c.exec_script("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  tx.commit();
}

}  // namespace ombrel
