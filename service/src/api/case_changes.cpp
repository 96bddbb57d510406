// Changes to a case: status, assignee, contact method, priority and due date (with their
// audit entries), notes, interactions, the audit log and the labels on a case.
#include "api/case_common.hpp"
#include "api/routes.hpp"
#include "base/vocabulary.hpp"
#include "store/writers.hpp"

namespace ombrel {

namespace {

constexpr size_t kMaxText = 20000;
constexpr size_t kMaxShort = 200;

// Gives nothing when the user is not a member of the office, even if the user exists.
std::optional<std::string> member_name(Connection& db, const std::string& office_id,
                                       const std::string& user_id) {
  auto s = db.query(
      "SELECT u.name FROM memberships m JOIN users u ON u.id = m.user_id "
      "WHERE m.organization_id = ? AND m.user_id = ?",
      office_id, user_id);
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

// Applies the changes in one transaction, each with its own audit entry, after the whole body has
// been checked. Members that equal the stored value are skipped, so repeating a request adds no
// entries for them.
void patch_case(Ctx& ctx) {
  const json& body = ctx.body();
  // Validate every member before writing anything.
  std::optional<std::string> status, method, priority;
  // The outer optional says whether the member was sent, the inner one holds the new value. An
  // empty inner value means "clear it", which is different from leaving the field alone.
  std::optional<std::optional<std::string>> assignee, due;
  if (has_member(body, "status")) {
    // Status, contact method and priority can't be cleared: a member that is present but yields no
    // string is refused like an unknown value.
    status = opt_string(body, "status");
    if (!status || !is_catalogue_status(*status)) fail(422, "Unknown status.");
  }
  if (has_member(body, "contactMethod")) {
    method = opt_string(body, "contactMethod");
    if (!method || !is_contact_method(*method))
      fail(422, "Choose a contact method: phone, email, mail, walk_in or other.");
  }
  if (has_member(body, "priority")) {
    priority = opt_string(body, "priority");
    if (!priority || !is_priority(*priority))
      fail(422, "Priority must be low, normal, high or urgent.");
  }
  if (has_member(body, "assignedToUserId")) {
    auto v = opt_string(body, "assignedToUserId");
    // An empty string means the same as no value: unassign the case.
    if (v && v->empty()) v.reset();
    if (v && !is_member(ctx.db, ctx.org().id, *v))
      fail(422, "The assignee is not a member of this office.");
    // Sets the outer optional even when v is empty, so unassigning still counts as a change.
    assignee = v;
  }
  if (has_member(body, "dueAt")) {
    std::optional<std::string> v;
    const std::string raw = opt_string(body, "dueAt").value_or("");
    // A missing or empty value leaves v empty, which clears the due date.
    if (!raw.empty()) {
      auto ms = ms_from_iso(raw);
      if (!ms) fail(422, "The due date must be an ISO 8601 date.");
      // Rewritten in the service's own format, so that the comparison with the stored text below
      // is not misled by another spelling of the same moment.
      v = iso_from_ms(*ms);
    }
    due = v;
  }
  // Tests whether each member was sent, not whether it has a value, so a request that does nothing
  // but clear the due date passes.
  if (!status && !method && !priority && !assignee && !due)
    fail(400,
         "Nothing to change: send status, assignedToUserId, contactMethod, priority or "
         "dueAt.");

  json entries = json::array();
  {
    Transaction tx(ctx.db);
    // Read inside the transaction, so the old values put into the audit entries belong to the same
    // state that the updates change.
    CaseRow c = require_case(ctx);
    const std::string at = now_iso();
    if (status) {
      // Returns an entry when there is one to report; the response then lists it with the others.
      if (auto e = change_case_status(ctx.db, ctx.user(), c, *status)) entries.push_back(*e);
    }
    // The left side may be empty, for a case without a contact method yet; that differs from any
    // new method and is recorded as an empty old value.
    if (method && c.contact_method != method) {
      ctx.db.exec("UPDATE cases SET contact_method = ?, updated_at = ? WHERE id = ?", *method, at,
                  c.id);
      entries.push_back(
          add_case_audit(ctx.db, ctx.user(), c.id, "contact_method", c.contact_method, *method));
    }
    if (priority) {
      auto s = ctx.db.query("SELECT priority FROM cases WHERE id = ?", c.id);
      s.step();
      std::string old = s.text(0);
      // Without this test an unchanged priority would still move updated_at and add an audit
      // entry.
      if (old != *priority) {
        ctx.db.exec("UPDATE cases SET priority = ?, updated_at = ? WHERE id = ?", *priority, at,
                    c.id);
        entries.push_back(add_case_audit(ctx.db, ctx.user(), c.id, "priority", old, *priority));
      }
    }
    // Both sides are optionals and two empty ones are equal, so unassigning a case that has no
    // assignee does nothing.
    if (assignee && *assignee != c.assigned_to_user_id) {
      // The audit entry records names, not ids. The old name comes straight from users, so an
      // assignee who has since left the office is still named; the new name is looked up among the
      // members.
      std::optional<std::string> old_name, new_name;
      if (c.assigned_to_user_id) {
        auto s = ctx.db.query("SELECT name FROM users WHERE id = ?", *c.assigned_to_user_id);
        if (s.step()) old_name = s.text(0);
      }
      if (*assignee) new_name = member_name(ctx.db, ctx.org().id, **assignee);
      ctx.db.exec("UPDATE cases SET assigned_to_user_id = ?, updated_at = ? WHERE id = ?",
                  *assignee, at, c.id);
      entries.push_back(add_case_audit(ctx.db, ctx.user(), c.id, "assignee", old_name, new_name));
    }
    if (due) {
      auto s = ctx.db.query("SELECT due_at FROM cases WHERE id = ?", c.id);
      s.step();
      auto old = s.opt_text(0);
      // Clearing a stored date makes old a text and *due empty: the column becomes NULL and the
      // entry has no new value. Clearing an already empty date changes nothing.
      if (old != *due) {
        ctx.db.exec("UPDATE cases SET due_at = ?, updated_at = ? WHERE id = ?", *due, at, c.id);
        entries.push_back(add_case_audit(ctx.db, ctx.user(), c.id, "due_at", old, *due));
      }
    }
    tx.commit();
  }
  // Reads the case again after the commit, so the answer shows what was stored. The row c is out
  // of scope by now, hence the id from the path.
  ctx.send(200, {{"case", require_case_record(ctx, ctx.segment(1))}, {"entries", entries}});
}

// A missing status means "leave it as it is" for notes and interactions. Called before their
// transactions start, so an unknown status is refused before anything is written.
std::optional<std::string> optional_status(const json& body) {
  auto status = opt_string(body, "status");
  if (status && !is_catalogue_status(*status)) fail(422, "Unknown status.");
  return status;
}

void add_note(Ctx& ctx) {
  const json& body = ctx.body();
  auto text = clean_text(opt_string(body, "body"));
  if (!text) fail(422, "The note is empty.");
  check_length(*text, kMaxText, "The note");
  // A note is private unless the request says otherwise.
  bool is_private = opt_bool(body, "isPrivate").value_or(true);
  auto status = optional_status(body);
  const std::string id = new_id("note");
  const std::string at = now_iso();
  {
    Transaction tx(ctx.db);
    CaseRow c = require_case(ctx);
    // The note, the case's updated_at and the status change share one transaction, so a note can't
    // be stored without the status that was sent with it.
    insert_note(ctx.db, {id, c.id, *text, is_private, ctx.user().user_id, ctx.user().name, at});
    ctx.db.exec("UPDATE cases SET updated_at = ? WHERE id = ?", at, c.id);
    if (status) change_case_status(ctx.db, ctx.user(), c, *status);
    tx.commit();
  }
  ctx.send(201, {{"id", id},
                 {"caseId", ctx.segment(1)},
                 {"body", *text},
                 {"isPrivate", is_private},
                 {"createdAt", at},
                 {"createdByName", ctx.user().name}});
}

// Records an outgoing message on a case. The correspondent may be a directory contact, a new
// contact created along the way, just a typed name, or nobody. The body is checked first; whether
// a directory contact belongs to the office is checked inside the transaction.
void add_interaction(Ctx& ctx) {
  const json& body = ctx.body();
  std::string type = trim(opt_string(body, "type").value_or(""));
  // Lower-case letters and underscores only, so "phone_call" passes while "Phone call" and "call2"
  // are refused.
  if (type.empty() || type.size() > 40 ||
      type.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") != std::string::npos)
    fail(422, "`type` must be a word such as phone_call or email.");
  auto text = clean_text(opt_string(body, "body"));
  if (!text) fail(422, "The message is empty.");
  check_length(*text, kMaxText, "The message");
  auto named = opt_text(body, "externalContactName", kMaxShort, "The name");
  auto contact_id = opt_string(body, "externalContactId");
  // An empty id counts as not sent, so it does not clash with newContact below.
  if (contact_id && contact_id->empty()) contact_id.reset();
  // Points into the request body, so it stays usable no longer than body does.
  const json* fresh = nullptr;
  if (body.contains("newContact") && !body["newContact"].is_null()) {
    fresh = &body["newContact"];
    if (!fresh->is_object()) fail(400, "`newContact` must be an object.");
  }
  if (contact_id && fresh) fail(422, "Send either externalContactId or newContact, not both.");
  std::optional<std::string> fresh_name, fresh_org, fresh_email, fresh_phone;
  if (fresh) {
    fresh_name = opt_text(*fresh, "name", kMaxShort, "The name");
    if (!fresh_name) fail(422, "The new recipient needs a name.");
    fresh_org = opt_text(*fresh, "organizationName", kMaxShort, "The organization");
    fresh_email = opt_text(*fresh, "email", 320, "The email address");
    fresh_phone = opt_text(*fresh, "phone", 60, "The phone number");
  }
  auto status = optional_status(body);

  const std::string id = new_id("int");
  const std::string at = now_iso();
  // A name given in externalContactName wins over the contact's own: with "Front desk" typed and
  // "City Hall" in the directory, the interaction says "Front desk" and links to City Hall. The
  // contact's name is used when none was typed.
  std::optional<std::string> linked_id, linked_name = named;
  {
    Transaction tx(ctx.db);
    CaseRow c = require_case(ctx);
    if (contact_id) {
      // The office id in the condition makes a contact of another office look the same as one that
      // does not exist.
      auto s = ctx.db.query(
          "SELECT id, name FROM external_contacts WHERE id = ? AND organization_id = ?",
          *contact_id, ctx.org().id);
      if (!s.step()) fail(422, "That recipient is not in this office's directory.");
      linked_id = s.text(0);
      if (!linked_name) linked_name = s.text(1);
    } else if (fresh) {
      linked_id = new_id("ctc");
      NewContact contact;
      contact.id = *linked_id;
      contact.organization_id = ctx.org().id;
      // Naming an organization makes the contact "other"; without one it is an individual.
      contact.kind = fresh_org ? "other" : "individual";
      contact.name = *fresh_name;
      contact.organization_name = fresh_org;
      contact.email = fresh_email;
      contact.phone = fresh_phone;
      contact.created_at = at;
      contact.updated_at = at;
      insert_contact(ctx.db, contact);
      if (!linked_name) linked_name = fresh_name;
    }
    // Must come after the branches above, which find or create the contact. A message with just a
    // typed name, or none, links nothing to the case.
    if (linked_id) link_case_contact(ctx.db, c.id, *linked_id, "Correspondent", at);
    insert_interaction(ctx.db, {id, c.id, type, "out", *text, linked_id, linked_name,
                                ctx.user().user_id, ctx.user().name, at});
    ctx.db.exec("UPDATE cases SET updated_at = ? WHERE id = ?", at, c.id);
    if (status) change_case_status(ctx.db, ctx.user(), c, *status);
    tx.commit();
  }
  ctx.send(201, {{"id", id},
                 {"caseId", ctx.segment(1)},
                 {"type", type},
                 {"direction", "out"},
                 {"body", *text},
                 {"occurredAt", at},
                 {"staffName", ctx.user().name},
                 {"externalContactId", linked_id ? json(*linked_id) : json(nullptr)},
                 {"externalContactName", linked_name ? json(*linked_name) : json(nullptr)}});
}

void case_audit(Ctx& ctx) {
  // Called for its check as well as the row: the entries are read by case id alone, so this is
  // what ties the request to a case the caller may see.
  CaseRow c = require_case(ctx);
  json out = json::array();
  // Newest first; seq settles the order of entries with the same time, as when one request changes
  // several fields.
  auto s = ctx.db.query(
      "SELECT id, at, actor_name, field, old_value, new_value FROM case_audit "
      "WHERE case_id = ? ORDER BY at DESC, seq DESC",
      c.id);
  while (s.step())
    out.push_back(
        audit_entry_json(s.text(0), s.text(1), s.text(2), s.text(3), s.opt_text(4), s.opt_text(5)));
  ctx.send(200, out);
}

// Attaches a label to a case. A case carries at most one label of a group: attaching a label
// of a group replaces the case's other label of that group (the picker shows a group's
// labels as pick-one choices).
void attach_label(Ctx& ctx) {
  const json& body = ctx.body();
  auto label_id = opt_string(body, "labelId");
  auto name = opt_string(body, "name");
  if (label_id && name) fail(400, "Send either labelId or name, not both.");
  if (!label_id && !name) fail(400, "`labelId` or `name` is required.");
  std::optional<std::string> normalized;
  if (name) {
    // Looked up and stored in normalized form, so that spellings which normalize alike lead to one
    // label instead of several.
    normalized = normalize_label_name(*name);
    if (!normalized)
      fail(400, "A label name has at most one \"/\", no empty parts and at most 80 characters.");
  }
  // Stays 200 when the label already exists and becomes 201 when the name had to be created,
  // whether or not the case carried the label before.
  int status = 200;
  std::string id;
  {
    Transaction tx(ctx.db);
    CaseRow c = require_case(ctx);
    if (label_id) {
      // A label of another office gets the same 404 as an unknown id, so it can't be attached
      // here.
      auto s = ctx.db.query("SELECT id FROM labels WHERE id = ? AND organization_id = ?", *label_id,
                            ctx.org().id);
      if (!s.step()) fail(404, "No such label in this office.");
      id = s.text(0);
    } else {
      auto s = ctx.db.query("SELECT id FROM labels WHERE organization_id = ? AND name = ?",
                            ctx.org().id, *normalized);
      if (s.step()) {
        id = s.text(0);
      } else {
        // Created in the same transaction that attaches it, so a failure before the commit does
        // not leave a half-finished request behind as a new label.
        LabelName parts = split_label_name(*normalized);
        id = new_id("lbl");
        const std::string at = now_iso();
        insert_label(ctx.db, {id, ctx.org().id, *normalized, parts.group, parts.tag, std::nullopt,
                              std::nullopt, at, at});
        status = 201;
      }
    }
    // In the subquery t is the label being attached and o the others of its group. If t has
    // group_name "Area", the case's other "Area" labels go; a label without a group removes
    // nothing. `o.id <> t.id` spares the label itself when the case already has it. This has to
    // run after the branches above, because a new label must be in the table to be found as t.
    ctx.db.exec(
        "DELETE FROM case_labels WHERE case_id = ?1 AND label_id IN ("
        " SELECT o.id FROM labels o JOIN labels t ON t.id = ?2"
        " WHERE o.organization_id = t.organization_id AND t.group_name IS NOT NULL"
        " AND o.group_name = t.group_name AND o.id <> t.id)",
        c.id, id);
    attach_case_label(ctx.db, c.id, id, now_iso());
    tx.commit();
  }
  // Reports the labels after the commit, so any label that was replaced is already gone from the
  // list.
  ctx.send(status, {{"labelId", id}, {"labels", case_labels_json(ctx.db, ctx.segment(1))}});
}

void detach_label(Ctx& ctx) {
  CaseRow c = require_case(ctx);
  const std::string label_id = ctx.segment(2);
  {
    auto s = ctx.db.query("SELECT 1 FROM labels WHERE id = ? AND organization_id = ?", label_id,
                          ctx.org().id);
    // The label must exist in the office, but need not be on the case: then the delete below
    // matches no row and the answer is still 200 with the current labels.
    if (!s.step()) fail(404, "No such label in this office.");
  }
  ctx.db.exec("DELETE FROM case_labels WHERE case_id = ? AND label_id = ?", c.id, label_id);
  ctx.send(200, {{"labels", case_labels_json(ctx.db, c.id)}});
}

}  // namespace

void register_case_change_routes(Router& r, App&) {
  // The first capture group is the case id that handlers read as segment(1); the label route adds
  // a second one, read as segment(2). Another group placed before these would shift both.
  const std::string one = "/api/crm/cases/([^/]+)";
  r.patch(one, Access::kOffice, patch_case);
  r.post(one + "/notes", Access::kOffice, add_note);
  r.post(one + "/interactions", Access::kOffice, add_interaction);
  r.get(one + "/audit", Access::kOffice, case_audit);
  r.post(one + "/labels", Access::kOffice, attach_label);
  r.del(one + "/labels/([^/]+)", Access::kOffice, detach_label);
}

}  // namespace ombrel
