/*
 * Holds the fixed content from which a demo data set can be assembled: offices, accounts, name and
 * street pools, casework topics, contacts, activity texts, labels and letter templates. Nothing
 * here generates or stores records; the code only exposes read-only tables. The tables refer to
 * one another by plain string keys. Account memberships name an office key, while topics, contacts
 * and program labels share agency codes such as "ircc" and "esdc". The compiler checks none of
 * these links, so renaming a key means changing it in every table that uses it. Four tables sit
 * behind functions and the rest are namespace-scope constants.
 */
#include "seed/demo_data.hpp"

namespace ombrel::demo {

// Supplies the offices other tables point to by their first string. That key can differ from the
// third string: "metro" goes with "metro-centre" and "harbour" with "harbour-east", so the two
// can't be swapped in a lookup. Account memberships use the short form.
const std::vector<OfficeDef>& office_defs() {
  // Built on the first call, and since C++11 that initialization is thread-safe. Because the table
  // is made on demand, it can be read even while another source file's globals are being
  // initialized. The "admin" entry sits third, between ordinary offices, so find it by key and not
  // by position. Its two lists are empty braces: code that picks a town or area code by index, or
  // takes a number modulo the list size, must test for an empty list first. In the other four
  // offices the town list starts with the office's own town, and there are two area codes.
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
  // The reference stays good until static objects are destroyed at program exit. The vector is
  // const and so doesn't reallocate, which means callers may also hold pointers to single entries
  // instead of copying them.
  return defs;
}

// Supplies the people who can be given access, each with a list of pairs: an office key first,
// then the role held in that office. A role belongs to the pair and not to the person. The first
// account, for example, is "admin" in northfield, metro and harbour but only "staff" in
// valdespins, so a permission test has to look at the office as well as the account.
const std::vector<AccountDef>& account_defs() {
  // Every office key used in the pairs exists in office_defs(), and a new pair must keep to that.
  // The word "admin" is both an office key and a role: {"admin", "admin"} is the admin role in the
  // office keyed "admin", while {"admin", "platform_admin"} is a different role in the same
  // office. Keep the order inside the pair, since both halves are strings and a swap would still
  // compile. The addresses end in .test, a top-level domain reserved for testing, so they don't
  // resolve on the public Internet.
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
  // Listing an account here doesn't place it in every office: only the pairs do. The office keyed
  // "harbour", for instance, is reached by two accounts, one as admin and one as staff.
  return defs;
}

// Unlike the function-local tables above, this and the constants below that hold vectors, maps or
// strings are set up during static initialization. Within this file they are built from top to
// bottom, but the order relative to other source files isn't fixed, so another file's global
// initializer must not read them. Also, a const at namespace scope has internal linkage unless an
// earlier declaration marks it extern, so a new table needs such a declaration before other files
// can link to it.
const std::vector<std::string> kFirstEn = {
    "James",     "Mary",      "Robert",   "Patricia", "Michael",  "Jennifer", "William", "Linda",
    "David",     "Elizabeth", "Richard",  "Susan",    "Joseph",   "Margaret", "Thomas",  "Karen",
    "Daniel",    "Sarah",     "Matthew",  "Emily",    "Andrew",   "Hannah",   "Ethan",   "Olivia",
    "Noah",      "Ava",       "Liam",     "Chloe",    "Owen",     "Grace",    "Aiden",   "Zoe",
    "Amir",      "Fatima",    "Wei",      "Mei",      "Raj",      "Anika",    "Kwame",   "Amara",
    "Katherine", "Alexander", "Nicholas", "Deborah",  "Harpreet", "Siobhan",  "Tomasz",  "Ingrid"};
// Kept apart from the English pool so that a caller can choose the language first and the name
// second. The accented letters take more than one byte in UTF-8, so size() and substr() count
// bytes and not letters; cutting "Élodie" after one byte would leave a broken character. "Chloé"
// and "Zoé" differ from "Chloe" and "Zoe" in the English pool as bytes, but become equal once
// accents are stripped, which matters to search and duplicate matching.
const std::vector<std::string> kFirstFr = {
    "Jean-François", "Geneviève", "Amélie",  "Hélène",    "Stéphane", "Frédéric",  "Benoît",
    "Chloé",         "Élodie",    "Mélanie", "Josée",     "André",    "René",      "Noémie",
    "Léa",           "Gaël",      "Maxime",  "Sébastien", "Isabelle", "Marie-Ève", "Jérôme",
    "Anaïs",         "François",  "Ginette", "Gilles",    "Réjean",   "Lucie",     "Étienne",
    "Alexandre",     "Mathilde",  "Zoé",     "Thérèse"};
// Has 32 entries against 48 English first names, so an index drawn for one pool can't be reused
// for the other without a bounds check. "O'Brien" brings an apostrophe into the data, so code that
// puts names into queries or markup has to escape them.
const std::vector<std::string> kLastEn = {
    "Smith",   "Brown",      "Wilson",   "MacDonald", "Taylor", "Campbell", "Anderson", "Clarke",
    "Young",   "Stewart",    "Thompson", "Robinson",  "Walker", "Hughes",   "Murphy",   "Kowalski",
    "Nguyen",  "Patel",      "Singh",    "Chen",      "Li",     "Khan",     "Ahmed",    "Mensah",
    "O'Brien", "Fitzgerald", "Sullivan", "Baker",     "Graham", "Fraser",   "Wong",     "Park"};
// The same length as the English surnames and the French first names, 32 entries, but nothing
// enforces this; take the size from the vector at hand. "St-Pierre" contains a hyphen, so
// splitting a full name on punctuation would cut a surname in two.
const std::vector<std::string> kLastFr = {
    "Tremblay",   "Gagnon",    "Roy",       "Côté",    "Bouchard",  "Gauthier", "Morin",
    "Lavoie",     "Fortin",    "Gagné",     "Ouellet", "Pelletier", "Bélanger", "Lévesque",
    "Bergeron",   "Leblanc",   "Paquette",  "Girard",  "Simard",    "Boucher",  "Caron",
    "Beaulieu",   "Cloutier",  "Dubé",      "Poirier", "Fournier",  "Lapointe", "Bélisle",
    "Desjardins", "St-Pierre", "Thériault", "Hébert"};
// Maps a first name to its short form, with keys from both first-name pools. Only 18 of the 80
// pooled names have an entry, so a miss is the usual case: use find(), since at() throws for a
// missing key and operator[] can't be called on a const map. Keys are compared byte by byte with
// their accents, so "Stéphane" gives "Steph" but "Stephane" finds nothing. Similar names stay
// separate too: "Alexander" gives "Sandy" and "Alexandre" gives "Alex". If a first name in a pool
// is respelled, its key here must change with it.
const std::map<std::string, std::string> kNicknames = {
    {"Robert", "Bob"},     {"Elizabeth", "Liz"},     {"William", "Bill"},  {"Margaret", "Peggy"},
    {"Katherine", "Kate"}, {"Alexander", "Sandy"},   {"Michael", "Mike"},  {"Nicholas", "Nick"},
    {"Deborah", "Deb"},    {"Jean-François", "J-F"}, {"Geneviève", "Gen"}, {"Alexandre", "Alex"},
    {"Frédéric", "Fred"},  {"Marie-Ève", "Marie"},   {"Matthew", "Matt"},  {"Thomas", "Tom"},
    {"Patricia", "Trish"}, {"Stéphane", "Steph"}};
// Street names without house numbers, which the caller has to add. English and French names share
// one list, so picking from it doesn't follow the language of a person or office. The French
// entries start with a lowercase street type, as is usual after a number: "12 rue Principale".
const std::vector<std::string> kStreets = {
    "Maple Street",           "rue Principale",  "Bank Street",     "Elgin Avenue",
    "rue des Érables",        "King Street",     "Queen Street",    "chemin du Lac",
    "boulevard Saint-Joseph", "Riverside Drive", "Church Street",   "rue Notre-Dame",
    "Pine Crescent",          "Lakeshore Road",  "avenue des Pins", "Victoria Road"};
// Bare domains with no "@", so the caller joins on the local part and the sign. Names from the
// French pool need their accents removed first if the address is to be plain ASCII. Unlike the
// .test account addresses, these are public mail domains, so a made-up address may match a real
// mailbox.
const std::vector<std::string> kProviders = {"gmail.com",    "outlook.com", "yahoo.ca",
                                             "videotron.ca", "bell.net",    "rogers.com",
                                             "hotmail.com",  "sympatico.ca"};

// Supplies the casework subjects. Each entry has a category name, an agency code, a list of titles
// and a list of descriptive sentences. The code is the link to the rest: a "Citizenship" case
// carries "ircc", which leads to the six "ircc" rows in contact_defs() and to the label
// "Program/IRCC". Several topics may share a code, as five do with "esdc", so a code doesn't
// identify a topic. A new code needs matching contact rows and a program label.
const std::vector<Topic>& topics() {
  // The titles and the sentences are not parallel lists. Immigration has six titles but four
  // sentences, so one index can't serve both, and in Housing the second title is about a rent
  // increase while the second sentence is about a wheelchair user on a waiting list. Draw from
  // each list within its own size. Long sentences are split into adjacent literals that the
  // compiler joins: the space before the closing quote keeps the words apart, a comma added at the
  // break would make two entries, and a comma lost between entries would fuse them.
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
  // Entries come back in the order written above, with repeated agency codes left in place. Code
  // that groups by agency has to merge them itself: "esdc" appears five times and "ircc" twice.
  return t;
}

// Supplies the outside contacts, matched to topics by the agency code in the first string. The
// code "any" belongs to no topic and to no program label, so a lookup by a topic's code alone
// won't return those eight rows; a caller that wants them must ask for "any" as well. The second
// string is the kind of contact and is independent of the code: "city" covers municipality,
// nonprofit and business rows.
const std::vector<ContactDef>& contact_defs() {
  // Rows for one code are not kept together: "ircc" fills the first two rows and then rows 15 to
  // 18, so a search must run through the whole table and not stop at the first different code.
  // Values are matched to fields by position and all of them are strings, so each "" must stay in
  // place; removing one would move the later values a field forward, for example a town into the
  // street's place. The code "city" doesn't tell towns apart either, as it covers rows in both
  // Northfield and Val-des-Pins.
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
  // Callers get the full table, unfiltered. Since it is shared and const, narrowing it to one
  // agency means collecting matches in a container of the caller's own.
  return c;
}

// Notes that name no person, agency or file number, so they can be attached to a case without
// filling anything in. Two of the ten are in French and nothing marks them as such; a caller that
// wants one language can't filter on a field.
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
// Worded as records of calls already made, so they suit a past date better than a planned one. One
// of the five is in French.
const std::vector<std::string> kCallTexts = {
    "Called to confirm the documents were received. They were, and the file is moving.",
    "Returned the constituent's call; explained the next steps and the expected wait.",
    "Called the liaison officer; they will escalate the file to a supervisor.",
    "Appel au bureau régional : le dossier est en traitement prioritaire.",
    "Discussed options; constituent will come to the office with the originals.",
};
// Each text is a heading line, a blank line and then the message, so splitting at the first "\n\n"
// separates them: "Documents needed\n\nThe department needs..." gives "Documents needed" and the
// rest. New entries must keep that break. The intended reader changes with the entry: the first is
// written to a department about a constituent, while the other three address the constituent as
// "your file" or "votre dossier". The texts hold no placeholders, unlike those in kTemplates.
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

// File names only; whoever creates the documents must provide content that suits the extension,
// four .pdf and two .txt. The first name contains an en dash, not a hyphen, which isn't ASCII, so
// it needs proper encoding in places such as HTTP headers and must be typed exactly to match.
const std::vector<std::string> kDocumentNames = {"Consent to disclose – signed.pdf",
                                                 "Letter from the department.pdf",
                                                 "Notice of assessment.pdf",
                                                 "Application receipt.pdf",
                                                 "Call notes.txt",
                                                 "Timeline of events.txt"};

// The kind in the first string goes with the shape of the name. "program", "follow_up" and
// "people_group" names have a parent and a child around a slash, so "Program/Service Canada"
// splits into "Program" and "Service Canada"; "loose" and "people_loose" names have no slash. Only
// program rows carry an agency code, one for each code used in topics(). Colour and description
// may be std::nullopt, so test them before reading. Colours repeat, for example #4A9AD1 on
// "Program/IRCC" and "Household/Senior", and can't serve as a key.
const std::vector<LabelDef> kLabels = {
    {"program", "ircc", "Program/IRCC", "#4A9AD1", "Immigration and citizenship files."},
    {"program", "esdc", "Program/Service Canada", "#3FA89A",
     "CPP, OAS, EI and other Service Canada programs."},
    {"program", "cra", "Program/CRA", "#5E9E67", std::nullopt},
    {"program", "passport", "Program/Passport", "#9D6FE0", std::nullopt},
    {"program", "vac", "Program/Veterans", "#8A6A55", std::nullopt},
    {"program", "city", "Program/Municipal", "#E9A21B", "Files we refer to the city."},
    {"follow_up", "", "Follow-up/This week", "#F07A5A", std::nullopt},
    {"follow_up", "", "Follow-up/Next month", "#E0609A", std::nullopt},
    {"loose", "", "VIP", "#B0367A", "Files the Member follows personally."},
    {"loose", "", "Media", "#7B3FC4", std::nullopt},
    {"loose", "", "Ministerial letter", std::nullopt, std::nullopt},
    {"people_group", "", "Household/Senior", "#4A9AD1", std::nullopt},
    {"people_group", "", "Household/Young family", "#5E9E67", std::nullopt},
    {"people_loose", "", "Volunteer", "#3FA89A", "Helps at events."},
    {"people_loose", "", "Newsletter", std::nullopt, std::nullopt},
};

// Letters with named placeholders in braces, which must be spelled exactly as the code that fills
// them expects. Replace them in the subject as well as the body: "Status update" has {case_id} in
// both. {appointment_slots} stands on a line of its own, so its value can run over several lines.
// In "Documents needed", {agency} opens a sentence, and the lone "- " is a bullet left for the
// writer to complete. French letters have their own category names, so "General" and "Général"
// form separate groups. "Closing letter" is the only entry whose last value is false.
const std::vector<TemplateDef> kTemplates = {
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

// Kept out of kTemplates so that a loop over that list doesn't pick it up; a caller has to handle
// it by name. Nothing in the value itself marks it as archived, and its last field is true as in
// most of the list, so that state must be set by the code that uses it. Its placeholders are among
// those already used in kTemplates.
const TemplateDef kArchivedTemplate = {
    "Holiday closure", "General", "Our office is closed for the holidays",
    "Dear {first_name},\n\nOur office is closed until January 3. We will get back to you about "
    "file {case_id} as soon as we reopen.\n\n{staffer_name}",
    true};

// Each term occurs in the text of topics(), so a search over cases built from it can find matches,
// and changes to those texts should keep that true. The terms are lowercase: a case-sensitive
// search finds "passport" in "Urgent passport needed for family travel" but not in "Passport
// application lost in mail". A term isn't tied to one topic, as a Citizenship sentence also
// mentions a passport.
const std::vector<std::string> kKeywordTerms = {"passport", "pension", "housing", "sponsorship"};

}  // namespace ombrel::demo
