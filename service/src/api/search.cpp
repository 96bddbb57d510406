// Case search (full text with highlight ranges) and similar-case suggestions.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "api/routes.hpp"
#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "store/records.hpp"

namespace ombrel {

namespace {

// Answers two questions about an office's cases from one full-text index: which cases match typed
// words, and which closed cases resemble a given one. Search ranks first, then reads the chosen
// rows with marked matches, turns the marks into byte ranges and those into UTF-16 offsets, and
// restores the rank order. Suggestions uses the index only to gather candidates, scores them again
// by shared words, and draws a sentence of advice from the best few. Both quote words through
// `fts_phrase` before they reach the index.
struct Range {
  size_t start;  // bytes
  size_t end;
};

// Splits a highlight() result back into the plain text and the marked byte ranges.
std::string unmark(const std::string& marked, std::vector<Range>& ranges) {
  std::string plain;
  plain.reserve(marked.size());
  size_t open = std::string::npos;
  // Positions are taken in the plain text, without the marks: "a", \x01, "bc", \x02, "d" gives
  // "abcd" and the range 1 to 3.
  for (char ch : marked) {
    if (ch == '\x01') {
      open = plain.size();
    } else if (ch == '\x02') {
      // An empty pair, or an end mark without a start, adds no range.
      if (open != std::string::npos && plain.size() > open) ranges.push_back({open, plain.size()});
      open = std::string::npos;
    } else {
      plain += ch;
    }
  }
  return plain;
}

// Converts byte ranges to the UTF-16 units in which JavaScript counts strings, clipped to `from`
// and `to` and counted from `from`. In "é case" the word "case" is bytes 3 to 7 and becomes 2 to
// 6, since "é" has two bytes but one unit. `shift` makes room for text put in front.
json utf16_ranges(const std::string& text, const std::vector<Range>& ranges, size_t from = 0,
                  size_t to = std::string::npos, size_t shift = 0) {
  json out = json::array();
  to = std::min(to, text.size());
  for (const auto& r : ranges) {
    size_t a = std::max(r.start, from), b = std::min(r.end, to);
    // A range wholly outside the window has nothing left after clipping.
    if (a >= b) continue;
    size_t base = utf16_units(text, from);
    out.push_back({{"start", utf16_units(text, a) - base + shift},
                   {"end", utf16_units(text, b) - base + shift}});
    if (out.size() >= 50) break;
  }
  return out;
}

// Matches ASCII bytes only, so it never hits a byte inside a multi-byte UTF-8 character.
bool is_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// A short excerpt of the summary around its first match, with the ranges inside it.
void make_snippet(const std::string& summary, const std::vector<Range>& ranges, json& hit,
                  json& highlights) {
  constexpr size_t kWindow = 160, kBefore = 40;
  size_t cps = code_points(summary);
  size_t a = 0, b = summary.size();
  if (cps > kWindow) {
    size_t first_cp = 0;
    if (!ranges.empty())
      first_cp = code_points(std::string_view(summary).substr(0, ranges[0].start));
    // Tested before subtracting, because the unsigned difference would wrap for a match near the
    // start.
    size_t start_cp = first_cp > kBefore ? first_cp - kBefore : 0;
    // Near the end the window slides back to keep its full length: with 1000 code points and a
    // match at 980, the start moves from 940 to 840.
    if (start_cp + kWindow > cps) start_cp = cps - kWindow;
    // The window is measured in code points and turned into bytes here, so a cut never splits a
    // character.
    a = byte_offset_of_code_point(summary, start_cp);
    b = byte_offset_of_code_point(summary, start_cp + kWindow);
  }
  while (a < b && is_space(summary[a])) ++a;
  while (b > a && is_space(summary[b - 1])) --b;
  if (a >= b) return;
  const std::string prefix = a > 0 ? "\xE2\x80\xA6" : "";  // "…"
  const std::string suffix = b < summary.size() ? "\xE2\x80\xA6" : "";
  std::string snippet = prefix;
  // Each space character is replaced by one space of the same length, so offsets computed on the
  // summary also hold for the snippet.
  for (size_t i = a; i < b; ++i) snippet += is_space(summary[i]) ? ' ' : summary[i];
  snippet += suffix;
  hit["snippet"] = snippet;
  // The ellipsis takes three bytes but only one UTF-16 unit, hence a shift of 1.
  highlights["snippet"] = utf16_ranges(summary, ranges, a, b, prefix.empty() ? 0 : 1);
}

// Makes a quoted FTS5 string, doubling quotes inside the word. Operators such as OR or NEAR then
// count as plain words.
std::string fts_phrase(const std::string& word) {
  std::string q = "\"";
  for (char c : word) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

void search_cases(Ctx& ctx) {
  std::vector<std::string> terms = words(trim(ctx.query("q").value_or("")));
  if (terms.size() > 8) terms.resize(8);
  if (terms.empty()) {
    ctx.send(200, json::array());
    return;
  }
  std::string match;
  for (const auto& t : terms) {
    if (!match.empty()) match += ' ';
    // The star after the closing quote asks for a prefix, and the space between terms means AND:
    // "food ban" also finds "food bank".
    match += fts_phrase(t) + "*";
  }
  std::string view = ctx.query("view").value_or("");
  // Two steps: the best 50 matches of the office are chosen by rank first, from the index and
  // the case keys alone (an index that holds them, so no whole case row is read for a match
  // that is not kept); only those 50 are then read in full with their highlights.
  std::string sql =
      "SELECT c.seq FROM case_search JOIN cases c INDEXED BY cases_search_keys "
      "ON c.seq = case_search.rowid ";
  std::string who_id = ctx.user().user_id, who_name = ctx.user().name;
  bool mine = false;
  std::string filter;
  if (view == "my_queue") {
    mine = true;
    auto assignee = ctx.query("assignee");
    // Without a usable assignee the queue stays that of the signed-in user.
    if (assignee && !assignee->empty() && *assignee != "unassigned" && *assignee != who_id) {
      who_id = *assignee;
      auto s = ctx.db.query("SELECT name FROM users WHERE id = ?", who_id);
      // An unknown user gets an empty name. The filter skips blank names, so only the id can match
      // then.
      who_name = s.step() ? s.text(0) : "";
    }
    // A left join, so that cases without a matching user row can still be found by the id test.
    sql += "LEFT JOIN users u ON u.id = c.assigned_to_user_id ";
    filter =
        " AND c.mapped_status <> 'closed' AND (c.assigned_to_user_id = ?3 OR (u.name IS NOT "
        "NULL AND trim(u.name) <> '' AND lower(trim(u.name)) = lower(trim(?4))))";
  } else if (view == "unassigned") {
    filter = " AND c.mapped_status <> 'closed' AND c.assigned_to_user_id IS NULL";
  } else if (view == "all_open") {
    filter = " AND c.mapped_status <> 'closed'";
  } else if (is_contact_method(view)) {
    // Here ?3 is the contact method, while in the queue filter it is the user id; the binding
    // below follows the same split. An unknown view adds no filter.
    filter = " AND c.contact_method = ?3";
  }
  // FTS5 gives better matches a lower bm25 value, so ascending order puts the best first. A hit in
  // the title weighs most, and the newer case wins a tie.
  sql += "WHERE case_search MATCH ?1 AND c.organization_id = ?2" + filter +
         " ORDER BY bm25(case_search, 10.0, 3.0, 6.0, 2.0), c.opened_at DESC LIMIT 50";

  std::vector<int64_t> best;
  {
    auto s = ctx.db.query(sql);
    s.bind(1, match).bind(2, ctx.org().id);
    // Binds only the parameters that the chosen filter put into the statement.
    if (mine)
      s.bind(3, who_id).bind(4, who_name);
    else if (is_contact_method(view))
      s.bind(3, view);
    while (s.step()) best.push_back(s.int64(0));
  }
  if (best.empty()) {
    ctx.send(200, json::array());
    return;
  }

  // The chosen rows in one pass over the matches. The "+" keeps the row list a plain filter:
  // as a rowid constraint of the index it would start the whole match again for every row,
  // which for a prefix of a common word costs about a millisecond each.
  // Every case row has its constituent (a foreign key), so the joins below drop none of them.
  static const std::string kDetail = std::string("SELECT ") + kCaseColumns +
                                     ", highlight(case_search, 0, char(1), char(2)), "
                                     "highlight(case_search, 1, char(1), char(2)) "
                                     "FROM case_search JOIN cases c ON c.seq = case_search.rowid " +
                                     kCaseJoins +
                                     "WHERE case_search MATCH ?1 AND +case_search.rowid IN "
                                     "(SELECT value FROM json_each(?2))";
  // Keyed by `seq`, because the second query promises no order; `best` keeps the ranking.
  std::map<int64_t, json> found;
  {
    auto s = ctx.db.query(kDetail, match, json(best).dump());
    while (s.step()) {
      json hit = case_json(s);
      std::vector<Range> title_ranges, summary_ranges;
      // The two highlights follow `kCaseColumns` directly, and its last column, 25, is read as
      // `seq` below. Adding or removing a column there moves all three positions.
      std::string title = unmark(s.text(26), title_ranges);
      std::string summary = unmark(s.text(27), summary_ranges);
      json highlights = {{"title", utf16_ranges(title, title_ranges)}};
      if (!summary.empty()) {
        json ranges = utf16_ranges(summary, summary_ranges);
        highlights["summary"] = ranges;
        highlights["description"] = ranges;
        make_snippet(summary, summary_ranges, hit, highlights);
      }
      hit["highlights"] = std::move(highlights);
      found.emplace(s.int64(25), std::move(hit));
    }
  }
  json hits = json::array();
  for (int64_t seq : best) {
    auto it = found.find(seq);
    // A case that is gone by the second query is left out instead of leaving a gap.
    if (it != found.end()) hits.push_back(std::move(it->second));
  }
  ctx.send(200, hits);
}

// Words that say nothing about what a case is about.
const std::set<std::string>& stop_words() {
  static const std::set<std::string> words = {
      "the",  "and",   "for",  "with",  "from",  "that", "this", "has",  "have",  "her",
      "his",  "their", "they", "was",   "were",  "not",  "but",  "are",  "about", "after",
      "into", "over",  "been", "still", "needs", "need", "help", "case", "les",   "des",
      "une",  "pour",  "dans", "avec",  "sur",   "est",  "pas",  "par",  "aux",   "son",
      "sa",   "ses",   "elle", "il",    "qui",   "que",  "une",  "who",  "what",  "when",
      "our",  "your",  "you",  "she",   "him",   "them", "some", "any",  "all",   "can"};
  return words;
}

// Being a set, it counts a repeated word once. The minimum of 3 is in bytes, so a two-letter word
// with an accent can pass.
std::set<std::string> key_words(const std::string& text) {
  std::set<std::string> out;
  for (auto& w : words(text))
    if (w.size() >= 3 && !stop_words().count(w)) out.insert(w);
  return out;
}

// A closed case kept for the answer. `similarity` runs from 0.15 to 1 in steps of 0.01; either
// time may be missing.
struct Candidate {
  std::string id, title, status, category;
  std::optional<std::string> resolved_at, opened_at;
  double similarity = 0;
};

// Compares either a stored case of the office or typed text. Both ways fill the same three
// strings, and everything after that is shared.
void suggestions(Ctx& ctx) {
  const json& body = ctx.body();
  auto case_id = opt_string(body, "caseId");
  std::string title, summary, category, exclude;
  if (case_id && !case_id->empty()) {
    auto s = ctx.db.query(
        "SELECT id, title, coalesce(summary, ''), coalesce(category, '') FROM cases "
        "WHERE id = ? AND organization_id = ?",
        *case_id, ctx.org().id);
    if (!s.step()) fail(404, "No such case in this office.");
    exclude = s.text(0);
    title = s.text(1);
    summary = s.text(2);
    category = s.text(3);
  } else {
    title = trim(opt_string(body, "title").value_or(""));
    if (title.empty()) fail(422, "A title or a caseId is required.");
    summary = trim(opt_string(body, "summary").value_or(""));
    category = trim(opt_string(body, "category").value_or(""));
    // Only typed text is measured; a stored case is taken as it is.
    check_length(title, 200, "The title");
    check_length(summary, 20000, "The description");
    check_length(category, 120, "The category");
  }
  std::set<std::string> mine = key_words(title + " " + summary + " " + category);
  json similar = json::array();
  if (mine.empty()) {
    ctx.send(200, {{"similarCases", similar}});
    return;
  }
  std::string match;
  size_t n = 0;
  for (const auto& w : mine) {
    // Only the first 24 words in sorted order go into the query, but the scoring below still
    // compares all of them.
    if (n++ == 24) break;
    // OR, unlike the search above: one shared word is enough to become a candidate.
    if (!match.empty()) match += " OR ";
    match += fts_phrase(w);
  }
  // The office's own closed cases that share words, best first; scored below.
  std::vector<Candidate> found;
  {
    auto s = ctx.db.query(
        "SELECT c.id, c.title, coalesce(c.summary, ''), coalesce(c.category, ''), c.status, "
        "c.resolved_at, c.opened_at FROM case_search JOIN cases c ON c.seq = case_search.rowid "
        "WHERE case_search MATCH ?1 AND c.organization_id = ?2 AND c.mapped_status = 'closed' "
        "AND c.id <> ?3 ORDER BY bm25(case_search, 10.0, 3.0, 0.0, 4.0) LIMIT 200",
        match, ctx.org().id, exclude);
    const std::string my_category = ascii_lower(category);
    while (s.step()) {
      std::set<std::string> theirs = key_words(s.text(1) + " " + s.text(2) + " " + s.text(3));
      size_t common = 0;
      // `count` on a set is 0 or 1, so the sum is the number of shared words.
      for (const auto& w : theirs) common += mine.count(w);
      if (common == 0 || theirs.empty()) continue;
      // With 4 words here, 9 there and 3 shared, this is 3 / sqrt(36) = 0.5. The same category
      // then gives 0.75 * 0.5 + 0.25 = 0.625, rounded to 0.63.
      double cosine = static_cast<double>(common) / std::sqrt(static_cast<double>(mine.size()) *
                                                              static_cast<double>(theirs.size()));
      bool same_category = !my_category.empty() && ascii_lower(s.text(3)) == my_category;
      double score = 0.75 * cosine + (same_category ? 0.25 : 0.0);
      // Without a category to compare, the word overlap counts in full; otherwise even identical
      // words could reach only 0.75.
      if (my_category.empty()) score = cosine;
      score = std::min(1.0, std::round(score * 100.0) / 100.0);
      // Tested after rounding, so 0.146 becomes 0.15 and stays.
      if (score < 0.15) continue;
      found.push_back(
          {s.text(0), s.text(1), s.text(4), s.text(3), s.opt_text(5), s.opt_text(6), score});
    }
  }
  // Stable, so cases with equal scores keep their order from the index.
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return a.similarity > b.similarity;
  });
  if (found.size() > 5) found.resize(5);

  std::map<std::string, int> handlers;
  std::vector<double> days;
  for (const auto& c : found) {
    std::optional<std::string> handler;
    {
      auto s = ctx.db.query(
          "SELECT e.name FROM case_contacts cc JOIN external_contacts e ON e.id = cc.contact_id "
          "WHERE cc.case_id = ? ORDER BY cc.created_at LIMIT 1",
          c.id);
      if (s.step()) handler = s.text(0);
    }
    // The first linked contact is preferred; only without one does the latest interaction that
    // names somebody count.
    if (!handler) {
      auto s = ctx.db.query(
          "SELECT external_contact_name FROM interactions WHERE case_id = ? AND "
          "external_contact_name IS NOT NULL ORDER BY occurred_at DESC LIMIT 1",
          c.id);
      if (s.step()) handler = s.text(0);
    }
    if (handler) handlers[*handler]++;
    if (c.resolved_at && c.opened_at) {
      auto r = ms_from_iso(*c.resolved_at), o = ms_from_iso(*c.opened_at);
      // Times that do not parse, or a closing before the opening, stay out of the median.
      if (r && o && *r >= *o) days.push_back(static_cast<double>(*r - *o) / 86400000.0);
    }
    similar.push_back({{"caseId", c.id},
                       {"reference", case_reference(c.id)},
                       {"title", c.title},
                       {"status", c.status},
                       {"category", c.category.empty() ? json(nullptr) : json(c.category)},
                       {"similarity", c.similarity},
                       {"resolvedAt", c.resolved_at ? json(*c.resolved_at) : json(nullptr)},
                       {"externalContactName", handler ? json(*handler) : json(nullptr)}});
  }
  json answer = {{"similarCases", similar}};
  if (!found.empty()) {
    std::string advice;
    if (!days.empty()) {
      std::sort(days.begin(), days.end());
      // Cases closed within hours read as "about 1 day".
      const long median = std::max(1L, std::lround(days[days.size() / 2]));
      advice = "Similar cases in this office were closed in about " + std::to_string(median) +
               (median == 1 ? " day." : " days.");
    }
    // On a tie the first name in the map's sorted order wins, so equal data gives the same advice
    // each time.
    auto best = std::max_element(handlers.begin(), handlers.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    if (best != handlers.end()) {
      if (!advice.empty()) advice += " ";
      advice += best->first + " handled " + std::to_string(best->second) + " of the " +
                std::to_string(found.size()) +
                (found.size() == 1 ? " closest match" : " closest matches") + "; start there.";
    }
    // Left out when neither a duration nor a handler is known, though similar cases are still
    // listed.
    if (!advice.empty()) answer["suggestion"] = advice;
  }
  ctx.send(200, answer);
}

}  // namespace

// Both handlers limit their queries to `ctx.org()`, so both routes ask for office access.
void register_search_routes(Router& r, App&) {
  r.get("/api/crm/search/cases", Access::kOffice, search_cases);
  r.post("/api/crm/cases/suggestions", Access::kOffice, suggestions);
}

}  // namespace ombrel
