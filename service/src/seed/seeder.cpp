// The demo data's offices, accounts, people, labels, outside contacts, templates and keywords.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "base/fold.hpp"
#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "seed/seeder.hpp"
#include "store/accounts.hpp"
#include "store/records.hpp"
#include "store/writers.hpp"

namespace ombrel::demo {

namespace {

// Writes the demo data in one transaction: offices first, then accounts, then the data of each
// office. make_offices fills office_ids_, which make_accounts needs to link memberships and to
// fill staff_, and authors and audit actors are later drawn from those staff lists. The draws
// share rng_, which starts from a fixed seed, so adding, removing or moving a draw changes what
// the later ones give. Dates are counted back from now_, so they move with the day of seeding.
std::string email_local(const std::string& first, const std::string& last) {
  std::string out;
  // Characters outside the allowed set are dropped, not replaced, so a folded "mary ann.roy" gives
  // "maryann.roy".
  for (char c : fold_text(first + "." + last))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-') out += c;
  return out;
}

}  // namespace

// The clock is read once, so dates computed from the same number of days agree throughout the run.
Seeder::Seeder(Connection& db, const Settings& settings)
    : db_(db), settings_(settings), rng_(0x6F6D6272656C2024ULL), now_(now_ms()) {}

void Seeder::run(const SeedScale& scale) {
  Transaction tx(db_);
  make_offices(scale);
  make_accounts();
  for (const auto& def : office_defs()) {
    // The admin office gets no people or cases, and make_accounts keeps no staff list for it to
    // draw from.
    if (def.key == "admin") continue;
    int cases = scale.cases_per_office, people = scale.constituents_per_office;
    bool rich = true;
    if (def.key == "metro") {
      // This skip must match the one in make_offices, or data would be made for an office that has
      // no id.
      if (scale.large_office_cases == 0) continue;
      cases = scale.large_office_cases;
      // One person per five cases, but at least 300: 50000 cases give 10000 people, and anything
      // under 1500 cases gives 300.
      people = std::max(300, cases / 5);
      rich = false;
    } else if (def.key == "harbour") {
      if (scale.medium_office_cases == 0) continue;
      cases = scale.medium_office_cases;
      people = std::max(300, cases / 5);
      rich = false;
    }
    make_office_data(def, people, cases, rich);
  }
  tx.commit();
}

// Days may be fractional: 22.5 goes back 22 days and 12 hours.
std::string Seeder::iso_days_ago(double days) {
  return iso_from_ms(now_ - static_cast<int64_t>(days * static_cast<double>(kDay)));
}

void Seeder::make_offices(const SeedScale& scale) {
  int order = 0;
  for (const auto& def : office_defs()) {
    if (def.key == "metro" && scale.large_office_cases == 0) continue;
    if (def.key == "harbour" && scale.medium_office_cases == 0) continue;
    std::string id = rng_.id("org");
    office_ids_[def.key] = id;
    // An empty riding is stored as null. Admin gets position 100 and does not advance the counter,
    // so the other offices are numbered 0, 1, 2 without gaps, even when some are skipped.
    insert_organization(db_, {id, def.name, def.slug,
                              def.riding.empty() ? std::optional<std::string>() : def.riding,
                              def.key == "admin" ? 100 : order++, iso_days_ago(900)});
  }
}

// Needs office_ids_ from make_offices. A user is inserted even when none of the offices in its
// roles was made.
void Seeder::make_accounts() {
  for (const auto& a : account_defs()) {
    std::string id = rng_.id("usr");
    std::string hash = hash_password(settings_.hash_strength, settings_.demo_password);
    insert_user(db_, {id, a.email, a.name, hash, true, iso_days_ago(800)});
    for (const auto& [office, role] : a.roles) {
      auto it = office_ids_.find(office);
      // Roles in an office left out at this scale are passed over.
      if (it == office_ids_.end()) continue;
      insert_membership(db_, it->second, id, role, iso_days_ago(700));
      // Someone with roles in two offices joins both staff lists under the same user id.
      if (office != "admin") staff_[office].push_back({id, a.name});
    }
  }
}

// Inserts the people of one office and returns them in the order made. The office needs at least
// one entry in staff_, since each person's audit trail draws an actor from it.
std::vector<Person> Seeder::make_people(const OfficeDef& def, const std::string& org, int count) {
  std::vector<Person> people;
  std::vector<std::string> households;
  for (int i = 0; i < count; ++i) {
    bool french = rng_.chance(def.french_share);
    Person p;
    p.id = rng_.id("per");
    p.first = rng_.pick(french ? kFirstFr : kFirstEn);
    // The comparison gives four in five people a last name in their own language: a French speaker
    // gets a French one when the draw is true, an English speaker an English one when it is true.
    p.last = rng_.pick(rng_.chance(0.8) == french ? kLastFr : kLastEn);
    std::optional<std::string> preferred;
    if (auto it = kNicknames.find(p.first); it != kNicknames.end() && rng_.chance(0.5))
      preferred = it->second;
    p.display = preferred.value_or(p.first) + " " + p.last;
    std::optional<std::string> email, phone, line2;
    // The local copies stay null when there is no address or phone, and the row takes those, so
    // the database holds null and not an empty string.
    if (rng_.chance(0.82)) {
      p.email = email_local(p.first, p.last) +
                (rng_.chance(0.3) ? std::to_string(rng_.range(1, 99)) : "") + "@" +
                rng_.pick(kProviders);
      email = p.email;
    }
    if (rng_.chance(0.86)) {
      char buf[32];
      // Padding to four digits keeps the numbers between 555-0100 and 555-0199, the range set
      // aside for fictional use.
      std::snprintf(buf, sizeof buf, "%s-555-%04d", rng_.pick(def.area_codes).c_str(),
                    rng_.range(100, 199));
      p.phone = buf;
      phone = p.phone;
    }
    // Builds floor and unit into one number: 12 and 3 give Apt 123. The unit starts at 1, so no
    // number ends in 0.
    if (rng_.chance(0.2))
      line2 = "Apt " + std::to_string(rng_.range(1, 40) * 10 + rng_.range(1, 9));
    std::string city = rng_.pick(def.cities);
    // Six characters, a space and the closing null fill these 8 bytes exactly.
    char postal[8];
    // Leaves out D, F, I, O, Q and U, which Canadian postal codes do not use, and also W and Z.
    // The 18 passed to below must stay equal to the length of this string.
    const char* letters = "ABCEGHJKLMNPRSTVXY";
    std::snprintf(postal, sizeof postal, "%c%d%c %d%c%d", def.province == "QC" ? 'J' : 'K',
                  rng_.range(0, 9), letters[rng_.below(18)], rng_.range(0, 9),
                  letters[rng_.below(18)], rng_.range(0, 9));
    std::string language = french ? "French" : (rng_.chance(0.08) ? "Punjabi" : "English");
    std::optional<std::string> preferred_contact;
    if (rng_.chance(0.7))
      preferred_contact =
          email ? (rng_.chance(0.6) ? "email" : "phone") : (phone ? "phone" : "mail");
    bool consent = rng_.chance(0.7);
    // Age of the record in days, from which its other dates derive. With 90, consent falls 89 days
    // ago, a phone change 45 and an e-mail change 30, all after creation.
    double since = rng_.range(30, 1000);
    std::optional<std::string> household;
    // The empty check comes first, so the first person never draws from an empty list. Once a
    // household exists, 15% join one and about 10% (0.85 × 0.12) start one, named after its
    // founder; those who join keep their own last name.
    if (!households.empty() && rng_.chance(0.15)) {
      household = households[rng_.below(households.size())];
    } else if (rng_.chance(0.12)) {
      household = rng_.id("hh");
      // The household is inserted before the constituent row that refers to it.
      insert_household(db_, *household, org, p.last + " household", iso_days_ago(since));
      households.push_back(*household);
    }
    const std::string created = iso_days_ago(since);
    NewConstituent row;
    row.id = p.id;
    row.organization_id = org;
    row.first_name = p.first;
    row.last_name = p.last;
    row.preferred_name = preferred;
    row.email = email;
    row.phone = phone;
    row.address_line1 = std::to_string(rng_.range(1, 2400)) + " " + rng_.pick(kStreets);
    row.address_line2 = line2;
    row.city = city;
    row.province = def.province;
    row.postal_code = std::string(postal);
    row.country = "Canada";
    row.language = language;
    row.preferred_contact = preferred_contact;
    row.riding = def.riding;
    row.consent_on_file = consent;
    if (consent) row.consent_at = iso_days_ago(since - 1);
    row.household_id = household;
    row.created_at = created;
    insert_constituent(db_, row);
    add_constituent_audit(p.id, "record", "created", std::nullopt, p.first + " " + p.last, created,
                          rng_.pick(staff_[def.key]).name);
    // The chance is drawn before the phone is looked at, so the draw happens for everyone and the
    // sequence does not depend on who has a phone. The e-mail check below works the same way.
    if (rng_.chance(0.1) && phone) {
      add_constituent_audit(p.id, "phone", "updated", std::string("613-555-0100"), *phone,
                            iso_days_ago(since / 2), rng_.pick(staff_[def.key]).name);
    }
    if (rng_.chance(0.05) && email) {
      add_constituent_audit(p.id, "email", "updated", std::nullopt, *email, iso_days_ago(since / 3),
                            rng_.pick(staff_[def.key]).name);
    }
    // The move comes last because the audit entries above still read p.
    people.push_back(std::move(p));
  }
  return people;
}

// Each entry draws its own id from rng_, so adding a call also shifts the draws after it.
void Seeder::add_constituent_audit(const std::string& person, const std::string& field,
                                   const std::string& action,
                                   const std::optional<std::string>& old_v,
                                   const std::optional<std::string>& new_v, const std::string& at,
                                   const std::string& actor) {
  insert_constituent_audit(
      db_, {rng_.id("cau"), person, field, action, old_v, new_v, std::nullopt, actor, at});
}

// Inserts every label for the office and sorts the new ids by use, so cases and people can be
// given labels without a lookup.
Seeder::OfficeLabels Seeder::make_labels(const std::string& org) {
  OfficeLabels l;
  for (const LabelDef& def : kLabels) {
    const std::string id = rng_.id("lbl");
    const LabelName parts = split_label_name(def.name);
    insert_label(db_, {id, org, def.name, parts.group, parts.tag, def.color, def.description,
                       iso_days_ago(400), iso_days_ago(400)});
    // Copied to a string so that the comparisons below test the text and not the pointers.
    const std::string use = def.use;
    // The agency is read only for program labels, so only those must set it. A use that matches
    // none of the names tested ends up in people_loose.
    if (use == "program")
      l.program[def.agency] = id;
    else if (use == "follow_up")
      l.follow_up.push_back(id);
    else if (use == "loose")
      l.loose.push_back(id);
    else if (use == "people_group")
      l.people_group.push_back(id);
    else
      l.people_loose.push_back(id);
  }
  return l;
}

// Inserts the outside contacts for one office and returns id and name grouped by agency key, the
// key that topics also carry.
Seeder::ContactsByAgency Seeder::make_contacts(const std::string& org) {
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> by_agency;
  for (const auto& c : contact_defs()) {
    std::string id = rng_.id("ctc");
    // The tables write a missing value as an empty string; this stores it as null.
    auto opt = [](const std::string& v) {
      return v.empty() ? std::optional<std::string>() : std::optional<std::string>(v);
    };
    insert_contact(db_, {id, org, c.kind, c.name, opt(c.title), opt(c.organization), opt(c.email),
                         opt(c.phone), opt(c.website), opt(c.address), opt(c.city), opt(c.province),
                         opt(c.postal), opt(c.notes), iso_days_ago(500), iso_days_ago(200)});
    by_agency[c.agency_key].push_back({id, c.name});
  }
  return by_agency;
}

// Staff must not be empty, as each template draws an author from it.
void Seeder::make_templates(const std::string& org, const std::vector<Staff>& staff) {
  for (const auto& t : kTemplates) {
    const Staff& author = rng_.pick(staff);
    // Drawn in this order since the first demo data: the use count, then the id.
    const int64_t uses = rng_.range(0, 40);
    insert_template(
        db_, {rng_.id("tpl"), org, t.name, t.category, t.subject, t.body, t.shared, uses, author.id,
              author.name, iso_days_ago(300), iso_days_ago(60), std::nullopt});
  }
  const TemplateDef& t = kArchivedTemplate;
  const Staff& author = rng_.pick(staff);
  // The last value is the archive time, null for the templates above. The dates keep their order:
  // made 380 days ago, changed 340, archived 330. The use count is fixed, so no draw is spent on
  // it.
  insert_template(
      db_, {rng_.id("tpl"), org, t.name, t.category, t.subject, t.body, t.shared, 12, author.id,
            author.name, iso_days_ago(380), iso_days_ago(340), iso_days_ago(330)});
}

// Ids are the only draws here, one per term, in the order of the list.
void Seeder::make_keywords(const std::string& org) {
  for (const std::string& term : kKeywordTerms)
    insert_keyword(db_, rng_.id("kw"), org, term, std::nullopt, iso_days_ago(120));
}

}  // namespace ombrel::demo
