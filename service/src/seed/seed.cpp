// Seeding a database and listing the demo accounts.
#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>

#include "base/util.hpp"
#include "seed/seed.hpp"
#include "seed/seeder.hpp"
#include "store/schema.hpp"
#include "store/sessions.hpp"

namespace ombrel {

namespace fs = std::filesystem;
using nlohmann::json;

// Starts and reports the demo data. Seeding runs through seed_if_empty, which turns a seed kind
// into a SeedScale and hands it to seed_offices, where the Seeder does the writing. The account
// listing reads back what was seeded: demo_accounts_json gathers users with their offices, and
// demo_accounts_table lays out that same JSON as text, so both show the same accounts.
void seed_offices(Connection& db, const Settings& settings, const SeedScale& scale) {
  std::error_code ec;
  fs::create_directories(settings.documents_dir(), ec);
  demo::Seeder(db, settings).run(scale);
}

// The organization count is checked before the kind, so a filled database answers false even for a
// kind that would otherwise throw.
bool seed_if_empty(Connection& db, const Settings& settings, const std::string& kind) {
  if (kind == "none") return false;
  {
    auto s = db.query("SELECT COUNT(*) FROM organizations");
    s.step();
    if (s.int64(0) > 0) return false;
  }
  SeedScale scale;
  if (kind == "small") {
    scale.constituents_per_office = 30;
    scale.cases_per_office = 60;
  } else if (kind == "large") {
    // The ordinary offices keep the default 300 people and 600 cases; these two numbers only
    // switch on the extra offices.
    scale.large_office_cases = 50000;
    scale.medium_office_cases = 5000;
  } else if (kind != "demo") {
    throw std::invalid_argument("unknown seed " + kind);
  }
  seed_offices(db, settings, scale);
  return true;
}

json demo_accounts_json(const Settings& settings) {
  if (!fs::exists(settings.database_path()))
    throw std::runtime_error("no database in " + settings.data_dir +
                             " (start the service with --seed demo first)");
  Connection db(settings.database_path());
  migrate(db);
  json out = json::array();
  auto users = db.query("SELECT id, email, name FROM users WHERE is_demo = 1 ORDER BY rowid");
  // The users are read to the end first, so memberships_of does not run in the middle of stepping
  // this query.
  std::vector<std::tuple<std::string, std::string, std::string>> rows;
  while (users.step()) rows.emplace_back(users.text(0), users.text(1), users.text(2));
  for (const auto& [id, email, name] : rows) {
    json offices = json::array();
    for (const Office& o : memberships_of(db, id))
      offices.push_back({{"id", o.id}, {"name", o.name}, {"slug", o.slug}, {"role", o.role}});
    // Seeding stores only a hash, so the password shown is the one in the current settings.
    out.push_back({{"email", email},
                   {"password", settings.demo_password},
                   {"name", name},
                   {"organizations", offices}});
  }
  return out;
}

std::string demo_accounts_table(const Settings& settings) {
  const json accounts = demo_accounts_json(settings);
  std::vector<std::array<std::string, 4>> rows = {{"Name", "E-mail", "Office", "Role"}};
  // An account gets one line per membership, with name and e-mail on its first line only; one
  // without offices gets no line.
  for (const auto& a : accounts) {
    bool first = true;
    for (const auto& o : a["organizations"]) {
      rows.push_back({first ? a["name"].get<std::string>() : "",
                      first ? a["email"].get<std::string>() : "", o["name"].get<std::string>(),
                      o["role"].get<std::string>()});
      first = false;
    }
  }
  size_t width[3] = {0, 0, 0};
  // Widths count code points, not bytes, so accented names line up. The header row is measured
  // too, and "Name" in a column 10 wide gets 6 + 2 spaces.
  for (const auto& r : rows)
    for (size_t c = 0; c < 3; ++c) width[c] = std::max(width[c], code_points(r[c]));
  std::string out = "Demo accounts:\n";
  for (const auto& r : rows) {
    std::string line = "  ";
    for (size_t c = 0; c < 3; ++c)
      line += r[c] + std::string(width[c] - code_points(r[c]) + 2, ' ');
    out += line + r[3] + "\n";
  }
  out += "Password of every demo account: " + settings.demo_password +
         " (the --demo-password setting)\n";
  return out;
}

}  // namespace ombrel
