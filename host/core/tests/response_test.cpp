/*
 * Checks how a raw server response becomes the record handed back to the caller. The status text
 * is looked up from the code, headers are lower-cased, filtered and grouped by name, and the body
 * is kept or dropped according to the status. Bodies are compared as plain bytes, since encoding
 * happens later, when the record is written.
 */
#include "ombrel/core/response.h"

#include <gtest/gtest.h>

namespace ombrel::core {
namespace {

TEST(StatusText, Table) {
  // Codes outside the table give an empty text, even registered ones such as 202 and 503, so an
  // empty text does not mean an invalid status.
  const std::pair<int, const char*> cases[] = {{200, "OK"},
                                               {201, "Created"},
                                               {204, "No Content"},
                                               {301, "Moved Permanently"},
                                               {302, "Found"},
                                               {304, "Not Modified"},
                                               {400, "Bad Request"},
                                               {401, "Unauthorized"},
                                               {403, "Forbidden"},
                                               {404, "Not Found"},
                                               {409, "Conflict"},
                                               {422, "Unprocessable Entity"},
                                               {500, "Internal Server Error"},
                                               {202, ""},
                                               {205, ""},
                                               {429, ""},
                                               {503, ""},
                                               {100, ""},
                                               {999, ""}};
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(status_text(static_cast<std::uint16_t>(code)), text) << code;
  }
}

TEST(ToApiResponse, GroupsHeadersByFirstAppearanceAndFiltersValues) {
  RawResponse raw{200,
                  {{"Content-Type", "application/json"},
                   {"Set-Cookie", "a=1; Path=/"},
                   {"X-Note", "caf\xc3\xa9"},  // byte above 0x7F: left out
                   {"Vary", "accept"},
                   {"set-cookie", "b=2; Path=/"},
                   {"X-Bell", "ring\x07"},  // control character: left out
                   {"X-Tab", "a\tb"},
                   {"X-Note", "plain"},
                   {"X-Empty", ""},
                   {"Caf\xc3\xa9", "name not plain"}},
                  "{}"};
  const ApiResponse r = to_api_response(std::move(raw));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.statusText, "OK");
  // A name takes its place at its first appearance, even if that value is then dropped: "x-note"
  // stands before "vary" although its only surviving value came later. The second cookie moves up
  // next to the first, and both stay separate entries. "x-bell" disappears because no value is
  // left, whereas an empty value is kept.
  const HeaderList expected{{"content-type", "application/json"},
                            {"set-cookie", "a=1; Path=/"},
                            {"set-cookie", "b=2; Path=/"},
                            {"x-note", "plain"},
                            {"vary", "accept"},
                            {"x-tab", "a\tb"},
                            {"x-empty", ""}};
  EXPECT_EQ(r.headers, expected);
  EXPECT_EQ(r.body, "{}");  // bytes; Base64 only where the record is written
}

TEST(ToApiResponse, BodyByStatus) {
  struct Case {
    std::uint16_t status;
    std::string body;
    std::string expected;
  };
  // 204 and 304 lose any bytes that came with them, but 205 keeps its body. The last entry is not
  // valid UTF-8 and begins with a zero byte, so it would be damaged by any handling as text.
  const Case cases[] = {
      {200, "hello", "hello"}, {200, "", ""},
      {404, "gone", "gone"},   {204, "stray bytes", ""},
      {304, "cached", ""},     {205, "x", "x"},
      {202, "", ""},           {200, std::string("\0\xff\x80", 3), std::string("\0\xff\x80", 3)},
  };
  for (const auto& c : cases) {
    const ApiResponse r = to_api_response(RawResponse{c.status, {}, c.body});
    EXPECT_EQ(r.body, c.expected) << c.status;
    EXPECT_EQ(r.statusText, status_text(c.status));
  }
}

}  // namespace
}  // namespace ombrel::core
