// Text matching shared by the people-facing lists (constituents, outside contacts, reply
// templates): accent- and case-insensitive search words and the SQL functions that fold a
// stored text the same way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db.hpp"

namespace ombrel {

// Lower-cases ASCII and folds the Latin letters with accents (Latin-1 and Latin Extended-A)
// to their base letters ("Élodie Côté" -> "elodie cote"); drops combining marks and reads
// the typographic apostrophe as "'". Other characters pass unchanged.
std::string fold_text(std::string_view text);
// The digits of a text ("(613) 555-0142" -> "6135550142").
std::string digits_of(std::string_view text);

// Registers the SQL functions ombrel_fold(text) and ombrel_digits(text) on a connection once
// (both answer NULL for NULL).
void ensure_text_functions(Connection& db);

// The search words of a query: split at white space, folded; a word without letters that
// holds digits (a phone number piece such as "(613)" or "555-0142") keeps only its digits.
// At most `max_words` words.
std::vector<std::string> search_words(std::string_view query, size_t max_words = 8);

// SQL condition requiring every word: "instr(<haystack>, ?N) > 0 AND ..." with parameters
// numbered from `first_param`. Empty when there are no words.
std::string all_words_condition(const std::string& haystack, int first_param, size_t count);

}  // namespace ombrel
