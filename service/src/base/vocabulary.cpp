/*
 * Holds the lists of accepted case values and answers membership, both in C++ and as SQL text
 * built from the same tables. A status is looked up in the catalogue first, then among the older
 * values, and falls back to one default. The C++ and SQL mappings have to agree, so both follow
 * that order. The lists are globals built at program start, so initializers of globals in other
 * source files must not rely on them.
 */
#include "base/vocabulary.hpp"

#include <algorithm>

namespace ombrel {

const std::vector<std::string> kStatuses = {"need_more_info",
                                            "call",
                                            "waiting_on_client",
                                            "waiting_on_department",
                                            "submit_to_department",
                                            "send_update",
                                            "review",
                                            "hold",
                                            "closed"};
const std::vector<std::string> kContactMethods = {"phone", "email", "mail", "walk_in", "other"};
const std::vector<std::string> kPriorities = {"low", "normal", "high", "urgent"};
const std::vector<std::string> kContactKinds = {
    "government_office", "ministry",   "municipality", "nonprofit",
    "business",          "individual", "other"};

// Stored cases keep these values: a value added here changes what the stored column
// computes, so it needs a migration that rebuilds `cases.mapped_status`.
const std::vector<OlderStatus> kOlderStatuses = {
    {"open", "need_more_info"},
    {"backlog", "need_more_info"},
    {"in_progress", "call"},
    {"blocked", "hold"},
    {"waiting_on_constituent", "waiting_on_client"},
    {"waiting_on_external", "waiting_on_department"},
    {"resolved", "closed"},
    {"complete", "closed"},
    {"archived", "closed"},
};

namespace {
constexpr const char* kUnknownReadsAs = "need_more_info";

// Values go between quotes without escaping, so a table entry must not contain a single quote.
// While `out` is just "(", no comma is due.
std::string sql_list(const std::vector<std::string>& values) {
  std::string out = "(";
  for (const auto& v : values) {
    if (out.size() > 1) out += ", ";
    out += "'" + v + "'";
  }
  return out + ")";
}
}  // namespace

bool is_catalogue_status(std::string_view s) {
  return std::find(kStatuses.begin(), kStatuses.end(), s) != kStatuses.end();
}

bool is_known_status(std::string_view s) {
  if (is_catalogue_status(s)) return true;
  return std::any_of(kOlderStatuses.begin(), kOlderStatuses.end(),
                     [&](const OlderStatus& o) { return s == o.value; });
}

// "review" comes back unchanged, "resolved" becomes "closed", and an empty or unlisted value gets
// the default.
std::string mapped_status(std::string_view s) {
  if (is_catalogue_status(s)) return std::string(s);
  for (const auto& o : kOlderStatuses)
    if (s == o.value) return o.reads_as;
  return kUnknownReadsAs;
}

// `column` is pasted in as SQL at each comparison, so it must be a column name or expression, not
// a value. A NULL matches no WHEN and takes the ELSE default.
std::string mapped_status_sql(std::string_view column) {
  const std::string c(column);
  std::string out = "CASE WHEN " + c + " IN " + sql_list(kStatuses) + " THEN " + c;
  for (const auto& o : kOlderStatuses)
    out += std::string(" WHEN ") + c + " = '" + o.value + "' THEN '" + o.reads_as + "'";
  return out + " ELSE '" + kUnknownReadsAs + "' END";
}

// Built on the first call, after which the same string is returned; the reference stays valid
// until the program exits. "closed" is removed by value, so its place in the catalogue does not
// matter here.
const std::string& open_statuses_sql() {
  static const std::string list = [] {
    std::vector<std::string> open(kStatuses.begin(), kStatuses.end());
    open.erase(std::remove(open.begin(), open.end(), "closed"), open.end());
    return sql_list(open);
  }();
  return list;
}

// Like the two checks below, compares exactly: "High" and an empty string are refused.
bool is_priority(std::string_view s) {
  return std::find(kPriorities.begin(), kPriorities.end(), s) != kPriorities.end();
}
bool is_contact_method(std::string_view s) {
  return std::find(kContactMethods.begin(), kContactMethods.end(), s) != kContactMethods.end();
}
bool is_contact_kind(std::string_view s) {
  return std::find(kContactKinds.begin(), kContactKinds.end(), s) != kContactKinds.end();
}

}  // namespace ombrel
