// Text folding: the one accent- and case-insensitive form of a text that searches, keyword
// counts and the stored folded texts of cases compare, and the search words of a query.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

// Lower-cases ASCII and folds the Latin letters with accents (Latin-1 and Latin Extended-A)
// to their base letters ("Élodie Côté" -> "elodie cote"); drops combining marks and reads
// the typographic apostrophe as "'". Other characters pass unchanged. Stored texts were
// folded by this function (cases.folded_text): changing what it answers needs a migration.
std::string fold_text(std::string_view text);
// The same folding that keeps the letter case ("Élodie Côté" -> "Elodie Cote").
std::string fold_accents(std::string_view text);
// The digits of a text ("(613) 555-0142" -> "6135550142").
std::string digits_of(std::string_view text);

// The search words of a query: split at white space, folded; a word without letters that
// holds digits (a phone number piece such as "(613)" or "555-0142") keeps only its digits.
// At most `max_words` words.
std::vector<std::string> search_words(std::string_view query, size_t max_words = 8);

}  // namespace ombrel
