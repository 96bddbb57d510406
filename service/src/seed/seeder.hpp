// The demo data generator's state and steps (seeder.cpp: offices, accounts, people, labels,
// contacts, templates, keywords; seeder_cases.cpp: cases and their history). Internal to the
// seed part.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/settings.hpp"
#include "seed/demo_data.hpp"
#include "seed/seed.hpp"
#include "store/db.hpp"

namespace ombrel::demo {

// splitmix64: the same sequence on every machine, so the demo office is always the same.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Zero answers 0 without a draw, so the generator's state stays where it was.
  size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
  // Both ends are included: range(2, 75) asks below(74) for 0 to 73 and adds 2. The upper bound
  // must not be below the lower one.
  int range(int lo, int hi) {
    return lo + static_cast<int>(below(static_cast<size_t>(hi - lo + 1)));
  }
  // The top 53 bits divided by 2^53 fill a double exactly, so the result reaches 0 but never 1.
  // That makes chance(0) never true and chance(1) always true.
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
  bool chance(double p) { return unit() < p; }
  // The list must not be empty, because below(0) still answers index 0. The reference points into
  // the caller's list.
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    return v[below(v.size())];
  }
  std::string id(const std::string& prefix) {
    static const char* alphabet = "abcdefghijklmnopqrstuvwxyz234567";
    std::string out = prefix + "_";
    uint64_t bits = next();
    for (int i = 0; i < 16; ++i) {
      // Each character uses 5 bits, so one 64-bit draw covers 12 characters (60 bits) and the last
      // four need a second draw.
      if (i == 12) bits = next();
      out += alphabet[bits & 31];
      bits >>= 5;
    }
    return out;
  }

 private:
  uint64_t state_;
};

// Picks an index by weight.
inline size_t weighted(Rng& rng, const std::vector<int>& weights) {
  int total = 0;
  for (int w : weights) total += w;
  // With weights 20, 10, 16 the total is 46; a draw of 25 passes the first entry, leaving 5, which
  // is below 10, so index 1 is chosen.
  int r = static_cast<int>(rng.below(static_cast<size_t>(total)));
  for (size_t i = 0; i < weights.size(); ++i) {
    if (r < weights[i]) return i;
    r -= weights[i];
  }
  return weights.size() - 1;
}

constexpr int64_t kDay = 86400000;

struct Person {
  std::string id, first, last, display, email, phone;
};

struct Staff {
  std::string id, name;
};

// The steps share one generator, so adding, removing or reordering a draw changes all the data
// made after it.
class Seeder {
 public:
  Seeder(Connection& db, const Settings& settings);
  void run(const SeedScale& scale);

 private:
  struct OfficeLabels {
    std::map<std::string, std::string> program;  // agency key -> label id
    std::vector<std::string> follow_up, loose, people_loose, people_group;
  };
  using ContactsByAgency = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

  std::string iso_days_ago(double days);
  void make_offices(const SeedScale& scale);
  void make_accounts();
  std::vector<Person> make_people(const OfficeDef& def, const std::string& org, int count);
  void add_constituent_audit(const std::string& person, const std::string& field,
                             const std::string& action, const std::optional<std::string>& old_v,
                             const std::optional<std::string>& new_v, const std::string& at,
                             const std::string& actor);
  OfficeLabels make_labels(const std::string& org);
  ContactsByAgency make_contacts(const std::string& org);
  void make_office_data(const OfficeDef& def, int people_count, int case_count, bool rich);
  void make_documents(const std::string& org, const std::string& case_id, const Person& p,
                      const Topic& topic, int64_t opened_ms, int64_t end_ms,
                      const std::string& actor, const std::optional<std::string>& actor_id);
  void make_templates(const std::string& org, const std::vector<Staff>& staff);
  void make_keywords(const std::string& org);

  Connection& db_;
  const Settings& settings_;
  Rng rng_;
  // The reference moment in milliseconds: case ages are counted back from it, so one run uses a
  // single "now".
  int64_t now_;
  // Both maps are keyed by the office definition's key and must be filled before make_office_data
  // reads them, since a lookup with [] would quietly create an empty entry.
  std::map<std::string, std::string> office_ids_;
  std::map<std::string, std::vector<Staff>> staff_;
};

}  // namespace ombrel::demo
