// Labels of an office: the list with usage counts, creation by any member, and renaming,
// regrouping, recolouring and deletion by office admins. A record carries at most one label
// of a group; 409 and 422 have fixed meanings here (name taken, group rule), so every other
// refusal of input is a 400.
#include <cctype>

#include "api/routes.hpp"
#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "store/records.hpp"
#include "store/writers.hpp"

namespace ombrel {

namespace {

// Handles the label requests of one office. Each writing handler checks input or rights first,
// then opens one transaction in which the lookups, the name and group checks and the writes run
// together, so a refusal leaves before `commit`. Names pass through `settle_group`, and the stored
// full name is rebuilt from the settled parts, which keeps it in step with the group and tag
// columns. Create and update read the row back after the commit, so their answer has the same
// shape as a list entry.
constexpr size_t kMaxDescription = 500;

// The office id is part of the condition, so another office's label comes back as nullopt, just
// like an id that does not exist.
std::optional<json> load_label(Connection& db, const std::string& office_id,
                               const std::string& id) {
  auto s = db.query(std::string(kLabelSelect) + "WHERE l.id = ? AND l.organization_id = ?", id,
                    office_id);
  if (!s.step()) return std::nullopt;
  return label_json(s);
}

// The label of the office; 404 otherwise (also for another office's label).
json require_label(Ctx& ctx, const std::string& id) {
  auto label = load_label(ctx.db, ctx.org().id, id);
  if (!label) fail(404, "No such label in this office.");
  return *label;
}

// Both a missing name and one that `normalize_label_name` rejects end in a 400; callers get the
// normalised form, not the typed one.
std::string read_name(const json& body) {
  auto raw = opt_string(body, "name");
  if (!raw) fail(400, "`name` is required.");
  auto name = normalize_label_name(*raw);
  if (!name)
    fail(400, "A label name has at most one \"/\", no empty parts and at most 80 characters.");
  return *name;
}

// "#" and six hexadecimal digits, or null.
std::optional<std::string> read_color(const json& body) {
  auto color = opt_string(body, "color");
  if (!color) return std::nullopt;
  std::string c = trim(*color);
  // Blank text counts as no colour, so in an update a colour of spaces clears the stored one.
  if (c.empty()) return std::nullopt;
  // The length is tested before the digits: "#7B3FC4" has 7 characters and goes on to the loop,
  // "#FFF" has 4 and is refused at once.
  bool ok = c.size() == 7 && c[0] == '#';
  for (size_t i = 1; ok && i < c.size(); ++i)
    ok = std::isxdigit(static_cast<unsigned char>(c[i])) != 0;
  if (!ok) fail(400, "A colour is \"#\" and six hexadecimal digits, or null.");
  return c;
}

// The limit counts code points of the cleaned text, not bytes, so 500 accented letters still fit.
std::optional<std::string> read_description(const json& body) {
  auto d = clean_text(opt_string(body, "description"));
  if (d && code_points(*d) > kMaxDescription)
    fail(400, "The description is too long (at most 500 characters).");
  return d;
}

// An existing group's spelling when the office has that group under another letter case, so
// "program/New" joins "Program".
LabelName settle_group(Connection& db, const std::string& office_id, LabelName parts,
                       const std::string& except_id) {
  if (!parts.group) return parts;
  // The label being changed is left out of the search. If it is the only one in its group, a
  // rename can therefore change the spelling of the group itself.
  auto s = db.query(
      "SELECT group_name FROM labels WHERE organization_id = ? AND group_name = ? AND id <> ? "
      "LIMIT 1",
      office_id, *parts.group, except_id);
  if (s.step()) parts.group = s.text(0);
  return parts;
}

// `except_id` lets a label keep its own name in an update; a new label passes its fresh id, which
// excludes nothing.
void ensure_name_free(Connection& db, const std::string& office_id, const std::string& name,
                      const std::string& except_id) {
  auto s = db.query("SELECT 1 FROM labels WHERE organization_id = ? AND name = ? AND id <> ?",
                    office_id, name, except_id);
  if (s.step()) fail(409, "A label with that name already exists.");
}

// Called first in update and remove, so a member without the right gets the 403 before learning
// whether the label exists.
void require_admin(Ctx& ctx) {
  if (!ctx.org().is_admin()) fail(403, "Only an office admin can change or delete labels.");
}

void list(Ctx& ctx) {
  json out = json::array();
  // `group_name IS NULL` is 0 for grouped labels and 1 for the rest, which puts ungrouped labels
  // last.
  auto s = ctx.db.query(std::string(kLabelSelect) +
                            "WHERE l.organization_id = ? "
                            "ORDER BY l.group_name IS NULL, l.group_name, l.tag COLLATE NOCASE",
                        ctx.org().id);
  while (s.step()) out.push_back(label_json(s));
  ctx.send(200, {{"labels", out}});
}

void create(Ctx& ctx) {
  const json& body = ctx.body();
  const std::string name = read_name(body);
  const auto color = read_color(body);
  const auto description = read_description(body);
  const std::string id = new_id("lbl");
  {
    Transaction tx(ctx.db);
    ensure_name_free(ctx.db, ctx.org().id, name, id);
    LabelName parts = settle_group(ctx.db, ctx.org().id, split_label_name(name), id);
    // Built after the group is settled: "program/New" is stored as "Program/New" when the office
    // already has "Program".
    const std::string full = parts.group ? *parts.group + "/" + parts.tag : parts.tag;
    const std::string at = now_iso();
    insert_label(ctx.db,
                 {id, ctx.org().id, full, parts.group, parts.tag, color, description, at, at});
    tx.commit();
  }
  ctx.send(201, require_label(ctx, id));
}

// 422 when a record carrying `label_id` also carries another label of `group`.
void check_group_rule(Connection& db, const std::string& label_id, const std::string& group) {
  // Row a is the record's link to this label, row b any other link of the same record. One hit is
  // enough to refuse.
  auto cases = db.query(
      "SELECT 1 FROM case_labels a JOIN case_labels b ON b.case_id = a.case_id "
      "JOIN labels o ON o.id = b.label_id "
      "WHERE a.label_id = ?1 AND b.label_id <> ?1 AND o.group_name = ?2 LIMIT 1",
      label_id, group);
  bool clash = cases.step();
  if (!clash) {
    auto people = db.query(
        "SELECT 1 FROM constituent_labels a JOIN constituent_labels b "
        "ON b.constituent_id = a.constituent_id JOIN labels o ON o.id = b.label_id "
        "WHERE a.label_id = ?1 AND b.label_id <> ?1 AND o.group_name = ?2 LIMIT 1",
        label_id, group);
    clash = people.step();
  }
  if (clash)
    fail(422, "Some records already have another \"" + group +
                  "\" label. A record can carry only one label per group.");
}

void update(Ctx& ctx) {
  require_admin(ctx);
  const json& body = ctx.body();
  const std::string id = ctx.segment(1);
  std::optional<std::string> name;
  if (has_member(body, "name")) name = read_name(body);
  const bool set_color = has_member(body, "color");
  // Null and a missing member both read as nullopt; `set_color` tells them apart, so null clears
  // the colour and a missing member leaves it alone.
  const auto color = read_color(body);
  const bool set_description = has_member(body, "description");
  const auto description = read_description(body);
  if (!name && !set_color && !set_description)
    fail(400, "Nothing to change: send name, color or description.");
  {
    Transaction tx(ctx.db);
    // This lookup ties the id to the office. The updates below filter by id alone and depend on
    // it.
    json current = require_label(ctx, id);
    const std::string at = now_iso();
    if (name) {
      ensure_name_free(ctx.db, ctx.org().id, *name, id);
      LabelName parts = settle_group(ctx.db, ctx.org().id, split_label_name(*name), id);
      const std::optional<std::string> old_group =
          current["group"].is_null()
              ? std::nullopt
              : std::optional<std::string>(current["group"].get<std::string>());
      // Only entering a different group can break the one-label rule. "Program/New" to
      // "program/Old" is no move, and neither is dropping the group; "Program/New" to "Status/New"
      // is checked.
      const bool moves =
          parts.group && (!old_group || ascii_lower(*old_group) != ascii_lower(*parts.group));
      if (moves) check_group_rule(ctx.db, id, *parts.group);
      const std::string full = parts.group ? *parts.group + "/" + parts.tag : parts.tag;
      ctx.db.exec(
          "UPDATE labels SET name = ?, group_name = ?, tag = ?, updated_at = ? WHERE id = ?", full,
          parts.group, parts.tag, at, id);
    }
    if (set_color)
      ctx.db.exec("UPDATE labels SET color = ?, updated_at = ? WHERE id = ?", color, at, id);
    if (set_description)
      ctx.db.exec("UPDATE labels SET description = ?, updated_at = ? WHERE id = ?", description, at,
                  id);
    tx.commit();
  }
  ctx.send(200, require_label(ctx, id));
}

void remove(Ctx& ctx) {
  require_admin(ctx);
  const std::string id = ctx.segment(1);
  int64_t cases = 0, people = 0;
  {
    Transaction tx(ctx.db);
    // Must come before the deletes, because the two link tables are filtered by label id only.
    require_label(ctx, id);
    ctx.db.exec("DELETE FROM case_labels WHERE label_id = ?", id);
    // Read straight after its own delete, since the next statement replaces the count.
    cases = ctx.db.changes();
    ctx.db.exec("DELETE FROM constituent_labels WHERE label_id = ?", id);
    people = ctx.db.changes();
    ctx.db.exec("DELETE FROM labels WHERE id = ? AND organization_id = ?", id, ctx.org().id);
    tx.commit();
  }
  ctx.send(200,
           {{"id", id}, {"deleted", true}, {"caseCount", cases}, {"constituentCount", people}});
}

}  // namespace

void register_label_routes(Router& r, App&) {
  const std::string one = "/api/crm/labels/([^/]+)";
  r.get("/api/crm/labels", Access::kOffice, list);
  r.post("/api/crm/labels", Access::kOffice, create);
  r.patch(one, Access::kOffice, update);
  r.del(one, Access::kOffice, remove);
}

}  // namespace ombrel
