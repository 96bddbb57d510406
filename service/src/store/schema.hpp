// The schema of the service's database and its migrations (PRAGMA user_version).
#pragma once

#include "store/db.hpp"

namespace ombrel {

// The schema version this build of the service writes.
constexpr int kSchemaVersion = 6;

// Creates the schema in an empty database, or brings an older one up to date, step by step
// inside one transaction. Refuses a database written by a newer build.
void migrate(Connection& c);

}  // namespace ombrel
