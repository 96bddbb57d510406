#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db.hpp"

namespace ombrel {

// The schema version this build of the service writes.
constexpr int kSchemaVersion = 2;

// Creates the schema in an empty database, or brings an older one up to date, step by step
// inside one transaction. Refuses a database written by a newer build.
void migrate(Connection& c);

}  // namespace ombrel

namespace ombrel {

// The value of cases.folded_text for a case: the folded title, a space and the folded
// summary (none reads as ""), as ombrel_fold(title || ' ' || coalesce(summary, '')).
std::string case_folded_text(std::string_view title, std::optional<std::string_view> summary);

}  // namespace ombrel
