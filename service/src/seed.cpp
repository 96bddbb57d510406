/*
 * Fills an empty database with made-up offices, staff accounts, constituents and cases, and lists
 * the demo accounts as JSON. seed_if_empty turns a seed name into a scale and hands over to a
 * Seeder, which writes the rows in one transaction: offices, then accounts, then the contents of
 * each office. Later steps need the ids that earlier ones leave in office_ids_ and staff_. Names,
 * ids, ages and choices are drawn from one generator with a fixed seed, so adding, removing or
 * moving a single draw changes what comes after it. Dates are counted from the moment of the run.
 */
#include "seed.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "auth.hpp"
#include "schema.hpp"
#include "util.hpp"

namespace ombrel {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// splitmix64: the same sequence on every machine, so the demo office is always the same.
class Rng {
 public:
  // Any seed will do, zero included, because next adds its step before it mixes.
  explicit Rng(uint64_t seed) : state_(seed) {}
  // The state only moves on by a fixed odd step, so it passes through all 64-bit values before it
  // repeats; the mixing is done on a copy. The additions and multiplications are meant to wrap,
  // which is defined for unsigned types only.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // The remainder gives 0 to n - 1. For n == 0 the result is 0, which avoids a division by zero;
  // such a call makes no draw and leaves the sequence where it was.
  size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
  // Both ends are included: range(1, 3) takes below(3), which is 0, 1 or 2, and adds 1. hi must
  // not be smaller than lo, since a negative difference would turn into a huge count in the cast.
  int range(int lo, int hi) {
    return lo + static_cast<int>(below(static_cast<size_t>(hi - lo + 1)));
  }
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2 to the power of 53.
  // The result is at least 0 and less than 1, so chance(0) is never true and chance(1) always is.
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
  bool chance(double p) { return unit() < p; }
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    // v must not be empty: below(0) gives 0, and there would be no element 0 to return. The result
    // refers into v, so v has to live as long as it is used.
    return v[below(v.size())];
  }
  // Sixteen characters of 5 bits each need 80 bits, more than one draw holds. The first twelve use
  // 60 bits of the first draw, and at i == 12 a second draw takes over. The alphabet has exactly
  // 32 characters, so the mask of 31 always gives a valid index.
  std::string id(const std::string& prefix) {
    static const char* alphabet = "abcdefghijklmnopqrstuvwxyz234567";
    std::string out = prefix + "_";
    uint64_t bits = next();
    for (int i = 0; i < 16; ++i) {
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
size_t weighted(Rng& rng, const std::vector<int>& weights) {
  int total = 0;
  for (int w : weights) total += w;
  int r = static_cast<int>(rng.below(static_cast<size_t>(total)));
  for (size_t i = 0; i < weights.size(); ++i) {
    if (r < weights[i]) return i;
    r -= weights[i];
  }
  // With a positive total the loop has already returned, since r starts below the total. A list of
  // zeros ends here and gives its last index.
  return weights.size() - 1;
}

// Milliseconds in a day, 24 * 60 * 60 * 1000. The 64-bit type matters: 75 * kDay is 6,480,000,000,
// which does not fit in 32 bits.
constexpr int64_t kDay = 86400000;

// The key ties accounts and the seeding steps to an office and is not stored. An empty riding is
// stored as null. french_share is the chance, from 0 to 1, that a constituent is drawn from the
// French first names; last name and language follow from it.
struct OfficeDef {
  std::string key, name, slug, riding;
  std::vector<std::string> cities;
  std::string province;
  std::vector<std::string> area_codes;
  double french_share;
};

// Roles name offices by the key of an OfficeDef; a role in an office that the chosen scale leaves
// out is skipped.
struct AccountDef {
  std::string key, name, email;
  std::vector<std::pair<std::string, std::string>> roles;  // office key, role
};

// The order decides sort_order and the sequence of draws. "admin" has no cities or area codes,
// which make_people picks from, so it must never get office data. "metro" and "harbour" exist only
// when the scale gives them cases. The table is built once, on the first call.
const std::vector<OfficeDef>& office_defs() {
  static const std::vector<OfficeDef> defs = {
      {"northfield",
       "Northfield Riding Office",
       "northfield",
       "Northfield",
       {"Northfield", "Maple Hill", "Riverside", "Cedar Grove", "Elm Crossing"},
       "ON",
       {"613", "343"},
       0.25},
      {"valdespins",
       "Val-des-Pins Riding Office",
       "val-des-pins",
       "Val-des-Pins",
       {"Val-des-Pins", "Saint-Rémi", "Lac-Doré", "Sainte-Hélène", "Pointe-aux-Érables"},
       "QC",
       {"819", "873"},
       0.7},
      {"admin", "Ombrel Administration", "admin", "", {}, "", {}, 0},
      {"metro",
       "Metro Centre Riding Office",
       "metro-centre",
       "Metro Centre",
       {"Metro Centre", "Harbourview", "Old Town", "Parkdale"},
       "ON",
       {"416", "647"},
       0.15},
      {"harbour",
       "Harbour East Riding Office",
       "harbour-east",
       "Harbour East",
       {"Harbour East", "Bayside", "Lighthouse Point"},
       "NS",
       {"902", "782"},
       0.1},
  };
  return defs;
}

// Each office that gets case data needs at least one account here, because authors and actors are
// picked from its staff and a pick needs a non-empty list. Members are added to the staff whatever
// their role, "platform_admin" included.
const std::vector<AccountDef>& account_defs() {
  static const std::vector<AccountDef> defs = {
      {"maya",
       "Maya Chen",
       "maya.chen@ombrel.test",
       {{"northfield", "admin"},
        {"valdespins", "staff"},
        {"metro", "admin"},
        {"harbour", "admin"}}},
      {"julien", "Julien Tremblay", "julien.tremblay@ombrel.test", {{"valdespins", "admin"}}},
      {"priya",
       "Priya Singh",
       "priya.singh@ombrel.test",
       {{"northfield", "staff"}, {"metro", "staff"}, {"harbour", "staff"}}},
      {"marc", "Marc Gagnon", "marc.gagnon@ombrel.test", {{"northfield", "staff"}}},
      {"emilie", "Émilie Côté", "emilie.cote@ombrel.test", {{"valdespins", "staff"}}},
      {"daniel", "Daniel Okafor", "daniel.okafor@ombrel.test", {{"valdespins", "staff"}}},
      {"sam",
       "Sam Rivera",
       "sam.rivera@ombrel.test",
       {{"admin", "platform_admin"},
        {"northfield", "platform_admin"},
        {"metro", "platform_admin"}}},
      {"jordan", "Jordan Lee", "jordan.lee@ombrel.test", {{"admin", "admin"}}},
  };
  return defs;
}

// The name, street and provider pools are indexed by a draw's remainder, so their length and order
// are part of the seed: one more entry gives most draws a different name.
const std::vector<std::string> kFirstEn = {
    "James",     "Mary",      "Robert",   "Patricia", "Michael",  "Jennifer", "William", "Linda",
    "David",     "Elizabeth", "Richard",  "Susan",    "Joseph",   "Margaret", "Thomas",  "Karen",
    "Daniel",    "Sarah",     "Matthew",  "Emily",    "Andrew",   "Hannah",   "Ethan",   "Olivia",
    "Noah",      "Ava",       "Liam",     "Chloe",    "Owen",     "Grace",    "Aiden",   "Zoe",
    "Amir",      "Fatima",    "Wei",      "Mei",      "Raj",      "Anika",    "Kwame",   "Amara",
    "Katherine", "Alexander", "Nicholas", "Deborah",  "Harpreet", "Siobhan",  "Tomasz",  "Ingrid"};
// An accented letter that is new to these names also needs an entry in fold_ascii, or email_local
// will drop it from the address without a replacement.
const std::vector<std::string> kFirstFr = {
    "Jean-François", "Geneviève", "Amélie",  "Hélène",    "Stéphane", "Frédéric",  "Benoît",
    "Chloé",         "Élodie",    "Mélanie", "Josée",     "André",    "René",      "Noémie",
    "Léa",           "Gaël",      "Maxime",  "Sébastien", "Isabelle", "Marie-Ève", "Jérôme",
    "Anaïs",         "François",  "Ginette", "Gilles",    "Réjean",   "Lucie",     "Étienne",
    "Alexandre",     "Mathilde",  "Zoé",     "Thérèse"};
const std::vector<std::string> kLastEn = {
    "Smith",   "Brown",      "Wilson",   "MacDonald", "Taylor", "Campbell", "Anderson", "Clarke",
    "Young",   "Stewart",    "Thompson", "Robinson",  "Walker", "Hughes",   "Murphy",   "Kowalski",
    "Nguyen",  "Patel",      "Singh",    "Chen",      "Li",     "Khan",     "Ahmed",    "Mensah",
    "O'Brien", "Fitzgerald", "Sullivan", "Baker",     "Graham", "Fraser",   "Wong",     "Park"};
const std::vector<std::string> kLastFr = {
    "Tremblay",   "Gagnon",    "Roy",       "Côté",    "Bouchard",  "Gauthier", "Morin",
    "Lavoie",     "Fortin",    "Gagné",     "Ouellet", "Pelletier", "Bélanger", "Lévesque",
    "Bergeron",   "Leblanc",   "Paquette",  "Girard",  "Simard",    "Boucher",  "Caron",
    "Beaulieu",   "Cloutier",  "Dubé",      "Poirier", "Fournier",  "Lapointe", "Bélisle",
    "Desjardins", "St-Pierre", "Thériault", "Hébert"};
// Keyed by the first name exactly as spelled in the pools, accents included. About half the people
// whose name is listed get the short form as preferred name; a key that is in no pool has no
// effect.
const std::map<std::string, std::string> kNicknames = {
    {"Robert", "Bob"},     {"Elizabeth", "Liz"},     {"William", "Bill"},  {"Margaret", "Peggy"},
    {"Katherine", "Kate"}, {"Alexander", "Sandy"},   {"Michael", "Mike"},  {"Nicholas", "Nick"},
    {"Deborah", "Deb"},    {"Jean-François", "J-F"}, {"Geneviève", "Gen"}, {"Alexandre", "Alex"},
    {"Frédéric", "Fred"},  {"Marie-Ève", "Marie"},   {"Matthew", "Matt"},  {"Thomas", "Tom"},
    {"Patricia", "Trish"}, {"Stéphane", "Steph"}};
const std::vector<std::string> kStreets = {
    "Maple Street",           "rue Principale",  "Bank Street",     "Elgin Avenue",
    "rue des Érables",        "King Street",     "Queen Street",    "chemin du Lac",
    "boulevard Saint-Joseph", "Riverside Drive", "Church Street",   "rue Notre-Dame",
    "Pine Crescent",          "Lakeshore Road",  "avenue des Pins", "Victoria Road"};
const std::vector<std::string> kProviders = {"gmail.com",    "outlook.com", "yahoo.ca",
                                             "videotron.ca", "bell.net",    "rogers.com",
                                             "hotmail.com",  "sympatico.ca"};

// Title and details are picked independently, so each detail has to make sense under each title of
// its topic. Neither list may be empty.
struct Topic {
  std::string category;
  std::string agency_key;  // outside contacts that handle this topic
  std::vector<std::string> titles;
  std::vector<std::string> details;
};

// Topics are picked with equal chance, however many titles they have. The agency keys should match
// those in contact_defs and make_labels; a key unknown there leaves its cases without outside
// contacts or a program label, as both lookups test for a miss.
const std::vector<Topic>& topics() {
  static const std::vector<Topic> t = {
      {"Immigration",
       "ircc",
       {"Spousal sponsorship application delayed", "Work permit extension stuck in processing",
        "Visitor visa refused for parents", "Permanent residence card renewal overdue",
        "Study permit for nephew still pending", "Biometrics appointment not scheduled"},
       {"The application was submitted more than fourteen months ago and the online status has not "
        "changed since the acknowledgement of receipt.",
        "IRCC asked for additional documents, which were sent by courier; the constituent has had "
        "no confirmation that they were received.",
        "The family is worried about the upcoming wedding date and asks whether the file can be "
        "expedited on compassionate grounds.",
        "The constituent signed the consent form so our office can make an enquiry with the "
        "immigration liaison."}},
      {"Canada Pension Plan",
       "esdc",
       {"CPP disability benefit denied", "CPP retirement pension not received",
        "CPP survivor benefit application", "CPP contributions missing from statement"},
       {"The constituent received a denial letter and wants to request a reconsideration before "
        "the ninety-day deadline.",
        "Payments were supposed to start last month but nothing has been deposited and Service "
        "Canada's line keeps disconnecting.",
        "The statement of contributions is missing three years of self-employment earnings.",
        "Medical reports from the family doctor were faxed in; we need to confirm they reached the "
        "adjudicator."}},
      {"Employment Insurance",
       "esdc",
       {"EI claim on hold for months", "EI sickness benefits overpayment notice",
        "Record of employment missing from EI file", "EI maternity benefits delayed"},
       {"The claim has been on hold pending a record of employment that the former employer says "
        "was filed electronically.",
        "An overpayment notice arrived asking for repayment of benefits the constituent believes "
        "were correctly paid.",
        "Rent is due and the household has no other income while the claim is being processed.",
        "The constituent was told an agent would call back within 48 hours; no call came."}},
      {"Passport",
       "passport",
       {"Urgent passport needed for family travel", "Passport application lost in mail",
        "Child passport guarantor question", "Passport renewal for medical travel"},
       {"Travel is booked in three weeks for a family funeral and the application was submitted "
        "six weeks ago.",
        "Tracking shows the application was delivered but the passport office has no record of it.",
        "The constituent needs to know whether a family friend can act as guarantor.",
        "Proof of travel and a doctor's letter are available if the file needs to be "
        "expedited."}},
      {"Income tax",
       "cra",
       {"CRA reassessment disputed", "Canada Child Benefit payments stopped",
        "GST/HST credit missing", "Tax refund delayed after review",
        "Disability tax credit application"},
       {"The Canada Revenue Agency reassessed the return and asked for receipts that were already "
        "provided.",
        "Benefit payments stopped after a change in marital status was recorded by mistake.",
        "The refund has been held for a review for more than four months.",
        "The constituent is on a fixed income and relies on the credit to pay for heating."}},
      {"Old Age Security",
       "esdc",
       {"OAS application not processed", "Guaranteed Income Supplement cut off",
        "OAS pension amount incorrect"},
       {"The pension was expected at sixty-five but the application still shows as received.",
        "The supplement stopped because the tax return was not processed in time.",
        "Years of residence abroad were counted incorrectly in the calculation."}},
      {"Veterans Affairs",
       "vac",
       {"Disability award appeal", "Veteran's pension reassessment",
        "Caregiver recognition benefit question"},
       {"The veteran's appeal has been waiting for a hearing date for almost a year.",
        "New medical evidence supports a higher assessment of the condition.",
        "The family caregiver asks how to apply and what documents are needed."}},
      {"Housing",
       "city",
       {"Co-op housing repairs not done", "Rent increase dispute at federal co-op",
        "Mould in subsidized unit", "Accessible housing waitlist"},
       {"Repairs requested in the spring have not been done and the unit is getting colder.",
        "The constituent uses a wheelchair and has been on the accessible housing list for two "
        "years.",
        "The landlord has not answered letters about the mould in the bathroom.",
        "The municipality's housing office asked for a referral letter from our office."}},
      {"Citizenship",
       "ircc",
       {"Citizenship test rescheduling", "Proof of citizenship application delayed",
        "Citizenship ceremony date"},
       {"The test was cancelled twice and the constituent cannot get a new date.",
        "A proof of citizenship is needed to apply for a passport for a child born abroad.",
        "The constituent wants to know when the oath ceremony will be scheduled."}},
      {"Student loans",
       "esdc",
       {"Student loan repayment assistance", "Student grant overpayment",
        "Loan forgiveness for family doctor"},
       {"The repayment assistance application was denied for missing income information.",
        "An overpayment was assessed after a program change the constituent disputes.",
        "The constituent works in a rural clinic and may qualify for forgiveness."}},
      {"Service Canada",
       "esdc",
       {"SIN record correction", "Social insurance number replacement",
        "My Service Canada Account locked"},
       {"The name on the social insurance record does not match the birth certificate.",
        "The constituent's account was locked after too many attempts and the phone line is busy.",
        "The record needs to be updated before the pension application can go ahead."}},
  };
  return t;
}

// An empty string means that the value is missing; make_contacts stores it as null for the fields
// after name. No topic uses the agency key "any", so contacts with it are listed in the office but
// not linked to seeded cases.
struct ContactDef {
  std::string agency_key, kind, name, title, organization;
  std::string email, phone, website, address, city, province, postal, notes;
};

// Each office with case data gets its own copy of this list, with ids of its own. The entries are
// positional, thirteen strings each: a forgotten "" still compiles and shifts the later values
// into the wrong fields.
const std::vector<ContactDef>& contact_defs() {
  static const std::vector<ContactDef> c = {
      {"ircc", "government_office", "Nadia Haddad", "Client Liaison Officer",
       "Immigration, Refugees and Citizenship Canada", "mp-liaison@ircc.example.ca", "613-555-0142",
       "https://www.canada.ca/ircc", "365 Laurier Avenue West", "Ottawa", "ON", "K1A 1L1",
       "MP enquiries by e-mail only; answers within 10 business days."},
      {"ircc", "government_office", "Paul Desrosiers", "Senior Case Analyst",
       "Immigration, Refugees and Citizenship Canada", "paul.desrosiers@ircc.example.ca",
       "613-555-0188", "", "", "Ottawa", "ON", "", ""},
      {"esdc", "government_office", "Karen O'Neill", "MP Services Officer", "Service Canada",
       "mp-services@servicecanada.example.ca", "1-800-555-0199", "https://www.canada.ca/service",
       "140 Promenade du Portage", "Gatineau", "QC", "K1A 0J9",
       "Send the signed consent form with every enquiry."},
      {"esdc", "government_office", "Rachid Benali", "CPP Disability Liaison", "Service Canada",
       "rachid.benali@servicecanada.example.ca", "819-555-0131", "", "", "Gatineau", "QC", "", ""},
      {"esdc", "ministry", "Louise Martel", "Director, EI Operations",
       "Employment and Social Development Canada", "louise.martel@esdc.example.ca", "819-555-0177",
       "", "", "Gatineau", "QC", "", "Escalations only."},
      {"passport", "government_office", "Tom Becker", "Passport Liaison", "Passport Program",
       "mp-liaison@passport.example.ca", "613-555-0120", "", "", "Ottawa", "ON", "", ""},
      {"cra", "government_office", "Sylvie Gendron", "MP Enquiries Officer",
       "Canada Revenue Agency", "mp-enquiries@cra.example.ca", "613-555-0165",
       "https://www.canada.ca/cra", "", "Ottawa", "ON", "", "Needs form T1013 for every file."},
      {"cra", "government_office", "Ahmed Rahman", "Benefits Liaison", "Canada Revenue Agency",
       "ahmed.rahman@cra.example.ca", "613-555-0193", "", "", "Ottawa", "ON", "", ""},
      {"vac", "ministry", "Colleen Hart", "Parliamentary Liaison", "Veterans Affairs Canada",
       "colleen.hart@vac.example.ca", "902-555-0110", "", "", "Charlottetown", "PE", "", ""},
      {"city", "municipality", "Marc-André Lefebvre", "Housing Services Coordinator",
       "City Housing Services", "housing@city.example.ca", "613-555-0150", "", "110 Main Street",
       "", "", "", ""},
      {"city", "nonprofit", "Grace Odhiambo", "Tenant Advocate", "Community Legal Clinic",
       "grace@legalclinic.example.org", "613-555-0174", "https://legalclinic.example.org", "", "",
       "", "", "Free legal help for tenants."},
      {"city", "business", "Robert Lalonde", "Property Manager", "Lalonde Property Management",
       "rlalonde@lalondepm.example.com", "613-555-0107", "", "", "", "", "", ""},
      {"any", "individual", "Hon. Catherine Wells", "Member's spouse", "", "", "", "", "", "", "",
       "", "Forwarded a few files at events."},
      {"any", "other", "Ombudsperson's office", "Intake", "Office of the Ombudsperson",
       "intake@ombuds.example.ca", "1-888-555-0123", "", "", "", "", "", ""},
      {"ircc", "government_office", "Amélie Fortin", "Case Processing Agent",
       "Immigration, Refugees and Citizenship Canada", "amelie.fortin@ircc.example.ca",
       "514-555-0136", "", "", "Montréal", "QC", "", "Handles sponsorship files from Quebec."},
      {"ircc", "government_office", "Victor Okonkwo", "Citizenship Officer",
       "Immigration, Refugees and Citizenship Canada", "victor.okonkwo@ircc.example.ca",
       "613-555-0157", "", "", "Ottawa", "ON", "", ""},
      {"ircc", "ministry", "Hélène Villeneuve", "Chief of Staff, Minister's Office",
       "Immigration, Refugees and Citizenship Canada", "helene.villeneuve@ircc.example.ca",
       "613-555-0109", "", "", "Ottawa", "ON", "", "Ministerial letters only."},
      {"ircc", "nonprofit", "Farah Siddiqui", "Settlement Counsellor", "Newcomer Welcome Centre",
       "farah@newcomers.example.org", "613-555-0182", "https://newcomers.example.org",
       "45 Bank Street", "Ottawa", "ON", "K1P 5N2", "Language classes and settlement help."},
      {"esdc", "government_office", "Jennifer MacLeod", "OAS Liaison", "Service Canada",
       "jennifer.macleod@servicecanada.example.ca", "1-800-555-0141", "", "", "Gatineau", "QC", "",
       ""},
      {"esdc", "government_office", "Benoît Lavoie", "EI Liaison Officer", "Service Canada",
       "benoit.lavoie@servicecanada.example.ca", "819-555-0163", "", "", "Gatineau", "QC", "", ""},
      {"esdc", "ministry", "Priyanka Rao", "Policy Advisor",
       "Employment and Social Development Canada", "priyanka.rao@esdc.example.ca", "819-555-0124",
       "", "", "Gatineau", "QC", "", ""},
      {"esdc", "nonprofit", "Walter Brooks", "Volunteer Tax Clinic Lead",
       "Seniors' Resource Centre", "walter@seniorscentre.example.org", "613-555-0118", "",
       "22 Elm Avenue", "Northfield", "ON", "K2B 3C4", "Helps seniors file for GIS."},
      {"passport", "government_office", "Isabelle Roy", "Passport Officer", "Passport Program",
       "isabelle.roy@passport.example.ca", "613-555-0133", "", "", "Ottawa", "ON", "", ""},
      {"passport", "government_office", "Kevin Tran", "Urgent Services Supervisor",
       "Passport Program", "kevin.tran@passport.example.ca", "613-555-0171", "", "", "Ottawa", "ON",
       "", "Call before 2 pm for travel within 48 hours."},
      {"cra", "government_office", "Diane Pelletier", "Collections Liaison",
       "Canada Revenue Agency", "diane.pelletier@cra.example.ca", "613-555-0126", "", "", "Ottawa",
       "ON", "", ""},
      {"cra", "government_office", "Omar Farouk", "Benefits Validation Officer",
       "Canada Revenue Agency", "omar.farouk@cra.example.ca", "613-555-0145", "", "", "Ottawa",
       "ON", "", ""},
      {"cra", "business", "Linda Chow", "Accountant", "Chow & Partners CPA",
       "linda@chowcpa.example.com", "613-555-0139", "https://chowcpa.example.com", "300 King Road",
       "Northfield", "ON", "K2B 7H1", ""},
      {"vac", "government_office", "Sgt. (Ret.) Alan Pierce", "Case Manager",
       "Veterans Affairs Canada", "alan.pierce@vac.example.ca", "1-866-555-0112", "", "",
       "Charlottetown", "PE", "", ""},
      {"vac", "nonprofit", "Heather Quinn", "Service Officer", "Royal Veterans' Legion Branch 42",
       "serviceofficer@legion42.example.org", "613-555-0166", "", "18 Legion Way", "Northfield",
       "ON", "K2B 1A1", "Helps veterans with disability claims."},
      {"city", "municipality", "Councillor Theresa Blake", "Ward 7 Councillor", "City Council",
       "theresa.blake@city.example.ca", "613-555-0104", "", "110 Main Street", "Northfield", "ON",
       "", ""},
      {"city", "municipality", "Yves Charbonneau", "Conseiller municipal", "Ville de Val-des-Pins",
       "yves.charbonneau@valdespins.example.ca", "819-555-0115", "", "1 rue de l'Hôtel-de-Ville",
       "Val-des-Pins", "QC", "J8X 2K4", ""},
      {"city", "municipality", "Sandra Whitfield", "By-law Services Manager",
       "City By-law Services", "bylaw@city.example.ca", "613-555-0168", "", "", "Northfield", "ON",
       "", ""},
      {"city", "municipality", "Ravi Patel", "Transit Customer Relations", "City Transit",
       "transit.relations@city.example.ca", "613-555-0191", "", "", "Northfield", "ON", "", ""},
      {"city", "nonprofit", "Josée Bélanger", "Coordonnatrice", "Banque alimentaire régionale",
       "josee@banquealimentaire.example.org", "819-555-0158", "", "", "Val-des-Pins", "QC", "",
       "Paniers d'urgence le mardi."},
      {"city", "nonprofit", "Michael Adeyemi", "Housing Worker", "Northfield Housing Help",
       "michael@housinghelp.example.org", "613-555-0187", "", "77 Queen Street", "Northfield", "ON",
       "K2B 4R8", ""},
      {"city", "business", "Stéphane Caron", "Owner", "Caron Construction",
       "stephane@caronconstruction.example.com", "819-555-0103", "", "", "Val-des-Pins", "QC", "",
       ""},
      {"any", "ministry", "Elizabeth Grant", "Parliamentary Secretary's Office",
       "Privy Council Office", "elizabeth.grant@pco.example.ca", "613-555-0100", "", "", "Ottawa",
       "ON", "", ""},
      {"any", "nonprofit", "Aisha Mohamed", "Executive Director", "Community Health Centre",
       "aisha@chc.example.org", "613-555-0153", "https://chc.example.org", "9 Centre Street",
       "Northfield", "ON", "K2B 2L6", ""},
      {"any", "business", "Gordon Fraser", "Branch Manager", "First Northfield Credit Union",
       "gfraser@fncu.example.com", "613-555-0129", "", "", "Northfield", "ON", "", ""},
      {"any", "individual", "Father Michel Dubois", "Parish Priest", "Paroisse Saint-Joseph", "",
       "819-555-0147", "", "", "Val-des-Pins", "QC", "", "Refers parishioners who need help."},
      {"any", "individual", "Dr. Naomi Klein-Ross", "Family Physician", "", "", "613-555-0195", "",
       "", "Northfield", "ON", "", ""},
      {"any", "other", "Provincial Constituency Office", "Constituency Assistant",
       "Office of the MPP", "office@mpp.example.ca", "613-555-0121", "", "", "Northfield", "ON", "",
       "Provincial files: health cards, driver's licences."},
  };
  return c;
}

// Picked without regard to the topic, the person's language or the state of the case, so each text
// has to fit any file.
const std::vector<std::string> kNoteTexts = {
    "Spoke with the constituent; they will send the missing documents by Friday.",
    "Consent form received and scanned into the file.",
    "Left a voicemail with the department's liaison office.",
    "Department confirmed the file is with an officer; expected answer in two weeks.",
    "Constituent called again, very anxious. Reassured them we are following up.",
    "Sent the enquiry through the MP liaison channel.",
    "Reminder: check back on this one before the end of the month.",
    "Le dossier a été transmis à l'agente de liaison; suivi prévu la semaine prochaine.",
    "La citoyenne a envoyé les documents manquants par courriel.",
    "Department asked for a copy of the birth certificate.",
};
const std::vector<std::string> kCallTexts = {
    "Called to confirm the documents were received. They were, and the file is moving.",
    "Returned the constituent's call; explained the next steps and the expected wait.",
    "Called the liaison officer; they will escalate the file to a supervisor.",
    "Appel au bureau régional : le dossier est en traitement prioritaire.",
    "Discussed options; constituent will come to the office with the originals.",
};
// The first line reads as the subject, followed by an empty line and the message, since an
// interaction has a single body column.
const std::vector<std::string> kEmailTexts = {
    "Following up on our enquiry\n\nCould you let us know where this file stands? The constituent "
    "has signed the consent form (attached).",
    "Update on your file\n\nWe heard back from the department today: your file is with an officer "
    "and a decision is expected within two weeks.",
    "Documents needed\n\nThe department needs a copy of your most recent notice of assessment. "
    "You can drop it off at the office or reply with a scan.",
    "Suivi de votre dossier\n\nNous avons communiqué avec le ministère et nous vous tiendrons au "
    "courant dès que nous aurons une réponse.",
};

// Replaces the listed letters, the en dash and the curly apostrophe by searching for their UTF-8
// bytes. Characters not in the table stay in the result, so callers that need pure ASCII filter it
// afterwards, as email_local and tiny_pdf do.
std::string fold_ascii(const std::string& s) {
  static const std::vector<std::pair<std::string, std::string>> map = {
      {"é", "e"}, {"è", "e"}, {"ê", "e"}, {"ë", "e"}, {"É", "E"}, {"È", "E"},
      {"à", "a"}, {"â", "a"}, {"ç", "c"}, {"î", "i"}, {"ï", "i"}, {"ô", "o"},
      {"û", "u"}, {"ù", "u"}, {"ü", "u"}, {"Ê", "E"}, {"–", "-"}, {"’", "'"}};
  std::string out = s;
  for (const auto& [from, to] : map) {
    size_t pos = 0;
    while ((pos = out.find(from, pos)) != std::string::npos) {
      out.replace(pos, from.size(), to);
      // Goes on behind the replacement, so replaced text is not searched again.
      pos += to.size();
    }
  }
  return out;
}

// Folding has to come before the filter: "Hélène" would otherwise lose both accented letters and
// become "hlne". Apostrophes and spaces are dropped and hyphens stay, so "O'Brien" ends as
// "obrien" and "St-Pierre" as "st-pierre".
std::string email_local(const std::string& first, const std::string& last) {
  std::string out;
  for (char c : ascii_lower(fold_ascii(first + "." + last)))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-') out += c;
  return out;
}

// A one-page PDF showing a few lines of text.
std::string tiny_pdf(const std::vector<std::string>& lines) {
  // PDF text operators: font F1 at 12 points, start 72 points from the left and 720 from the
  // bottom, 16 points from line to line. Each line is then shown with Tj, and T* moves down by the
  // distance that TL set.
  std::string text = "BT /F1 12 Tf 72 720 Td 16 TL";
  for (const auto& raw : lines) {
    std::string l;
    for (char c : fold_ascii(raw)) {
      // Parentheses enclose a PDF string and the backslash escapes, so all three need a backslash
      // in front. Bytes that are still outside ASCII after folding are left out, as they would
      // show up as stray characters.
      if (c == '(' || c == ')' || c == '\\') l += '\\';
      if (static_cast<unsigned char>(c) < 0x80) l += c;
    }
    text += " (" + l + ") Tj T*";
  }
  text += " ET";
  // Entry i becomes object i + 1, and references such as "4 0 R" rely on that order. The text must
  // be complete by now, because Length states its exact number of bytes, without the line breaks
  // around the stream.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << "
      "/Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, since the cross-reference table points to the first
    // byte of each one.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  // The table has one entry more than there are objects: entry 0 heads the list of free objects
  // and has generation 65535. For the five objects here the header reads "0 6".
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char buf[24];
    // The format requires entries of exactly 20 bytes: ten digits, a space, five digits, a space,
    // the n, a space and the line feed. With the closing zero that is 21 of the 24 bytes in buf.
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
    pdf += buf;
  }
  // A reader starts from the end of the file: startxref gives the byte position of the table, and
  // Root names the catalog object.
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// What the case steps need to know about a constituent already stored. email and phone are "" when
// missing, where the database has null. display is the preferred name, or else the first name,
// followed by the last name.
struct Person {
  std::string id, first, last, display, email, phone;
};

struct Staff {
  std::string id, name;
};

// Does the work of one seeding run and keeps references to the connection and the settings, so
// both must outlive it. run is meant to be called once on an empty database: a second call would
// add further offices and append to the same staff lists.
class Seeder {
 public:
  // The clock is read once here, so all dates of a run are measured from the same instant and
  // cannot drift apart while a large seed is being written.
  Seeder(Connection& db, const Settings& settings)
      : db_(db), settings_(settings), rng_(0x6F6D6272656C2024ULL), now_(now_ms()) {}

  // The commit comes last, after all offices are filled, so a database with only part of the data
  // is never committed. Document files are written to disk outside the transaction.
  void run(const SeedScale& scale) {
    Transaction tx(db_);
    make_offices(scale);
    make_accounts(scale);
    for (const auto& def : office_defs()) {
      if (def.key == "admin") continue;
      int cases = scale.cases_per_office, people = scale.constituents_per_office;
      bool rich = true;
      if (def.key == "metro") {
        // The same test as in make_offices. Without it the office would have no id in office_ids_,
        // and its rows would be written with an empty organization id.
        if (scale.large_office_cases == 0) continue;
        cases = scale.large_office_cases;
        // One person for five cases, but at least 300: 50000 cases give 10000 people, while 1000
        // cases give 300 and not 200.
        people = std::max(300, cases / 5);
        // Offices that are not rich get no interactions, documents or appointments and fewer notes
        // and events, which holds down the number of rows for each case.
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

 private:
  // Takes fractions of a day: 0.5 is twelve hours ago. The product is formed in double and then
  // cut to whole milliseconds.
  std::string iso_days_ago(double days) {
    return iso_from_ms(now_ - static_cast<int64_t>(days * static_cast<double>(kDay)));
  }

  // Has to run first, since accounts and office data find their organization through the ids it
  // leaves in office_ids_.
  void make_offices(const SeedScale& scale) {
    int order = 0;
    for (const auto& def : office_defs()) {
      if (def.key == "metro" && scale.large_office_cases == 0) continue;
      if (def.key == "harbour" && scale.medium_office_cases == 0) continue;
      std::string id = rng_.id("org");
      office_ids_[def.key] = id;
      // order moves on only for ordinary offices that are really created, so they are numbered
      // from 0 without gaps, and 100 puts the administration office behind them.
      db_.exec(
          "INSERT INTO organizations (id, name, slug, riding, sort_order, created_at) "
          "VALUES (?, ?, ?, ?, ?, ?)",
          id, def.name, def.slug, def.riding.empty() ? std::optional<std::string>() : def.riding,
          def.key == "admin" ? 100 : order++, iso_days_ago(900));
    }
  }

  void make_accounts(const SeedScale&) {
    for (const auto& a : account_defs()) {
      std::string id = rng_.id("usr");
      std::string hash = hash_password(settings_.hash_strength, settings_.demo_password);
      // is_demo = 1 is what demo_accounts_json selects by. The accounts share the one password
      // from the settings, of which only the hash is stored.
      db_.exec(
          "INSERT INTO users (id, email, name, password_hash, is_demo, created_at) "
          "VALUES (?, ?, ?, ?, 1, ?)",
          id, a.email, a.name, hash, iso_days_ago(800));
      for (const auto& [office, role] : a.roles) {
        // Looked up with find because an office left out of this scale has no id; the role is then
        // dropped and the account keeps its others.
        auto it = office_ids_.find(office);
        if (it == office_ids_.end()) continue;
        db_.exec(
            "INSERT INTO memberships (organization_id, user_id, role, created_at) "
            "VALUES (?, ?, ?, ?)",
            it->second, id, role, iso_days_ago(700));
        // These lists supply assignees, authors and actors for the office data. The administration
        // office gets no such data and so needs no list.
        if (office != "admin") staff_[office].push_back({id, a.name});
      }
    }
  }

  // Writes the people of one office together with their households and audit entries, and returns
  // them in the order created. make_office_data relies on that order when it gives the first third
  // more cases.
  std::vector<Person> make_people(const OfficeDef& def, const std::string& org, int count) {
    std::vector<Person> people;
    // Ids of the households made for this office only, so nobody joins a household that belongs to
    // another one.
    std::vector<std::string> households;
    for (int i = 0; i < count; ++i) {
      bool french = rng_.chance(def.french_share);
      Person p;
      p.id = rng_.id("per");
      p.first = rng_.pick(french ? kFirstFr : kFirstEn);
      // The comparison is true when both sides are true or both false. A French first name
      // therefore gets a French last name with a chance of 0.8, and an English first name gets one
      // with 0.2.
      p.last = rng_.pick(rng_.chance(0.8) == french ? kLastFr : kLastEn);
      std::optional<std::string> preferred;
      if (auto it = kNicknames.find(p.first); it != kNicknames.end() && rng_.chance(0.5))
        preferred = it->second;
      p.display = preferred.value_or(p.first) + " " + p.last;
      std::optional<std::string> email, phone, line2;
      if (rng_.chance(0.82)) {
        // About three in ten addresses get a number from 1 to 99 behind the name. Nothing keeps
        // addresses unique, so two people may share one.
        p.email = email_local(p.first, p.last) +
                  (rng_.chance(0.3) ? std::to_string(rng_.range(1, 99)) : "") + "@" +
                  rng_.pick(kProviders);
        email = p.email;
      }
      if (rng_.chance(0.86)) {
        char buf[32];
        // Gives 555-0100 to 555-0199, the numbers set aside for fictional use.
        std::snprintf(buf, sizeof buf, "%s-555-%04d", rng_.pick(def.area_codes).c_str(),
                      rng_.range(100, 199));
        p.phone = buf;
        phone = p.phone;
      }
      // The tens run from 1 to 40 and the last digit from 1 to 9, so unit numbers lie between 11
      // and 409 and never end in 0.
      if (rng_.chance(0.2))
        line2 = "Apt " + std::to_string(rng_.range(1, 40) * 10 + rng_.range(1, 9));
      std::string city = rng_.pick(def.cities);
      // A code such as "K2B 3C4" has seven characters and fills the array exactly with its closing
      // zero. Each drawn number must stay a single digit, or snprintf would cut off the end.
      char postal[8];
      // The bound of 18 in the draws below is the length of this string, so the two must change
      // together.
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
      // Days since the record was made, 30 to 1000. Consent is dated one day later, and the later
      // audit entries at half and a third of this age, so all of them fall after the creation.
      double since = rng_.range(30, 1000);
      std::optional<std::string> household;
      // Joins a household made earlier, or else may start one under this person's last name. The
      // list starts empty, so the first household comes from the second branch. A new one is
      // inserted before the constituent whose row refers to it.
      if (!households.empty() && rng_.chance(0.15)) {
        household = households[rng_.below(households.size())];
      } else if (rng_.chance(0.12)) {
        household = rng_.id("hh");
        db_.exec(
            "INSERT INTO households (id, organization_id, name, created_at) VALUES (?, ?, ?, ?)",
            *household, org, p.last + " household", iso_days_ago(since));
        households.push_back(*household);
      }
      // Used for both timestamps of the row and for its "created" audit entry, so the three agree.
      const std::string created = iso_days_ago(since);
      db_.exec(
          "INSERT INTO constituents (id, organization_id, first_name, last_name, preferred_name, "
          "email, phone, address_line1, address_line2, city, province, postal_code, country, "
          "language, preferred_contact, riding, consent_on_file, consent_at, household_id, "
          "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'Canada', ?, ?, ?, "
          "?, ?, ?, ?, ?)",
          p.id, org, p.first, p.last, preferred, email, phone,
          std::to_string(rng_.range(1, 2400)) + " " + rng_.pick(kStreets), line2, city,
          def.province, std::string(postal), language, preferred_contact, def.riding, consent,
          consent ? std::optional<std::string>(iso_days_ago(since - 1)) : std::nullopt, household,
          created, created);
      add_constituent_audit(p.id, "record", "created", std::nullopt, p.first + " " + p.last,
                            created, rng_.pick(staff_[def.key]).name);
      // The audit's new value is the number the row already holds, so the history ends at the
      // current state. The chance stands before the test for a phone, so the draw is made for
      // everyone.
      if (rng_.chance(0.1) && phone) {
        add_constituent_audit(p.id, "phone", "updated", std::string("613-555-0100"), *phone,
                              iso_days_ago(since / 2), rng_.pick(staff_[def.key]).name);
      }
      if (rng_.chance(0.05) && email) {
        add_constituent_audit(p.id, "email", "updated", std::nullopt, *email,
                              iso_days_ago(since / 3), rng_.pick(staff_[def.key]).name);
      }
      // p is moved from here, so nothing in the loop may read it afterwards.
      people.push_back(std::move(p));
    }
    return people;
  }

  // Inside the class this hides any function of the same name in the namespace. The id comes from
  // rng_ and so belongs to the seeded sequence; actor_user_id is not set, only the name.
  void add_constituent_audit(const std::string& person, const std::string& field,
                             const std::string& action, const std::optional<std::string>& old_v,
                             const std::optional<std::string>& new_v, const std::string& at,
                             const std::string& actor) {
    db_.exec(
        "INSERT INTO constituent_audit (id, constituent_id, field, action, old_value, new_value, "
        "actor_name, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        rng_.id("cau"), person, field, action, old_v, new_v, actor, at);
  }

  // Label ids sorted by how they are handed out: program is looked up by the topic's agency, and
  // the lists are picked from at random, so none of them may be empty.
  struct OfficeLabels {
    std::map<std::string, std::string> program;  // agency key -> label id
    std::vector<std::string> follow_up, loose, people_loose, people_group;
  };

  // Splits at the first slash: "Program/CRA" gives the group "Program" and the tag "CRA", while
  // "VIP" has no group and is its own tag. Nothing trims or checks the name, so it has to be
  // passed in normalized form.
  std::string make_label(const std::string& org, const std::string& name,
                         const std::optional<std::string>& color,
                         const std::optional<std::string>& description) {
    std::string id = rng_.id("lbl");
    auto slash = name.find('/');
    std::optional<std::string> group;
    std::string tag = name;
    if (slash != std::string::npos) {
      group = name.substr(0, slash);
      tag = name.substr(slash + 1);
    }
    db_.exec(
        "INSERT INTO labels (id, organization_id, name, group_name, tag, color, description, "
        "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        id, org, name, group, tag, color, description, iso_days_ago(400), iso_days_ago(400));
    return id;
  }

  // Labels belong to one organization, so each office gets its own set. The keys of program are
  // the agency keys used in topics().
  OfficeLabels make_labels(const std::string& org) {
    OfficeLabels l;
    l.program["ircc"] =
        make_label(org, "Program/IRCC", "#4A9AD1", "Immigration and citizenship files.");
    l.program["esdc"] = make_label(org, "Program/Service Canada", "#3FA89A",
                                   "CPP, OAS, EI and other Service Canada programs.");
    l.program["cra"] = make_label(org, "Program/CRA", "#5E9E67", std::nullopt);
    l.program["passport"] = make_label(org, "Program/Passport", "#9D6FE0", std::nullopt);
    l.program["vac"] = make_label(org, "Program/Veterans", "#8A6A55", std::nullopt);
    l.program["city"] =
        make_label(org, "Program/Municipal", "#E9A21B", "Files we refer to the city.");
    l.follow_up.push_back(make_label(org, "Follow-up/This week", "#F07A5A", std::nullopt));
    l.follow_up.push_back(make_label(org, "Follow-up/Next month", "#E0609A", std::nullopt));
    l.loose.push_back(make_label(org, "VIP", "#B0367A", "Files the Member follows personally."));
    l.loose.push_back(make_label(org, "Media", "#7B3FC4", std::nullopt));
    l.loose.push_back(make_label(org, "Ministerial letter", std::nullopt, std::nullopt));
    l.people_group.push_back(make_label(org, "Household/Senior", "#4A9AD1", std::nullopt));
    l.people_group.push_back(make_label(org, "Household/Young family", "#5E9E67", std::nullopt));
    l.people_loose.push_back(make_label(org, "Volunteer", "#3FA89A", "Helps at events."));
    l.people_loose.push_back(make_label(org, "Newsletter", std::nullopt, std::nullopt));
    return l;
  }

  // Returns id and name of the new contacts grouped by agency key, which is how the cases look
  // them up. The name is kept because interactions store it beside the id.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> make_contacts(
      const std::string& org) {
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> by_agency;
    for (const auto& c : contact_defs()) {
      std::string id = rng_.id("ctc");
      // Turns "" into null, so that a missing value has only one form in the table.
      auto opt = [](const std::string& v) {
        return v.empty() ? std::optional<std::string>() : std::optional<std::string>(v);
      };
      db_.exec(
          "INSERT INTO external_contacts (id, organization_id, kind, name, title, "
          "organization_name, email, phone, website, address_line1, city, province, postal_code, "
          "notes, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          id, org, c.kind, c.name, opt(c.title), opt(c.organization), opt(c.email), opt(c.phone),
          opt(c.website), opt(c.address), opt(c.city), opt(c.province), opt(c.postal), opt(c.notes),
          iso_days_ago(500), iso_days_ago(200));
      by_agency[c.agency_key].push_back({id, c.name});
    }
    return by_agency;
  }

  // Labels, contacts and people come before the cases because case rows and their links need those
  // ids. people_count must be above zero, since each case picks a person.
  void make_office_data(const OfficeDef& def, int people_count, int case_count, bool rich) {
    const std::string org = office_ids_[def.key];
    // A reference into the map filled by make_accounts. Entries of a std::map stay where they are,
    // so it remains valid while make_people looks into the same map.
    const auto& staff = staff_[def.key];
    OfficeLabels labels = make_labels(org);
    auto contacts = make_contacts(org);
    std::vector<Person> people = make_people(def, org, people_count);

    // Labels on constituents: at most one of the group, any loose ones.
    for (const auto& p : people) {
      // One pick from each of the two lists, so the same person and label cannot be inserted
      // twice.
      if (rng_.chance(0.15))
        db_.exec(
            "INSERT INTO constituent_labels (constituent_id, label_id, created_at) VALUES (?, ?, "
            "?)",
            p.id, rng_.pick(labels.people_group), iso_days_ago(100));
      if (rng_.chance(0.1))
        db_.exec(
            "INSERT INTO constituent_labels (constituent_id, label_id, created_at) VALUES (?, ?, "
            "?)",
            p.id, rng_.pick(labels.people_loose), iso_days_ago(90));
    }

    // Pairs with open_weights by position, so both need the same length and order. The nine
    // weights add up to 100 and can be read as percentages.
    const std::vector<std::string> open_statuses = {"need_more_info",
                                                    "call",
                                                    "waiting_on_client",
                                                    "waiting_on_department",
                                                    "submit_to_department",
                                                    "send_update",
                                                    "review",
                                                    "hold",
                                                    "in_progress"};
    const std::vector<int> open_weights = {20, 10, 16, 22, 8, 8, 7, 5, 4};
    // The empty entry at the end, with weight 6, means that no contact method is known; it is
    // stored as null and gets no audit entry.
    const std::vector<std::string> methods = {"email", "phone", "walk_in", "mail", "other", ""};
    const std::vector<int> method_weights = {38, 30, 11, 9, 6, 6};
    // weighted returns an index into kPriorities, so there must not be more weights than
    // priorities.
    const std::vector<int> priority_weights = {15, 55, 20, 10};

    for (int i = 0; i < case_count; ++i) {
      // Some constituents come back: the first third of people get most repeat files.
      const Person& p = rng_.chance(0.3)
                            ? people[rng_.below(std::max<size_t>(1, people.size() / 3))]
                            : people[rng_.below(people.size())];
      const Topic& topic = rng_.pick(topics());
      // The power of 1.25 pulls the draw towards zero, so newer cases are somewhat more frequent:
      // 0.5 becomes about 0.42, or 153 days in place of 182.
      double age = 365.0 * std::pow(rng_.unit(), 1.25);
      // The newest files are a few hours old.
      if (i % 97 == 0) age = rng_.unit() * 0.8;
      // The older a file, the likelier it is closed: 85 percent beyond 120 days, 55 percent beyond
      // 30 days and 20 percent for newer ones.
      double closed_share = age > 120 ? 0.85 : (age > 30 ? 0.55 : 0.2);
      bool closed = rng_.chance(closed_share);
      // One in ten closed cases ends as "resolved" and the others as "closed"; both get a
      // resolved_at. Neither status is in open_statuses, so an open case cannot end up with one of
      // them.
      std::string status;
      if (closed)
        status = rng_.chance(0.1) ? "resolved" : "closed";
      else
        status = open_statuses[weighted(rng_, open_weights)];
      std::string method = methods[weighted(rng_, method_weights)];
      std::string priority = kPriorities[weighted(rng_, priority_weights)];
      // Stays empty for about one case in five. The name is kept apart because history and notes
      // store it next to the id.
      std::optional<std::string> assignee;
      std::string assignee_name;
      if (!staff.empty() && rng_.chance(0.8)) {
        const Staff& s = rng_.pick(staff);
        assignee = s.id;
        assignee_name = s.name;
      }
      const int64_t opened_ms = now_ - static_cast<int64_t>(age * static_cast<double>(kDay));
      const std::string opened = iso_from_ms(opened_ms);
      // Time of the last activity, stored as updated_at: within the past twelve hours for an open
      // case, and for a closed one 2 to 75 days after opening but no later than a minute ago.
      int64_t end_ms = now_ - static_cast<int64_t>(rng_.unit() * 0.5 * kDay);
      std::optional<std::string> resolved;
      if (closed) {
        end_ms = std::min(now_ - 60000, opened_ms + rng_.range(2, 75) * kDay);
      }
      // Files opened minutes ago close (or last moved) half-way to now.
      if (end_ms <= opened_ms) end_ms = opened_ms + (now_ - opened_ms) / 2;
      // Set after the correction above, so resolved_at equals the time of the last activity.
      if (closed) resolved = iso_from_ms(end_ms);
      std::optional<std::string> due;
      // Counted from the opening, 10 to 60 days on, so an open case older than that is already
      // overdue.
      if (!closed && rng_.chance(0.3)) due = iso_from_ms(opened_ms + rng_.range(10, 60) * kDay);
      std::string title = rng_.pick(topic.titles);
      std::string summary = p.display + " contacted the office. " + rng_.pick(topic.details);
      if (rng_.chance(0.6)) summary += " " + rng_.pick(topic.details);
      // Replaces the text built above, for about half the cases of an office that is not rich,
      // with a single sentence that does not name the constituent.
      if (!rich && rng_.chance(0.5)) summary = rng_.pick(topic.details);
      const std::string case_id = rng_.id("case");
      const std::string updated = iso_from_ms(end_ms);
      // folded_text must be made from exactly the title and summary stored in the same row. The
      // opening time also serves as created_at.
      db_.exec(
          "INSERT INTO cases (id, organization_id, constituent_id, title, summary, folded_text, "
          "category, status, priority, contact_method, assigned_to_user_id, opened_at, due_at, "
          "resolved_at, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          case_id, org, p.id, title, summary, case_folded_text(title, summary), topic.category,
          status, priority, method.empty() ? std::optional<std::string>() : method, assignee,
          opened, due, resolved, opened, updated);
      // Must directly follow the insert into cases: last_insert_rowid() is the number of the
      // latest row inserted on this connection, and any insert in between would tie the text to a
      // wrong number. index_case finds the search row by the case's seq, so the two have to agree.
      db_.exec(
          "INSERT INTO case_search (rowid, title, summary, people, category) "
          "VALUES (last_insert_rowid(), ?, ?, ?, ?)",
          title, summary, p.display + " " + p.first + " " + p.email + " " + p.phone,
          topic.category);

      // An unassigned case still needs a name for its history, so a staff member is picked for it,
      // while the id stays empty. The pick needs a non-empty staff list.
      const std::string actor = assignee ? assignee_name : rng_.pick(staff).name;
      const std::optional<std::string> actor_id = assignee;
      // Status history: a path through the board to the current status.
      std::vector<std::string> path;
      // Intermediate steps: up to three in a rich office, otherwise one for closed cases and none
      // for open ones. Fewer may remain, since the loop skips some.
      int hops = rich ? rng_.range(0, 3) : (closed ? 1 : 0);
      std::string prev = "need_more_info";
      for (int h = 0; h < hops; ++h) {
        std::string next = open_statuses[weighted(rng_, open_weights)];
        // An event from a status to itself would record no change. "in_progress" is left out of
        // the middle of a path, so it appears only as a final status.
        if (next == "in_progress" || next == prev) continue;
        path.push_back(next);
        prev = next;
      }
      // The history always ends at the case's status.
      if (status != prev) path.push_back(status);
      // Back to the starting status, because the loop below writes prev as the from_status of each
      // event.
      prev = "need_more_info";
      for (size_t h = 0; h < path.size(); ++h) {
        // Spreads the events evenly: three of them over 8 days fall on days 2, 4 and 6. The last
        // event of a closed case is then moved to end_ms, so that it matches resolved_at.
        int64_t at_ms = opened_ms + (end_ms - opened_ms) * static_cast<int64_t>(h + 1) /
                                        static_cast<int64_t>(path.size() + 1);
        if (closed && h + 1 == path.size()) at_ms = end_ms;
        const std::string at = iso_from_ms(at_ms);
        // Each step is written to both tables with the same values, as change_case_status does for
        // a change made in use.
        db_.exec(
            "INSERT INTO status_events (id, case_id, from_status, to_status, actor_user_id, "
            "actor_name, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
            rng_.id("sev"), case_id, prev, path[h], actor_id, actor, at);
        db_.exec(
            "INSERT INTO case_audit (id, case_id, field, old_value, new_value, actor_user_id, "
            "actor_name, at) VALUES (?, ?, 'status', ?, ?, ?, ?, ?)",
            rng_.id("aud"), case_id, prev, path[h], actor_id, actor, at);
        prev = path[h];
      }
      if (!method.empty() && rng_.chance(rich ? 0.08 : 0.01)) {
        std::string old_method = rng_.pick(kContactMethods);
        // When the pick is the current method the entry is left out, since it would show no
        // change. Otherwise it is dated a fifth of the way from opening to last activity.
        if (old_method != method)
          db_.exec(
              "INSERT INTO case_audit (id, case_id, field, old_value, new_value, actor_user_id, "
              "actor_name, at) VALUES (?, ?, 'contact_method', ?, ?, ?, ?, ?)",
              rng_.id("aud"), case_id, old_method, method, actor_id, actor,
              iso_from_ms(opened_ms + (end_ms - opened_ms) / 5));
      }

      // Time of entry k of n, evenly spaced between opening and last activity. The extra k minutes
      // keep entries apart when that span is short: over 4 hours, entry 1 of 3 falls at 2 hours
      // and 1 minute. The lambda refers to this case's times and must not outlive the iteration.
      auto moment = [&](int k, int n) {
        return iso_from_ms(opened_ms + (end_ms - opened_ms) * (k + 1) / (n + 1) + 60000 * k);
      };
      int notes = rich ? rng_.range(0, 3) : (rng_.chance(0.3) ? 1 : 0);
      for (int k = 0; k < notes; ++k)
        db_.exec(
            "INSERT INTO case_notes (id, case_id, body, is_private, created_by_user_id, "
            "created_by_name, created_at) VALUES (?, ?, ?, 1, ?, ?, ?)",
            rng_.id("note"), case_id, rng_.pick(kNoteTexts), actor_id, actor, moment(k, notes));

      // Outside contacts who handle this topic.
      std::vector<std::pair<std::string, std::string>> linked;
      auto pool = contacts.find(topic.agency_key);
      if (pool != contacts.end() && rng_.chance(rich ? 0.4 : 0.15)) {
        const auto& c = rng_.pick(pool->second);
        // Kept for the interactions below, so a call or an email names an outside contact only if
        // the case is linked to that contact.
        linked.push_back(c);
        db_.exec(
            "INSERT OR IGNORE INTO case_contacts (case_id, contact_id, role, created_at) "
            "VALUES (?, ?, ?, ?)",
            case_id, c.first, rng_.chance(0.5) ? "Case officer" : "Liaison", opened);
      }
      int talks = rich ? rng_.range(0, 3) : 0;
      for (int k = 0; k < talks; ++k) {
        bool call = rng_.chance(0.55);
        // Stays empty when the talk is with the constituent; external_contact_name then holds that
        // person's display name.
        std::optional<std::string> with_id;
        std::string with_name = p.display;
        if (!linked.empty() && rng_.chance(0.5)) {
          with_id = linked[0].first;
          with_name = linked[0].second;
        }
        db_.exec(
            "INSERT INTO interactions (id, case_id, type, direction, body, external_contact_id, "
            "external_contact_name, staff_user_id, staff_name, occurred_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            rng_.id("int"), case_id, call ? "phone_call" : "email", rng_.chance(0.3) ? "in" : "out",
            call ? rng_.pick(kCallTexts) : rng_.pick(kEmailTexts), with_id, with_name, actor_id,
            actor, moment(k, talks));
      }

      // Labels: the program of the topic, sometimes a follow-up and a loose one.
      if (rng_.chance(rich ? 0.45 : 0.2)) {
        // Chosen by agency, not by category, so several topics share a label: an "Old Age
        // Security" case and a "Student loans" case both get "Program/Service Canada".
        auto it = labels.program.find(topic.agency_key);
        if (it != labels.program.end())
          db_.exec("INSERT INTO case_labels (case_id, label_id, created_at) VALUES (?, ?, ?)",
                   case_id, it->second, opened);
      }
      // Only open cases get a follow-up label. This list, the program labels and the loose ones
      // have no label in common, so a case cannot get the same label twice.
      if (!closed && rng_.chance(0.12))
        db_.exec("INSERT INTO case_labels (case_id, label_id, created_at) VALUES (?, ?, ?)",
                 case_id, rng_.pick(labels.follow_up), opened);
      if (rng_.chance(0.06))
        db_.exec("INSERT INTO case_labels (case_id, label_id, created_at) VALUES (?, ?, ?)",
                 case_id, rng_.pick(labels.loose), opened);

      if (rich && rng_.chance(0.15))
        make_documents(org, case_id, p, topic, opened_ms, end_ms, actor, actor_id);
      if (rich && rng_.chance(0.08)) {
        // Half of the appointments lie 1 to 40 days and some hours ahead of now; the others are 1
        // to 20 days after the opening, so they may be past or still to come.
        int64_t at = rng_.chance(0.5)
                         ? now_ + rng_.range(1, 40) * kDay + rng_.range(9, 16) * 3600000
                         : opened_ms + rng_.range(1, 20) * kDay;
        // Subtracting at % 1800000 rounds the start down to a full half hour, so 10:47 becomes
        // 10:30.
        db_.exec(
            "INSERT INTO appointments (id, organization_id, constituent_id, case_id, starts_at, "
            "with_user_id, with_name, summary, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            rng_.id("apt"), org, p.id, case_id, iso_from_ms(at - at % 1800000), actor_id, actor,
            "Meeting about the " + ascii_lower(topic.category) + " file", opened);
      }
    }
    make_templates(org, staff);
    make_keywords(org);
  }

  // Writes one or two files with a row for each. The row's id is also the file's name on disk and
  // its storage_key; the readable filename is only in the row, so two documents may carry the same
  // one. The directory must already exist, which seed_offices sees to.
  void make_documents(const std::string& org, const std::string& case_id, const Person& p,
                      const Topic& topic, int64_t opened_ms, int64_t end_ms,
                      const std::string& actor, const std::optional<std::string>& actor_id) {
    static const std::vector<std::string> names = {"Consent to disclose – signed.pdf",
                                                   "Letter from the department.pdf",
                                                   "Notice of assessment.pdf",
                                                   "Application receipt.pdf",
                                                   "Call notes.txt",
                                                   "Timeline of events.txt"};
    int count = rng_.range(1, 2);
    for (int k = 0; k < count; ++k) {
      const std::string filename = rng_.pick(names);
      std::string bytes, type;
      if (filename.ends_with(".pdf")) {
        // Cutting 4 characters removes ".pdf" here and ".txt" in the other branch; a name with a
        // longer extension would need another length.
        bytes = tiny_pdf({filename.substr(0, filename.size() - 4), "Constituent: " + p.display,
                          "File: " + topic.category, "Reference: " + case_reference(case_id)});
        type = "application/pdf";
      } else {
        bytes = filename.substr(0, filename.size() - 4) + "\n\nConstituent: " + p.display +
                "\nFile: " + topic.category + "\n\n" + rng_.pick(topic.details) + "\n";
        type = "text/plain; charset=utf-8";
      }
      const std::string id = rng_.id("doc");
      {
        // Binary mode keeps the bytes as built, on which the offsets inside the PDF and size_bytes
        // depend. The braces close the file before its row is written.
        std::ofstream out(fs::path(settings_.documents_dir()) / id, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      }
      // Dated a third of the way from opening to last activity, with a second document one minute
      // after the first.
      db_.exec(
          "INSERT INTO documents (id, organization_id, case_id, constituent_id, filename, "
          "content_type, size_bytes, storage_key, uploaded_by_user_id, uploaded_by_name, "
          "uploaded_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          id, org, case_id, p.id, filename, type, static_cast<int64_t>(bytes.size()), id, actor_id,
          actor, iso_from_ms(opened_ms + (end_ms - opened_ms) / 3 + k * 60000));
    }
  }

  // Names in braces such as {first_name} are stored as they are; nothing is filled in here. The
  // staff list must not be empty, as each template needs an author.
  void make_templates(const std::string& org, const std::vector<Staff>& staff) {
    struct T {
      const char *name, *category, *subject, *body;
      bool shared;
    };
    // The texts are the same in each office; author and use count are drawn anew for each copy.
    static const T templates[] = {
        {"Acknowledgement", "General", "We received your request",
         "Dear {first_name},\n\nThank you for contacting our office. Your file number is "
         "{case_id}. We will contact {agency} on your behalf and get back to you as soon as we "
         "hear from them.\n\nKind regards,\n{staffer_name}",
         true},
        {"Consent form needed", "General", "We need your signed consent",
         "Dear {first_name},\n\nBefore we can make an enquiry with {agency}, we need your signed "
         "consent form. You can drop it off at the office or reply with a scan.\n\n{staffer_name}",
         true},
        {"Appointment offer", "Appointments", "Meeting at the constituency office",
         "Dear {first_name},\n\nWe can meet you at the office at one of these times:\n"
         "{appointment_slots}\n\nPlease reply with the time that suits you.\n\n{staffer_name}",
         true},
        {"Accusé de réception", "Général", "Nous avons bien reçu votre demande",
         "Bonjour {first_name},\n\nNous avons bien reçu votre demande (dossier {case_id}). Nous "
         "communiquerons avec {agency} et vous tiendrons au courant.\n\n{staffer_name}",
         true},
        {"Closing letter", "General", "Your file is closed",
         "Dear {first_name},\n\nWe are glad we could help with your file {case_id}. Please don't "
         "hesitate to contact us again.\n\n{staffer_name}",
         false},
        {"Status update", "General", "An update on your file {case_id}",
         "Dear {first_name},\n\nWe heard back from {agency} about your file. They expect to "
         "have an answer within two weeks, and we will keep following up.\n\n{staffer_name}",
         true},
        {"Documents needed", "General", "Documents needed for your file",
         "Dear {first_name},\n\n{agency} asked for more documents before they can go on with "
         "file {case_id}. Please bring or send us copies of the following:\n\n- \n\nThank "
         "you,\n{staffer_name}",
         true},
        {"Rendez-vous au bureau", "Rendez-vous", "Rencontre au bureau de circonscription",
         "Bonjour {first_name},\n\nNous pouvons vous rencontrer au bureau aux moments suivants :"
         "\n{appointment_slots}\n\nMerci de nous indiquer celui qui vous convient.\n\n"
         "{staffer_name}",
         true},
        {"Outside our jurisdiction", "General", "About your request",
         "Dear {first_name},\n\nThank you for writing to us. Your request is handled by another "
         "level of government; we have passed it on and included their contact information "
         "below.\n\n{staffer_name}",
         true},
    };
    for (const auto& t : templates) {
      const Staff& author = rng_.pick(staff);
      db_.exec(
          "INSERT INTO reply_templates (id, organization_id, name, category, subject, body, "
          "shared, use_count, author_user_id, author_name, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          rng_.id("tpl"), org, t.name, t.category, t.subject, t.body, t.shared, rng_.range(0, 40),
          author.id, author.name, iso_days_ago(300), iso_days_ago(60));
    }
    // An archived template: kept in the database, left out of the list.
    const Staff& author = rng_.pick(staff);
    // The dates run forward: created 380 days ago, last changed 340 and archived 330 days ago.
    db_.exec(
        "INSERT INTO reply_templates (id, organization_id, name, category, subject, body, "
        "shared, use_count, author_user_id, author_name, created_at, updated_at, archived_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        rng_.id("tpl"), org, "Holiday closure", "General", "Our office is closed for the holidays",
        "Dear {first_name},\n\nOur office is closed until January 3. We will get back to you "
        "about file {case_id} as soon as we reopen.\n\n{staffer_name}",
        true, 12, author.id, author.name, iso_days_ago(380), iso_days_ago(340), iso_days_ago(330));
  }

  // Each office gets the same terms, in lower case. All of them also occur in the topic texts, so
  // seeded cases contain them.
  void make_keywords(const std::string& org) {
    for (const char* term : {"passport", "pension", "housing", "sponsorship"})
      db_.exec("INSERT INTO keywords (id, organization_id, term, created_at) VALUES (?, ?, ?, ?)",
               rng_.id("kw"), org, term, iso_days_ago(120));
  }

  Connection& db_;
  const Settings& settings_;
  Rng rng_;
  int64_t now_;
  // Office key to organization id, for the offices created in this run only. Where a key may be
  // missing it is read with find, because operator[] would add it with an empty id.
  std::map<std::string, std::string> office_ids_;
  // Office key to its members, in the order of account_defs; "admin" has no entry.
  std::map<std::string, std::vector<Staff>> staff_;
};

}  // namespace

// The directory is created before the run because make_documents writes into it. One that exists
// already is not an error, and this overload reports failure through ec without throwing.
void seed_offices(Connection& db, const Settings& settings, const SeedScale& scale) {
  std::error_code ec;
  fs::create_directories(settings.documents_dir(), ec);
  Seeder(db, settings).run(scale);
}

// Returns true only when it has written data. A single organization is enough to count as filled,
// so starting the service again with the same seed name does not add a second set.
bool seed_if_empty(Connection& db, const Settings& settings, const std::string& kind) {
  if (kind == "none") return false;
  {
    auto s = db.query("SELECT COUNT(*) FROM organizations");
    // COUNT always yields one row, even for an empty table. The braces end the query before
    // seeding starts its transaction on the same connection.
    s.step();
    if (s.int64(0) > 0) return false;
  }
  // "demo" keeps the defaults. "small" lowers the numbers for the ordinary offices, while "large"
  // leaves those alone and sets 50000 cases for "metro" and 5000 for "harbour", which run turns
  // into 10000 and 1000 people.
  SeedScale scale;
  if (kind == "small") {
    scale.constituents_per_office = 30;
    scale.cases_per_office = 60;
  } else if (kind == "large") {
    scale.large_office_cases = 50000;
    scale.medium_office_cases = 5000;
  } else if (kind != "demo") {
    throw std::invalid_argument("unknown seed " + kind);
  }
  seed_offices(db, settings, scale);
  return true;
}

// The database holds only hashes, so the password shown is taken from the settings; it is the
// right one only if they match those used when the accounts were seeded.
json demo_accounts_json(const Settings& settings) {
  // Checked before the database is opened, so that the message can say how to create the data.
  if (!fs::exists(settings.database_path()))
    throw std::runtime_error("no database in " + settings.data_dir +
                             " (start the service with --seed demo first)");
  Connection db(settings.database_path());
  // The file may come from an older build, so its schema is brought up to date before it is
  // queried.
  migrate(db);
  json out = json::array();
  auto users = db.query("SELECT id, email, name FROM users WHERE is_demo = 1 ORDER BY rowid");
  // The users are read to the end first, so their statement is not in the middle of its rows while
  // the membership query runs for each of them. Ordering by rowid keeps the order of account_defs.
  std::vector<std::tuple<std::string, std::string, std::string>> rows;
  while (users.step()) rows.emplace_back(users.text(0), users.text(1), users.text(2));
  for (const auto& [id, email, name] : rows) {
    json offices = json::array();
    // Follows sort_order, so the administration office, at 100, comes after the others. A user
    // without memberships gets an empty array.
    auto m = db.query(
        "SELECT o.id, o.name, o.slug, m.role FROM memberships m JOIN organizations o "
        "ON o.id = m.organization_id WHERE m.user_id = ? ORDER BY o.sort_order, o.name",
        id);
    while (m.step())
      offices.push_back(
          {{"id", m.text(0)}, {"name", m.text(1)}, {"slug", m.text(2)}, {"role", m.text(3)}});
    out.push_back({{"email", email},
                   {"password", settings.demo_password},
                   {"name", name},
                   {"organizations", offices}});
  }
  return out;
}

}  // namespace ombrel
