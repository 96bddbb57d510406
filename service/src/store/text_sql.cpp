/*
 * Makes the C++ folding functions callable from SQL and builds the texts and conditions that
 * searches compare. Folded texts are computed in C++ when a record is stored, and by SQL
 * expressions when a row lacks them. Both ways must give the same text for the same fields, or a
 * row would be found or sorted differently depending on the path it took. A connection needs
 * ensure_text_functions before it runs SQL naming ombrel_fold or ombrel_digits.
 */
#include "store/text_sql.hpp"

#include <sqlite3.h>

#include "base/fold.hpp"

namespace ombrel {

namespace {

// SQL function over one text argument: NULL stays NULL, any other value is read as text and
// mapped by `Map`.
template <std::string (*Map)(std::string_view)>
void text_sql(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const unsigned char* text = sqlite3_value_text(argv[0]);
  // Asked after sqlite3_value_text, which may convert the value; the byte count then belongs to
  // the converted UTF-8 text.
  int size = sqlite3_value_bytes(argv[0]);
  std::string out =
      Map(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(size)));
  // SQLITE_TRANSIENT makes SQLite take its own copy, since `out` is gone once this function
  // returns.
  sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

}  // namespace

void ensure_text_functions(Connection& db) {
  {
    auto s = db.query("SELECT 1 FROM pragma_function_list WHERE name = 'ombrel_fold'");
    if (s.step()) return;
  }
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  if (sqlite3_create_function_v2(db.handle(), "ombrel_fold", 1, flags, nullptr, text_sql<fold_text>,
                                 nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_create_function_v2(db.handle(), "ombrel_digits", 1, flags, nullptr,
                                 text_sql<digits_of>, nullptr, nullptr, nullptr) != SQLITE_OK)
    throw DbError(sqlite3_errcode(db.handle()), "cannot register the text functions");
}

// With first_param 2 and count 2 this gives "instr(h, ?2) > 0 AND instr(h, ?3) > 0". instr
// compares plain substrings, so % and _ in a word have no special meaning as they would with LIKE.
std::string all_words_condition(const std::string& haystack, int first_param, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += " AND ";
    out +=
        "instr(" + haystack + ", ?" + std::to_string(first_param + static_cast<int>(i)) + ") > 0";
  }
  return out;
}

std::string case_folded_text(std::string_view title, std::optional<std::string_view> summary) {
  std::string text(title);
  text += ' ';
  if (summary) text += *summary;
  return fold_text(text);
}

std::string constituent_folded_text(const ConstituentSearchFields& f) {
  auto part = [](std::optional<std::string_view> v) { return v ? std::string(*v) : std::string(); };
  // Field order and separators must match kConstituentHaystack. A missing field still leaves its
  // space: with only the first name Ann, the text before folding is " Ann" followed by three
  // spaces.
  std::string out = fold_text(part(f.preferred_name) + ' ' + part(f.first_name) + ' ' +
                              part(f.last_name) + ' ' + part(f.email) + ' ' + part(f.phone));
  out += ' ';
  if (f.phone) out += digits_of(*f.phone);
  return out;
}

const char* const kConstituentHaystack =
    "coalesce(k.folded_text, ombrel_fold(coalesce(k.preferred_name, '') || ' ' || "
    "coalesce(k.first_name, '') || ' ' || coalesce(k.last_name, '') || ' ' || "
    "coalesce(k.email, '') || ' ' || coalesce(k.phone, '')) || ' ' || "
    "coalesce(ombrel_digits(k.phone), ''))";

// Needs a count of at least 1, because each branch ends in AND followed by the word condition.
// Both branches number their parameters alike, so each word is bound once.
std::string constituent_matches_sql(size_t count) {
  // IS NOT NULL yields true or false and never NULL, so this test and its negation put each row in
  // exactly one branch and UNION ALL cannot repeat it.
  const char* const stored =
      "k.folded_text IS NOT NULL AND k.folded_last IS NOT NULL AND k.folded_first IS NOT NULL";
  return std::string(
             "SELECT k.seq, k.folded_last AS sort_last, k.folded_first AS sort_first "
             "FROM constituents k WHERE k.organization_id = ?1 AND ") +
         stored + " AND " + all_words_condition("k.folded_text", 2, count) +
         " UNION ALL SELECT k.seq, coalesce(k.folded_last, ombrel_fold(coalesce(k.last_name, "
         "''))), coalesce(k.folded_first, ombrel_fold(coalesce(k.first_name, ''))) "
         "FROM constituents k WHERE k.organization_id = ?1 AND NOT (" +
         stored + ") AND " + all_words_condition(kConstituentHaystack, 2, count);
}

// The closing seq gives people with equal names a fixed order.
const char* const kConstituentNameOrder =
    " ORDER BY coalesce(k.folded_last, ombrel_fold(coalesce(k.last_name, ''))), "
    "coalesce(k.folded_first, ombrel_fold(coalesce(k.first_name, ''))), k.seq";

}  // namespace ombrel
