// The demo data's fixed tables: offices, accounts, names, topics, outside contacts, texts,
// labels, templates and tracked keywords. The generator (generator.cpp) draws from them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ombrel::demo {

struct OfficeDef {
  std::string key, name, slug, riding;
  std::vector<std::string> cities;
  std::string province;
  std::vector<std::string> area_codes;
  double french_share;
};

struct AccountDef {
  std::string key, name, email;
  std::vector<std::pair<std::string, std::string>> roles;  // office key, role
};

struct Topic {
  std::string category;
  std::string agency_key;  // outside contacts that handle this topic
  std::vector<std::string> titles;
  std::vector<std::string> details;
};

struct ContactDef {
  std::string agency_key, kind, name, title, organization;
  std::string email, phone, website, address, city, province, postal, notes;
};

const std::vector<OfficeDef>& office_defs();
const std::vector<AccountDef>& account_defs();
const std::vector<Topic>& topics();
const std::vector<ContactDef>& contact_defs();

extern const std::vector<std::string> kFirstEn, kFirstFr, kLastEn, kLastFr;
extern const std::map<std::string, std::string> kNicknames;
extern const std::vector<std::string> kStreets, kProviders;
extern const std::vector<std::string> kNoteTexts, kCallTexts, kEmailTexts;
extern const std::vector<std::string> kDocumentNames;

// Labels of every office, in the order they are made. `use` says what the generator puts
// them on: "program" (cases of the topic's agency `agency`), "follow_up", "loose" (cases),
// "people_group" and "people_loose" (constituents).
struct LabelDef {
  const char* use;
  const char* agency;
  const char* name;
  std::optional<std::string> color, description;
};
extern const std::vector<LabelDef> kLabels;

struct TemplateDef {
  const char *name, *category, *subject, *body;
  bool shared;
};
extern const std::vector<TemplateDef> kTemplates;
// A template archived long ago: kept in the database, left out of the list.
extern const TemplateDef kArchivedTemplate;

extern const std::vector<std::string> kKeywordTerms;

}  // namespace ombrel::demo
