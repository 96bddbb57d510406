// The case vocabularies: statuses (with the older values earlier clients stored and the
// catalogue status each reads as), priorities, contact methods and contact kinds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

extern const std::vector<std::string> kStatuses;  // the catalogue, "closed" last
extern const std::vector<std::string> kContactMethods;
extern const std::vector<std::string> kPriorities;
extern const std::vector<std::string> kContactKinds;

// An older status value and the catalogue status it reads as. The one table of that mapping:
// `mapped_status`, the stored `cases.mapped_status` column and the list filter all read it.
struct OlderStatus {
  const char* value;
  const char* reads_as;
};
extern const std::vector<OlderStatus> kOlderStatuses;

bool is_catalogue_status(std::string_view s);
// A catalogue status or one of the older values.
bool is_known_status(std::string_view s);
// The catalogue status a value reads as; an unknown value reads as "need_more_info".
std::string mapped_status(std::string_view s);
// The same mapping as an SQL expression over a status column (for the stored column).
std::string mapped_status_sql(std::string_view column);
// "('need_more_info', 'call', …)": every catalogue status but "closed", for SQL `IN`.
const std::string& open_statuses_sql();

bool is_priority(std::string_view s);
bool is_contact_method(std::string_view s);
bool is_contact_kind(std::string_view s);

}  // namespace ombrel
