// Demo data: deterministic offices, staff, constituents, outside contacts, labels, cases and
// their history, documents, appointments, templates and keywords.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "base/settings.hpp"
#include "store/db.hpp"

namespace ombrel {

struct SeedScale {
  int constituents_per_office = 300;
  int cases_per_office = 600;
  // Extra offices of the large seed: cases each (0 = none).
  int large_office_cases = 0;
  int medium_office_cases = 0;
};

// Seeds the database when it holds no organization yet. `kind` is "demo", "large", "small"
// (a light office for tests) or "none". Answers whether anything was written.
bool seed_if_empty(Connection& db, const Settings& settings, const std::string& kind);
// Seeds with an explicit scale (the database must be empty).
void seed_offices(Connection& db, const Settings& settings, const SeedScale& scale);

// The demo accounts of a data folder: address, password, name, offices and roles.
nlohmann::json demo_accounts_json(const Settings& settings);
// The same as a short table for people: one line per membership (name, e-mail, office, role)
// and the password setting.
std::string demo_accounts_table(const Settings& settings);

}  // namespace ombrel
