// Text folding and the status vocabulary: the pure functions every search, count and stored
// column relies on.
#include <gtest/gtest.h>

#include "base/fold.hpp"
#include "base/vocabulary.hpp"
#include "store/db.hpp"
#include "store/schema.hpp"
#include "test_support.hpp"

namespace ombrel::testing {
namespace {

TEST(TextMatching, FoldsCaseAndAccentsAndKeepsPhoneDigits) {
  const std::vector<std::pair<std::string, std::string>> folds = {
      {"\xC3\x89lodie C\xC3\xB4t\xC3\xA9", "elodie cote"},            // Élodie Côté
      {"\xC3\x85ngstr\xC3\xB6m-Lef\xC3\xA8vre", "angstrom-lefevre"},  // Ångström-Lefèvre
      {"\xC5\x92UVRE Stra\xC3\x9F"
       "e",
       "oeuvre strasse"},  // ŒUVRE Straße
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "lodz"},  // Łódź
      {"O\xE2\x80\x99"
       "Brien",
       "o'brien"},                                                   // typographic apostrophe
      {"Jose\xCC\x81", "jose"},                                      // decomposed accent
      {"\xE6\x97\xA5\xE6\x9C\xAC 2", "\xE6\x97\xA5\xE6\x9C\xAC 2"},  // other scripts pass
      {"bad \xC3", "bad \xC3"},                                      // a cut sequence passes
      {"\xC3\x97 \xC3\xB7", "\xC3\x97 \xC3\xB7"},                    // × and ÷ are no letters
  };
  for (const auto& [in, out] : folds) EXPECT_EQ(fold_text(in), out) << in;

  const std::vector<std::pair<std::string, std::vector<std::string>>> queries = {
      {"  H\xC3\xA9l\xC3\xA8ne   Roy ", {"helene", "roy"}},
      {"(613) 555-0142", {"613", "5550142"}},
      {"+1", {"1"}},
      {"a1b2", {"a1b2"}},
      {"- ()", {"-", "()"}},
      {"", {}},
      {"a b c d e f g h i j", {"a", "b", "c", "d", "e", "f", "g", "h"}},
  };
  for (const auto& [in, out] : queries) EXPECT_EQ(search_words(in), out) << in;
}

TEST(TextMatching, AccentFoldingCanKeepTheLetterCase) {
  const std::vector<std::pair<std::string, std::string>> folds = {
      {"\xC3\x89lodie C\xC3\xB4t\xC3\xA9", "Elodie Cote"},  // Élodie Côté
      {"\xC3\x88ve \xC3\xA8ve", "Eve eve"},                 // Ève ève
      {"\xC5\x92uvre \xC5\x93uvre", "Oeuvre oeuvre"},       // Œuvre œuvre
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA \xC5\x81",
       "Lodz L"},                                      // Łódź Ł
      {"\xC3\x9E\xC3\xBE \xC3\x9F", "Thth ss"},        // Þþ ß
      {"\xC4\xB0\xC4\xB1 \xC5\xB8\xC5\xBF", "Ii Ys"},  // İı Ÿſ
      {"Jean-Fran\xC3\xA7ois", "Jean-Francois"},
  };
  for (const auto& [in, out] : folds) {
    EXPECT_EQ(fold_accents(in), out) << in;
    EXPECT_EQ(fold_text(in), fold_text(out)) << "the same letters as the lower-case fold";
  }
}

// The stored column and the service's own mapping read the same table: every catalogue value,
// every older value and an unknown one give the same catalogue status both ways.
TEST(StatusVocabulary, StoredColumnAgreesWithTheMapping) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"need_more_info", "need_more_info"},
      {"call", "call"},
      {"waiting_on_client", "waiting_on_client"},
      {"waiting_on_department", "waiting_on_department"},
      {"submit_to_department", "submit_to_department"},
      {"send_update", "send_update"},
      {"review", "review"},
      {"hold", "hold"},
      {"closed", "closed"},
      {"open", "need_more_info"},
      {"backlog", "need_more_info"},
      {"in_progress", "call"},
      {"blocked", "hold"},
      {"waiting_on_constituent", "waiting_on_client"},
      {"waiting_on_external", "waiting_on_department"},
      {"resolved", "closed"},
      {"complete", "closed"},
      {"archived", "closed"},
      {"nonsense", "need_more_info"},
  };
  Connection c(":memory:");
  migrate(c);
  for (const auto& [value, reads_as] : expected) {
    EXPECT_EQ(mapped_status(value), reads_as) << value;
    EXPECT_EQ(is_known_status(value), value != "nonsense") << value;
    auto s = c.query("SELECT " + mapped_status_sql("?1"), value);
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text(0), reads_as) << value;
  }
  EXPECT_EQ(open_statuses_sql(),
            "('need_more_info', 'call', 'waiting_on_client', 'waiting_on_department', "
            "'submit_to_department', 'send_update', 'review', 'hold')");
}

}  // namespace
}  // namespace ombrel::testing
