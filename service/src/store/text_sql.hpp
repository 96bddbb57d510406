// The text folding of base/fold.hpp inside SQL: the functions ombrel_fold(text) and
// ombrel_digits(text), conditions over folded texts, and the stored folded text of a case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/db.hpp"

namespace ombrel {

// Registers the SQL functions ombrel_fold(text) and ombrel_digits(text) on a connection once
// (both answer NULL for NULL).
void ensure_text_functions(Connection& db);

// SQL condition requiring every word: "instr(<haystack>, ?N) > 0 AND ..." with parameters
// numbered from `first_param`. Empty when there are no words.
std::string all_words_condition(const std::string& haystack, int first_param, size_t count);

// The value of cases.folded_text for a case: the folded title, a space and the folded
// summary (none reads as ""), as ombrel_fold(title || ' ' || coalesce(summary, '')).
std::string case_folded_text(std::string_view title, std::optional<std::string_view> summary);

// The value of constituents.folded_text: the folded preferred, first and last names, e-mail and
// phone joined by spaces (none reads as ""), a space and the phone's digits.
struct ConstituentSearchFields {
  std::optional<std::string_view> preferred_name, first_name, last_name, email, phone;
};
std::string constituent_folded_text(const ConstituentSearchFields& f);

// What a constituent is found by and sorted by in SQL over the alias `k`: the stored folded
// texts, or the fields folded while reading where those are NULL.
extern const char* const kConstituentHaystack;
extern const char* const kConstituentNameOrder;

// SELECT of the office's constituents (organization_id = ?1) holding every one of `count`
// words (parameters from ?2) as columns seq, sort_last and sort_first (the keys of
// kConstituentNameOrder). Rows with their stored folded texts are read from the index
// constituents_org_search alone; the few whose stored texts were cleared are folded while
// reading. Unordered.
std::string constituent_matches_sql(size_t count);

}  // namespace ombrel
