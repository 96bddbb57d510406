// Dashboard: inbound cases by contact method per period, tracked keywords, and the open
// cases by age, by issue (category) and by staffer. Every number is computed by SQL over
// the office's cases; periods are calendar days, weeks (Monday first) and months in UTC.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "api/routes.hpp"
#include "base/fold.hpp"
#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "store/records.hpp"
#include "store/text_sql.hpp"
#include "store/writers.hpp"

namespace ombrel {

namespace {

constexpr int64_t kDayMs = 86400000;

// --- Calendar ------------------------------------------------------------------------------

struct Date {
  int y, m, d;
};

// Days from 1970-01-01 to a Gregorian date, negative before it; m runs from 1 to 12. Years are
// counted from March, which puts the leap day last. For 1970-01-01 the year becomes 1969, era 4,
// year of era 369, day of year 306 and day of era 135080; 4 * 146097 + 135080 - 719468 = 0.
int64_t days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  // Division in C++ rounds toward zero; subtracting 399 first makes negative years round down, so
  // yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 0 for
  // March, 31 for April, 61 for May.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil, by the same March-based years in blocks of 400 years (146097
// days). Day 0 gives era 4, day of era 135080, year 369, day of year 306 and month 10, which is
// 1970-01-01 again.
Date civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out of the day count first, so that dividing by 365 gives the year within
  // the era, 0 to 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Months 0 to 9 are March to December, 10 and 11 are January and February; those two belong to
  // the next calendar year, hence the added one in the result.
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

enum class Unit { kDay, kWeek, kMonth };

// The first day of the period holding `day`.
int64_t period_start(Unit u, int64_t day) {
  switch (u) {
    case Unit::kDay:
      return day;
    case Unit::kWeek:
      // Day 0 therefore lies 3 days after a Monday: (0 + 7 + 3) % 7 = 3 leads back to 1969-12-29,
      // and day 4, a Monday, yields 0 and stays. The added 7 keeps the remainder positive for days
      // before 1970.
      return day - ((day % 7 + 7 + 3) % 7);  // 1970-01-01 was a Thursday
    case Unit::kMonth: {
      Date t = civil_from_days(day);
      return days_from_civil(t.y, t.m, 1);
    }
  }
  return day;
}

// Moves a period start by n periods, back when n is negative. Months differ in length, so they go
// through the calendar, and the result is the first of a month whatever day was passed in.
int64_t add_periods(Unit u, int64_t start, int n) {
  switch (u) {
    case Unit::kDay:
      return start + n;
    case Unit::kWeek:
      return start + 7 * static_cast<int64_t>(n);
    case Unit::kMonth: {
      Date t = civil_from_days(start);
      // Months counted from year 0 make year changes plain arithmetic: January 2024 less 5 is
      // 24288 - 5 = 24283, which is year 2023 with 7 left over, so August 2023.
      int months = t.y * 12 + (t.m - 1) + n;
      int y = months >= 0 ? months / 12 : (months - 11) / 12;
      return days_from_civil(y, months - y * 12 + 1, 1);
    }
  }
  return start;
}

// The zero-padded form must equal what period_key_sql returns, because query rows are matched to
// periods by this text.
std::string day_key(int64_t day) {
  Date t = civil_from_days(day);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.y, t.m, t.d);
  return buf;
}

// Compared with opened_at as text in the queries; that works because ISO times of one format sort
// in time order.
std::string day_iso(int64_t day) {
  return day_key(day) + "T00:00:00.000Z";
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Months carry the year ("Aug 2023"); days and weeks show the month and first day ("Aug 7")
// without a year.
std::string period_label(Unit u, int64_t start) {
  Date t = civil_from_days(start);
  char buf[32];
  if (u == Unit::kMonth)
    std::snprintf(buf, sizeof buf, "%s %d", kMonths[t.m - 1], t.y);
  else
    std::snprintf(buf, sizeof buf, "%s %d", kMonths[t.m - 1], t.d);
  return buf;
}

// SQL expression: the first day ("YYYY-MM-DD") of the period holding opened_at.
const char* period_key_sql(Unit u) {
  switch (u) {
    case Unit::kDay:
      return "substr(opened_at, 1, 10)";
    case Unit::kWeek:
      // 'weekday 1' moves forward to the next Monday, or stays on one, so going back 6 days first
      // lands on the Monday of the same week. Thursday 2024-08-08 goes to 08-02 and then 08-05;
      // Monday 08-05 goes to 07-30 and back to 08-05.
      return "date(substr(opened_at, 1, 10), '-6 days', 'weekday 1')";
    case Unit::kMonth:
      return "substr(opened_at, 1, 7) || '-01'";
  }
  return "";
}

Unit read_bucket(const std::optional<std::string>& raw) {
  const std::string v = trim(raw.value_or("week"));
  if (v == "day") return Unit::kDay;
  if (v == "week" || v.empty()) return Unit::kWeek;
  if (v == "month") return Unit::kMonth;
  fail(400, "`bucket` must be day, week or month.");
}

// A window of whole periods ending with the current one: "7d", "8w" or "6m".
struct Range {
  Unit unit;
  // Includes the current, still unfinished period.
  int periods;
  const char* comparison;
  const char* name;
};

// A missing or blank value means 8w. The name is set from the case chosen rather than copied from
// the request, so a blank range is reported as "8w".
Range read_range(const std::optional<std::string>& raw) {
  const std::string v = trim(raw.value_or("8w"));
  if (v == "7d") return {Unit::kDay, 7, "vs prior 7 days", "7d"};
  if (v == "8w" || v.empty()) return {Unit::kWeek, 8, "vs prior 8 wk", "8w"};
  if (v == "6m") return {Unit::kMonth, 6, "vs prior 6 mo", "6m"};
  fail(400, "`range` must be 7d, 8w or 6m.");
}

int64_t today() {
  return now_ms() / kDayMs;
}

// First day of the window of `r` that ends with the current period.
int64_t window_start(const Range& r, int64_t day) {
  // The current period is one of the window's periods, hence the minus one: for 8w on Thursday
  // 2024-08-08 this is Monday 08-05 less 7 weeks, 2024-06-17.
  return add_periods(r.unit, period_start(r.unit, day), -(r.periods - 1));
}

// --- Channels ------------------------------------------------------------------------------

void channels(Ctx& ctx) {
  const Unit bucket = read_bucket(ctx.query("bucket"));
  const Range range = read_range(ctx.query("range"));
  const int64_t now_day = today();
  const int64_t from = window_start(range, now_day);

  struct Bucket {
    // `end` is the first day after the bucket.
    int64_t start, end;
    std::map<std::string, int64_t> counts;
  };
  std::vector<Bucket> buckets;
  std::map<std::string, size_t> by_key;
  // Bucket and range units are independent, so the first bucket may begin before the window. With
  // a window from Friday 2024-03-01 and weekly buckets it is keyed 2024-02-26; starting at `from`
  // itself would give a key the SQL never produces. Its reported start is cut back to `from`,
  // since earlier cases aren't selected.
  for (int64_t b = period_start(bucket, from); b <= now_day; b = add_periods(bucket, b, 1)) {
    by_key[day_key(b)] = buckets.size();
    buckets.push_back({b, add_periods(bucket, b, 1), {}});
  }

  auto s = ctx.db.query(std::string("SELECT ") + period_key_sql(bucket) +
                            ", coalesce(contact_method, 'other'), COUNT(*) FROM cases "
                            "WHERE organization_id = ? AND opened_at >= ? GROUP BY 1, 2",
                        ctx.org().id, day_iso(from));
  std::map<std::string, int64_t> totals;
  int64_t total = 0;
  while (s.step()) {
    auto it = by_key.find(s.text(0));
    if (it == by_key.end()) continue;  // opened in the future: not inbound yet
    std::string method = s.text(1);
    // Stored methods outside the vocabulary join the cases without a method under "other". Several
    // rows can then hit the same counter, so the counts are added, not assigned.
    if (!is_contact_method(method)) method = "other";
    buckets[it->second].counts[method] += s.int64(2);
    totals[method] += s.int64(2);
    total += s.int64(2);
  }

  json out = json::array();
  for (const auto& b : buckets) {
    json counts = json::object();
    int64_t sum = 0;
    // Walks the vocabulary rather than the counts, so each bucket lists the same methods, with 0
    // where nothing came in.
    for (const auto& m : kContactMethods) {
      auto it = b.counts.find(m);
      int64_t n = it == b.counts.end() ? 0 : it->second;
      counts[m] = n;
      sum += n;
    }
    json item = {{"id", day_key(b.start)},
                 {"label", period_label(bucket, b.start)},
                 {"start", day_iso(std::max(b.start, from))},
                 {"end", day_iso(b.end)},
                 {"counts", counts},
                 {"total", sum}};
    // Repeats the counts as members of the bucket itself, beside the nested `counts`. A method
    // named like one of the members above, such as "total", would overwrite it.
    for (const auto& [k, v] : counts.items()) item[k] = v;
    out.push_back(std::move(item));
  }
  json answer = {{"bucket", bucket == Unit::kDay    ? "day"
                            : bucket == Unit::kWeek ? "week"
                                                    : "month"},
                 {"range", range.name},
                 {"from", day_iso(from)},
                 {"total", total},
                 {"buckets", out}};
  if (total > 0) {
    // Needs an entry for each value of kContactMethods: names.at() throws on a method without one.
    static const std::map<std::string, std::string> names = {{"email", "Email"},
                                                             {"phone", "Phone"},
                                                             {"walk_in", "Walk-ins"},
                                                             {"mail", "Mail"},
                                                             {"other", "Other channels"}};
    std::string top;
    // Below any count, so the first method is taken at once; the strict comparison then leaves a
    // tie with the method listed earlier.
    int64_t top_n = -1;
    for (const auto& m : kContactMethods)
      if (totals[m] > top_n) {
        top = m;
        top_n = totals[m];
      }
    // The total is above zero here, so the division is defined. Halves round away from zero: 5 of
    // 8 is 62.5 and shows as 63%.
    const long pct = std::lround(100.0 * static_cast<double>(top_n) / static_cast<double>(total));
    answer["insight"] = names.at(top) + " brought in the most cases: " + std::to_string(top_n) +
                        " of " + std::to_string(total) + " (" + std::to_string(pct) + "%).";
  }
  ctx.send(200, answer);
}

// --- Keywords ------------------------------------------------------------------------------

// Non-overlapping occurrences of `term` in `text`, left to right (what replacing every
// occurrence removes). An empty term occurs nowhere.
int64_t occurrences(std::string_view text, std::string_view term) {
  if (term.empty()) return 0;
  int64_t n = 0;
  const char* p = text.data();
  const char* const end = text.data() + text.size();
  while (static_cast<size_t>(end - p) >= term.size()) {
    const void* hit = memmem(p, static_cast<size_t>(end - p), term.data(), term.size());
    if (!hit) break;
    ++n;
    // Continues after the whole match, which is what prevents overlaps: "aa" is found twice in
    // "aaaa", not three times.
    p = static_cast<const char*>(hit) + term.size();
  }
  return n;
}

void keywords(Ctx& ctx) {
  ensure_text_functions(ctx.db);
  const Range range = read_range(ctx.query("range"));
  const int64_t now_day = today();
  const int64_t from = window_start(range, now_day);
  // The window of equal length just before this one: for 8w from 2024-06-17 it starts on
  // 2024-04-22 and ends where the current one begins.
  const int64_t previous_from = add_periods(range.unit, from, -range.periods);

  struct Term {
    std::string id, term;
    // One slot per period, oldest first, matching the positions in period_of.
    std::vector<int64_t> series;
    int64_t previous = 0;
  };
  std::vector<Term> terms;
  {
    auto s = ctx.db.query(
        "SELECT id, term FROM keywords WHERE organization_id = ? ORDER BY created_at, term",
        ctx.org().id);
    while (s.step()) {
      terms.push_back({s.text(0), s.text(1), std::vector<int64_t>(range.periods, 0), 0});
    }
  }
  std::map<std::string, int> period_of;
  for (int i = 0; i < range.periods; ++i) period_of[day_key(add_periods(range.unit, from, i))] = i;

  // Without tracked terms there is nothing to count, so the cases aren't read at all.
  if (!terms.empty()) {
    // Occurrences of each folded term in the folded title and description of every case
    // opened in the window or the one before it. The folded text is stored with the case
    // (read from the covering index); a case whose text changed without it is folded here.
    std::vector<std::string> folded;
    for (const auto& t : terms) folded.push_back(fold_text(t.term));
    // The numbers tie the parameters to the order of binding, not to their place in the text: 1 is
    // the office, 2 the start of this window, 3 the start of the previous one.
    auto s = ctx.db.query(std::string("SELECT ") + period_key_sql(range.unit) +
                              ", opened_at >= ?2, coalesce(folded_text, "
                              "ombrel_fold(title || ' ' || coalesce(summary, ''))) FROM cases "
                              "WHERE organization_id = ?1 AND opened_at >= ?3",
                          ctx.org().id, day_iso(from), day_iso(previous_from));
    while (s.step()) {
      const std::string text = s.text(2);
      const bool current = s.int64(1) != 0;
      // Stays -1 for a case of the previous window, which adds to a single sum and never touches
      // the series.
      int period = -1;
      if (current) {
        auto p = period_of.find(s.text(0));
        if (p == period_of.end()) continue;  // opened in the future
        period = p->second;
      }
      for (size_t i = 0; i < terms.size(); ++i) {
        const int64_t n = occurrences(text, folded[i]);
        if (n == 0) continue;
        if (current)
          terms[i].series[static_cast<size_t>(period)] += n;
        else
          terms[i].previous += n;
      }
    }
  }

  json out = json::array();
  for (const auto& t : terms) {
    int64_t count = 0;
    for (int64_t n : t.series) count += n;
    // The delta is positive when the term occurs more often than before: 12 now against 9 gives 3.
    // The previous window holds only full periods while the current one is still running.
    out.push_back({{"id", t.id},
                   {"term", t.term},
                   {"series", t.series},
                   {"count", count},
                   {"previousCount", t.previous},
                   {"delta", count - t.previous},
                   {"comparison", range.comparison}});
  }
  ctx.send(200, {{"terms", out}});
}

void add_keyword(Ctx& ctx) {
  const json& body = ctx.body();
  auto term = clean_text(opt_string(body, "term"));
  if (!term) fail(422, "A term is required.");
  // Tabs and line breaks survive clean_text, so they have to be turned away here.
  if (term->find_first_of("\t\r\n") != std::string::npos)
    fail(422, "A term is a single line of text.");
  check_length(*term, 80, "The term");
  ensure_text_functions(ctx.db);
  const std::string id = new_id("kw");
  {
    // The duplicate check and the insert share one transaction. Both sides of the comparison are
    // folded, so two spellings that fold to the same text count as one term; the term is stored as
    // written.
    Transaction tx(ctx.db);
    auto s =
        ctx.db.query("SELECT 1 FROM keywords WHERE organization_id = ? AND ombrel_fold(term) = ?",
                     ctx.org().id, fold_text(*term));
    if (s.step()) fail(409, "That term is already tracked.");
    insert_keyword(ctx.db, id, ctx.org().id, *term, ctx.user().user_id, now_iso());
    tx.commit();
  }
  ctx.send(201, {{"id", id}, {"term", *term}});
}

// --- Open cases ----------------------------------------------------------------------------
// Open cases are named by their mapped statuses (every one but "closed") so the search goes
// through the office-and-status index instead of every case of the office.

void open_by_age(Ctx& ctx) {
  // The query groups by age band but selects plain `days`, for which SQLite returns the value of
  // some row in the group. That is enough, because it only serves to find the band again below.
  // The cast drops the fraction: 30.9 days counts as 30.
  auto s = ctx.db.query(
      "SELECT CAST(julianday(?2) - julianday(substr(opened_at, 1, 19)) AS INTEGER) AS days, "
      "COUNT(*) FROM cases WHERE organization_id = ?1 AND mapped_status IN " +
          open_statuses_sql() +
          " "
          "GROUP BY CASE WHEN days < 7 THEN 0 WHEN days <= 30 THEN 1 WHEN days <= 90 THEN 2 "
          "ELSE 3 END",
      ctx.org().id, now_iso().substr(0, 19));
  struct Age {
    const char* id;
    const char* label;
  };
  static const Age ages[] = {{"under_7", "Under 7 days"},
                             {"d7_30", "7\u201330 days"},
                             {"d31_90", "31\u201390 days"},
                             {"over_90", "Over 90 days"}};
  int64_t counts[4] = {0, 0, 0, 0};
  while (s.step()) {
    const int64_t days = s.int64(0);
    // Same limits as the GROUP BY above; change them together, or a whole group is added to the
    // wrong band.
    const int slot = days < 7 ? 0 : days <= 30 ? 1 : days <= 90 ? 2 : 3;
    counts[slot] += s.int64(1);
  }
  json buckets = json::array();
  int64_t total = 0;
  for (int i = 0; i < 4; ++i) {
    buckets.push_back({{"id", ages[i].id}, {"label", ages[i].label}, {"count", counts[i]}});
    total += counts[i];
  }
  ctx.send(200, {{"buckets", buckets}, {"openTotal", total}});
}

void open_by_issue(Ctx& ctx) {
  // Trimming comes before the blank test, so a category of spaces is counted with the missing
  // ones, and "Roads" and " Roads " form one issue. The label serves as the id too.
  auto s = ctx.db.query(
      "SELECT coalesce(nullif(trim(category), ''), 'Uncategorized') AS issue, COUNT(*) AS n "
      "FROM cases WHERE organization_id = ? AND mapped_status IN " +
          open_statuses_sql() +
          " "
          "GROUP BY issue ORDER BY n DESC, issue",
      ctx.org().id);
  json out = json::array();
  int64_t total = 0;
  while (s.step()) {
    out.push_back({{"id", s.text(0)}, {"label", s.text(0)}, {"count", s.int64(1)}});
    total += s.int64(1);
  }
  ctx.send(200, {{"issues", out}, {"openTotal", total}});
}

void open_by_staffer(Ctx& ctx) {
  // Ages in days of the open cases per assignee (none: unassigned), read from the open-cases
  // index; the medians come from the sorted ages. An opening time that does not read as a
  // date gives no age: such a case counts as open, sorts before every age and is left out
  // of the median's mean.
  struct Staffer {
    std::vector<double> ages;
    int64_t no_age = 0;
    // Compares the age with its fraction, so a case of 30.5 days counts here although open_by_age
    // still puts it in the band up to 30 days.
    int64_t older_than_30 = 0;
  };
  // The empty key collects the unassigned cases.
  std::map<std::optional<std::string>, Staffer> by_uid;
  {
    auto s = ctx.db.query(
        "SELECT assigned_to_user_id, julianday(?2) - julianday(substr(opened_at, 1, 19)) "
        "FROM cases WHERE organization_id = ?1 AND mapped_status IN " +
            open_statuses_sql(),
        ctx.org().id, now_iso().substr(0, 19));
    while (s.step()) {
      Staffer& st = by_uid[s.opt_text(0)];
      if (s.is_null(1)) {
        ++st.no_age;
        continue;
      }
      const double age = s.real(1);
      st.ages.push_back(age);
      if (age > 30) ++st.older_than_30;
    }
  }
  struct Row {
    std::optional<std::string> uid, name;
    int64_t open, older_than_30;
    double median;
  };
  std::vector<Row> rows;
  for (auto& [uid, st] : by_uid) {
    std::optional<std::string> name;
    if (uid) {
      // A name left unset marks an assignee without a user row; such a row is shown as "Former
      // staff".
      auto s = ctx.db.query("SELECT name FROM users WHERE id = ?", *uid);
      if (s.step()) name = s.text(0);
    }
    auto& ages = st.ages;
    std::sort(ages.begin(), ages.end());
    // At least 1, since an entry only comes into being together with a counted case; n - 1 can't
    // wrap around.
    const size_t n = ages.size() + static_cast<size_t>(st.no_age);
    double sum = 0;
    int known = 0;
    // The middle positions of the sorted list, with the cases without an age placed first: 1 and 2
    // for n = 4, 2 twice for n = 5.
    for (size_t k : {(n - 1) / 2, n / 2}) {
      // One case without an age and ages 10, 20 and 40 give positions 1 and 2, so the mean of 10
      // and 20 is 15. With two such cases and ages 10 and 20, position 1 is skipped and the result
      // is 10. If no middle position has an age, the median is reported as 0.
      if (k < static_cast<size_t>(st.no_age)) continue;
      sum += ages[k - static_cast<size_t>(st.no_age)];
      ++known;
      if (n % 2) break;  // one middle age
    }
    rows.push_back(
        {uid, name, static_cast<int64_t>(n), st.older_than_30, known ? sum / known : 0.0});
  }
  // Most open cases first, then by name (the unassigned row and former staff first).
  std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
    if (x.open != y.open) return x.open > y.open;
    if (x.name != y.name) return x.name < y.name;
    // Rows may share both count and name, as former staff do; the id then fixes their order, which
    // std::sort alone would not.
    return x.uid < y.uid;
  });
  json out = json::array();
  // The ids already given a row, used to skip those members in the loop below.
  std::map<std::string, bool> listed;
  for (const Row& r : rows) {
    const std::string id = r.uid ? *r.uid : "unassigned";
    const std::string name = !r.uid ? "Unassigned" : r.name ? *r.name : "Former staff";
    listed[id] = true;
    out.push_back({{"id", id},
                   {"name", name},
                   {"open", r.open},
                   {"olderThan30", r.older_than_30},
                   {"medianAgeDays", std::round(r.median * 10.0) / 10.0}});
  }
  // Members without open cases still get a row.
  auto m = ctx.db.query(
      "SELECT u.id, u.name FROM memberships m JOIN users u ON u.id = m.user_id "
      "WHERE m.organization_id = ? ORDER BY u.name COLLATE NOCASE, u.id",
      ctx.org().id);
  // These rows carry no medianAgeDays, as there is no age to take it from. They follow the sorted
  // rows in order of name.
  while (m.step())
    if (!listed.count(m.text(0)))
      out.push_back({{"id", m.text(0)}, {"name", m.text(1)}, {"open", 0}, {"olderThan30", 0}});
  ctx.send(200, {{"staff", out}});
}

}  // namespace

void register_dashboard_routes(Router& r, App&) {
  r.get("/api/crm/dashboard/channels", Access::kOffice, channels);
  r.get("/api/crm/dashboard/keywords", Access::kOffice, keywords);
  r.post("/api/crm/dashboard/keywords", Access::kOffice, add_keyword);
  r.get("/api/crm/dashboard/open-by-age", Access::kOffice, open_by_age);
  r.get("/api/crm/dashboard/open-by-issue", Access::kOffice, open_by_issue);
  r.get("/api/crm/dashboard/open-by-staffer", Access::kOffice, open_by_staffer);
}

}  // namespace ombrel
