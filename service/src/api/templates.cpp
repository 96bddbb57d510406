// Reply templates of an office. Everyone in the office reads them; office admins create,
// change and archive them. A template that is not shared is seen by its author only;
// archived templates leave the list for good.
#include "api/routes.hpp"
#include "base/fold.hpp"
#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "store/records.hpp"
#include "store/text_sql.hpp"
#include "store/writers.hpp"

namespace ombrel {

namespace {

// Serves the reply-template routes on top of the reply_templates table. Both reads put this column
// list before their own conditions, and template_json turns a row into the JSON that goes out, so
// every template leaves in the same shape. The changing handlers check the admin role first, then
// write, then load the row again for the answer. Office and visibility are tested in the SELECTs,
// while the UPDATE statements go by id alone; they depend on the require_template call made
// earlier in the same transaction.
const char* const kTemplateColumns =
    "SELECT t.id, t.name, t.category, t.subject, t.body, t.shared, t.use_count, t.author_name, "
    "t.archived_at, t.created_at, t.updated_at, t.author_user_id ";

// Reads columns by position, so the indexes must follow the order in kTemplateColumns; a column
// added in the middle shifts all later ones. Position 11, the author's id, is selected but not
// sent.
json template_json(const Stmt& s) {
  auto text = [&](int col) { return s.is_null(col) ? json(nullptr) : json(s.text(col)); };
  return {{"id", s.text(0)},        {"name", s.text(1)},       {"category", text(2)},
          {"subject", text(3)},     {"body", s.text(4)},       {"shared", s.int64(5) != 0},
          {"useCount", s.int64(6)}, {"authorName", s.text(7)}, {"archivedAt", text(8)},
          {"createdAt", s.text(9)}, {"updatedAt", s.text(10)}};
}

// A template of the office the user may see (shared, or their own), archived or not.
std::optional<json> load_template(Connection& db, const std::string& office_id,
                                  const std::string& user_id, const std::string& id) {
  // An unknown id, a template of another office and a colleague's unshared template all give the
  // same empty result, so require_template answers 404 for each without telling them apart.
  auto s = db.query(std::string(kTemplateColumns) +
                        "FROM reply_templates t WHERE t.id = ? AND t.organization_id = ? "
                        "AND (t.shared = 1 OR t.author_user_id = ?)",
                    id, office_id, user_id);
  if (!s.step()) return std::nullopt;
  return template_json(s);
}

// The template as the caller may see it; 404 otherwise.
json require_template(Ctx& ctx, const std::string& id) {
  auto t = load_template(ctx.db, ctx.org().id, ctx.user().user_id, id);
  if (!t) fail(404, "No such template in this office.");
  return *t;
}

// `what` is a verb that completes the message: "archive" gives "Only an office admin can archive
// templates."
void require_admin(Ctx& ctx, const char* what) {
  if (!ctx.org().is_admin())
    fail(403, std::string("Only an office admin can ") + what + " templates.");
}

std::string read_name(const json& body) {
  auto name = clean_text(opt_string(body, "name"));
  if (!name) fail(422, "A name is required.");
  // The limit applies to the cleaned name, which is also the value that gets stored.
  check_length(*name, 160, "The name");
  return *name;
}

// Category and subject: trimmed, and "" or null for none.
std::optional<std::string> read_optional(const json& body, const char* key, size_t max,
                                         const char* what) {
  // An empty result means "no value" and skips the length check; callers store it as it is.
  auto v = clean_text(opt_string(body, key));
  if (v) check_length(*v, max, what);
  return v;
}

// The body is kept exactly as sent; it must hold more than blanks.
std::string read_body(const json& body) {
  auto text = opt_string(body, "body");
  if (!text || is_blank(*text)) fail(422, "The template needs a body.");
  if (text->find('\0') != std::string::npos) fail(422, "The body holds a NUL character.");
  // The limit counts the trimmed text although the untrimmed text is returned, so blanks around
  // the body don't use up the 8000.
  check_length(trim(*text), 8000, "The body");
  return *text;
}

void list(Ctx& ctx) {
  // Has to come before the query, whose search and ordering both call ombrel_fold on this
  // connection.
  ensure_text_functions(ctx.db);
  auto terms = search_words(ctx.query("q").value_or(""));
  // Without coalesce a template lacking a category or subject would have a NULL haystack, because
  // joining with NULL gives NULL, and no search could find it.
  const std::string haystack =
      "ombrel_fold(t.name || ' ' || coalesce(t.category, '') || ' ' || "
      "coalesce(t.subject, '') || ' ' || t.body || ' ' || t.author_name)";
  // Placeholders are numbered because the search words follow from ?3 on. Only the number of words
  // shapes the SQL; the words themselves are bound. Two words, for example, take positions 3 and
  // 4.
  std::string sql = std::string(kTemplateColumns) +
                    "FROM reply_templates t WHERE t.organization_id = ?1 AND "
                    "t.archived_at IS NULL AND (t.shared = 1 OR t.author_user_id = ?2)";
  if (!terms.empty()) sql += " AND " + all_words_condition(haystack, 3, terms.size());
  // Creation time and id settle the order of templates whose folded names are equal, so the list
  // comes out the same each time.
  sql += " ORDER BY ombrel_fold(t.name), t.created_at, t.id";
  auto s = ctx.db.query(sql);
  s.bind(1, ctx.org().id).bind(2, ctx.user().user_id);
  for (size_t i = 0; i < terms.size(); ++i) s.bind(3 + static_cast<int>(i), terms[i]);
  json out = json::array();
  while (s.step()) out.push_back(template_json(s));
  ctx.send(200, {{"templates", out}});
}

// All fields are read and checked before the insert, so a refused request leaves no row behind.
void create(Ctx& ctx) {
  require_admin(ctx, "change");
  const json& body = ctx.body();
  const std::string name = read_name(body);
  const auto category = read_optional(body, "category", 80, "The category");
  const auto subject = read_optional(body, "subject", 200, "The subject");
  const std::string text = read_body(body);
  // A template is shared with the office unless the request says otherwise.
  const bool shared = opt_bool(body, "shared").value_or(true);
  const std::string id = new_id("tpl");
  const std::string at = now_iso();
  // The use count starts at 0, and one timestamp serves as both creation and update time, so an
  // untouched template shows the two as equal.
  insert_template(ctx.db, {id, ctx.org().id, name, category, subject, text, shared, 0,
                           ctx.user().user_id, ctx.user().name, at, at, std::nullopt});
  ctx.send(201, require_template(ctx, id));
}

void update(Ctx& ctx) {
  require_admin(ctx, "change");
  const json& body = ctx.body();
  const std::string id = ctx.segment(1);
  std::optional<std::string> name, text;
  // Two levels of optional keep "not sent" apart from "clear it". With no category in the request
  // the outer one is empty and the column is left alone; with "" the outer one is set, the inner
  // one is empty, and the category is removed.
  std::optional<std::optional<std::string>> category, subject;
  std::optional<bool> shared;
  if (has_member(body, "name")) name = read_name(body);
  if (has_member(body, "category")) category = read_optional(body, "category", 80, "The category");
  if (has_member(body, "subject")) subject = read_optional(body, "subject", 200, "The subject");
  if (has_member(body, "body")) text = read_body(body);
  if (has_member(body, "shared")) {
    shared = opt_bool(body, "shared");
    // An empty result here would otherwise look the same as a request that never mentioned
    // `shared`.
    if (!shared) fail(400, "`shared` must be true or false.");
  }
  if (!name && !category && !subject && !text && !shared)
    fail(400, "Nothing to change: send name, category, subject, body or shared.");
  {
    // The check for an archived template and the separate UPDATEs share one transaction, so a
    // change of several fields takes effect as a whole.
    Transaction tx(ctx.db);
    json current = require_template(ctx, id);
    // require_template also finds archived templates, so they have to be turned away here.
    if (!current["archivedAt"].is_null()) fail(404, "That template is archived.");
    const std::string at = now_iso();
    if (name) ctx.db.exec("UPDATE reply_templates SET name = ? WHERE id = ?", *name, id);
    if (category)
      ctx.db.exec("UPDATE reply_templates SET category = ? WHERE id = ?", *category, id);
    if (subject) ctx.db.exec("UPDATE reply_templates SET subject = ? WHERE id = ?", *subject, id);
    if (text) ctx.db.exec("UPDATE reply_templates SET body = ? WHERE id = ?", *text, id);
    if (shared) ctx.db.exec("UPDATE reply_templates SET shared = ? WHERE id = ?", *shared, id);
    ctx.db.exec("UPDATE reply_templates SET updated_at = ? WHERE id = ?", at, id);
    tx.commit();
  }
  ctx.send(200, require_template(ctx, id));
}

// Archiving twice keeps the first moment.
void archive(Ctx& ctx) {
  require_admin(ctx, "archive");
  const std::string id = ctx.segment(1);
  {
    Transaction tx(ctx.db);
    // Called for its 404 only; the UPDATE below would accept an id from any office.
    require_template(ctx, id);
    const std::string at = now_iso();
    // On a second call the condition matches no row, so updated_at stays as it was too, and the
    // caller still gets the template back with 200.
    ctx.db.exec(
        "UPDATE reply_templates SET archived_at = ?, updated_at = ? "
        "WHERE id = ? AND archived_at IS NULL",
        at, at, id);
    tx.commit();
  }
  ctx.send(200, require_template(ctx, id));
}

}  // namespace

// The routes ask for office access only. The admin rule lives in create, update and archive
// themselves, so a new handler that changes templates must call require_admin as well.
void register_template_routes(Router& r, App&) {
  const std::string one = "/api/crm/templates/([^/]+)";
  r.get("/api/crm/templates", Access::kOffice, list);
  r.post("/api/crm/templates", Access::kOffice, create);
  r.patch(one, Access::kOffice, update);
  r.post(one + "/archive", Access::kOffice, archive);
}

}  // namespace ombrel
