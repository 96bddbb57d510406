/*
 * Follows a request from the record the caller supplies to the form that goes on the wire. The
 * rules for method, path, target URL, headers, media type and multipart encoding are first tested
 * alone, then together through build_request, which applies them in one pass. A refusal is an
 * empty optional without a reason, so the refusal tests start from a good request or file and
 * spoil one thing at a time. Multipart output is compared byte for byte, with a fixed boundary
 * where the test can choose it.
 */
#include "ombrel/core/request.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "ombrel/core/base64.h"

namespace ombrel::core {
namespace {

// The port is not the HTTPS default, so a URL that lost it would show up in the comparisons.
constexpr std::string_view kOrigin = "https://casework.example:8443";

TEST(NormalizeMethod, AcceptsFiveMethodsInAnyCase) {
  const std::pair<const char*, const char*> accepted[] = {{"GET", "GET"},     {"get", "GET"},
                                                          {"Put", "PUT"},     {"post", "POST"},
                                                          {"pAtCh", "PATCH"}, {"delete", "DELETE"}};
  for (const auto& [in, out] : accepted) EXPECT_EQ(normalize_method(in), out) << in;
  // The name must match in full: surrounding spaces are not trimmed, and case folding covers ASCII
  // only, so a G and T around an accented E is not GET.
  for (const char* refused :
       {"", "HEAD", "OPTIONS", "CONNECT", "TRACE", "GET ", " GET", "GETS", "G\xc3\x89T"}) {
    EXPECT_EQ(normalize_method(refused), std::nullopt) << refused;
  }
}

TEST(PathRule, RefusesAndAccepts) {
  // The rule looks at the raw text. Double slashes, "..", "@" and backslashes are refused even in
  // the query, whereas a colon is refused only before the question mark. A leading "//" matters
  // most, because URL resolution would read what follows as a host name.
  const char* refused[] = {
      "",
      "api/me",
      "//evil.example/x",
      "/api//me",
      "/api/../admin",
      "/api/cases/..",
      "/api/search?q=a@b",
      "/api\\me",
      "/api/go?to=https://evil.example",
      "/api:8080/me",
      "/a:b?x=1",
      "/api/me?x=..",
  };
  for (const char* path : refused) EXPECT_FALSE(path_allowed(path)) << path;
  // Percent-encoded forms pass because they are not decoded for the check: "%40" is accepted where
  // "@" is not, and "%3A" where a colon in the path is not.
  const char* accepted[] = {
      "/",
      "/api/me",
      "/api/crm/appointments?at=10:30",
      "/api/search?q=a%40b",
      "/api/cases/a.b?x=%2F%2F",
      "/api/a%3Ab",
  };
  for (const char* path : accepted) EXPECT_TRUE(path_allowed(path)) << path;
}

TEST(ResolveTarget, StaysAtTheOriginAndKeepsTheQuery) {
  // Resolution tidies the path and encodes what a URL cannot carry: "/./" collapses, a space
  // becomes %20, the two UTF-8 bytes of the accented letter become %C3%A9, and the fragment is
  // dropped. Query parameters keep their order.
  const std::pair<const char*, const char*> cases[] = {
      {"/api/me", "https://casework.example:8443/api/me"},
      {"/api/./me", "https://casework.example:8443/api/me"},
      {"/api/cases?b=2&a=1", "https://casework.example:8443/api/cases?b=2&a=1"},
      {"/api/search?q=a b", "https://casework.example:8443/api/search?q=a%20b"},
      {"/api/caf\xc3\xa9", "https://casework.example:8443/api/caf%C3%A9"},
      {"/api/me#section", "https://casework.example:8443/api/me"},
      {"/api/me?t=10:30", "https://casework.example:8443/api/me?t=10:30"},
  };
  for (const auto& [path, url] : cases) EXPECT_EQ(resolve_target(kOrigin, path), url) << path;
  EXPECT_EQ(resolve_target("https://casework.example", "/x"), "https://casework.example/x");
}

TEST(FilterHeaders, KeepsOnlyAcceptAndContentTypeWithCleanValues) {
  // Names match in any case and come out in lower case. A later acceptable value replaces an
  // earlier one, so the third accept wins over "application/json", while a value with a forbidden
  // control character is passed over and replaces nothing.
  const HeaderList in{
      {"Accept", "application/json"}, {"Authorization", "Bearer x"},
      {"Cookie", "session=stolen"},   {"CONTENT-TYPE", "text/plain; charset=utf-8"},
      {"content-type", "bad\nvalue"},  // line feed: skipped, the earlier one stays
      {"accept", "text/\x7f"},         // DEL: skipped
      {"accept", "t\xc3\xa9xt/\tok"},  // tab and bytes above 0x7F are fine
      {"X-Requested-With", "x"},
  };
  const HeaderList expected{{"accept", "t\xc3\xa9xt/\tok"},
                            {"content-type", "text/plain; charset=utf-8"}};
  EXPECT_EQ(filter_headers(in), expected);
}

TEST(MediaType, Grammar) {
  // Parameters may have a quoted value with escaped quotes inside, and a trailing semicolon with
  // no parameter after it is tolerated.
  for (const char* ok : {"image/png", "application/vnd.ms-excel", "text/plain; charset=utf-8",
                         "text/plain;charset=\"a \\\" b\"", "multipart/mixed; a=1; b=2", "a/b;",
                         "x-a+b/c.d!#$%&'*+-.^_`|~"}) {
    EXPECT_TRUE(is_media_type(ok)) << ok;
  }
  // The whole string must match, so a trailing line feed or leading space is enough to refuse.
  // This matters because the type is copied into a header line, where a line break would start
  // another header.
  for (const char* bad : {"", "png", "image/", "/png", "image png", "image/png\r\nX: y",
                          "image/png; charset", "image/png; =x", "text/plain; a=\"open",
                          "image/p ng", "image//png", " image/png", "image/png\n"}) {
    EXPECT_FALSE(is_media_type(bad)) << bad;
  }
}

TEST(Multipart, RandomBoundaryIsFourHexNumbers) {
  // Four groups of 16 digits and three hyphens make 67 characters, the length the form body test
  // expects below.
  const std::regex shape("[0-9a-f]{16}-[0-9a-f]{16}-[0-9a-f]{16}-[0-9a-f]{16}");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string b = random_boundary();
    EXPECT_TRUE(std::regex_match(b, shape)) << b;
    seen.insert(b);
  }
  // The set drops repeats, so a size of 50 means that no two boundaries were equal.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(Multipart, WireFormByteForByte) {
  // The parts cover the encoding choices: a plain name, a non-ASCII name, quotes and backslashes,
  // a file with neither name nor type, and a line break in a filename.
  const std::vector<FormPart> parts{
      {FormPart::Field{"caseId", "c-1"}},
      {FormPart::Field{"caf\xc3\xa9 note", "line1\r\nline2"}},
      {FormPart::File{"file", "scan \"1\"\\a.png", "image/png", base64_encode("\x89PNG")}},
      {FormPart::File{"attachment", "", "", base64_encode(std::string("\0\1", 2))}},
      {FormPart::File{"x", "evil\r\nContent-Type: text/html", "", ""}},
  };
  const auto body = build_multipart_body(parts, "B");
  ASSERT_TRUE(body.has_value());
  // A non-ASCII field name switches to the name*=utf-8'' form, quotes and backslashes get a
  // backslash, and CR LF in a filename becomes %0D%0A so that it stays on its line. A field value
  // keeps its line break, as it is content. An empty type leaves out the Content-Type line. The
  // zero byte is joined as a sized string, since a plain literal would end there.
  const std::string expected =
      "--B\r\nContent-Disposition: form-data; name=\"caseId\"\r\n\r\nc-1\r\n"
      "--B\r\nContent-Disposition: form-data; name*=utf-8''caf%C3%A9%20note\r\n\r\n"
      "line1\r\nline2\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"scan "
      "\\\"1\\\"\\\\a.png\"\r\n"
      "Content-Type: image/png\r\n\r\n\x89PNG\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"attachment\"; filename=\"\"\r\n\r\n" +
      std::string("\0\1", 2) +
      "\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"x\"; "
      "filename=\"evil%0D%0AContent-Type: text/html\"\r\n\r\n\r\n"
      "--B--\r\n";
  EXPECT_EQ(*body, expected);
  // With no parts, just the closing delimiter is written, not a refusal.
  EXPECT_EQ(build_multipart_body({}, "B"), "--B--\r\n");
}

TEST(Multipart, RefusesBadFileDataOrType) {
  const FormPart::File good{"f", "a.txt", "text/plain", "YWJj"};
  // Four copies of a good file, each spoiled in one member. "YWJj" decodes to "abc"; without its
  // last character the length is no longer a multiple of four.
  std::vector<FormPart::File> bad(4, good);
  bad[0].data = "YWJ";   // padding missing
  bad[1].data = "YW*j";  // outside the alphabet
  bad[2].type = "textplain";
  bad[3].type = "text/plain\r\nX-Injected: 1";
  for (const auto& file : bad) {
    const std::vector<FormPart> parts{{file}};
    EXPECT_EQ(build_multipart_body(parts, "B"), std::nullopt) << file.data << " " << file.type;
  }
  // The unspoiled file must pass, which shows that the refusals above come from the changes.
  const std::vector<FormPart> parts{{good}};
  EXPECT_TRUE(build_multipart_body(parts, "B").has_value());
}

TEST(Multipart, HandedOverBytesGoByteForByteAndMissingOnesRefuse) {
  std::string bytes(3 << 20, '\0');
  // Since 131 is odd, the low byte runs through all 256 values before repeating, starting 7, 138,
  // 13. The 3 MiB of content therefore includes zero bytes and line breaks, which must arrive
  // untouched and without a Base64 step.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
  FormPart::File file{"file", "scan.pdf", "application/pdf", ""};
  file.handed = "id";
  file.bytes = bytes;
  const std::vector<FormPart> parts{{file}, {FormPart::Field{"n", "v"}}};
  const auto body = build_multipart_body(parts, "B");
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body,
            "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"scan.pdf\"\r\n"
            "Content-Type: application/pdf\r\n\r\n" +
                bytes +
                "\r\n--B\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\nv\r\n--B--\r\n");

  // Named by an id whose bytes the command could not take: nothing is sent.
  file.bytes.reset();
  // `data` is empty here, which for an ordinary file means an empty file. The id left in `handed`
  // makes the difference: without the bytes it stands for, the whole body is refused instead of
  // sending an empty file.
  const std::vector<FormPart> missing{{file}};
  EXPECT_EQ(build_multipart_body(missing, "B"), std::nullopt);
}

// Compares names exactly, which works because prepared headers are in lower case. The marker for a
// missing header keeps it apart from one with an empty value.
std::string header(const PreparedRequest& r, std::string_view name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return "<absent>";
}

TEST(BuildRequest, HeadersTheHostAdds) {
  ApiRequest request{"get", "/api/me", {{"Accept", "application/json"}, {"Cookie", "a=b"}}, {}};
  auto r = build_request(request, kOrigin);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->method, "GET");
  EXPECT_EQ(r->url, "https://casework.example:8443/api/me");
  const HeaderList expected{{"accept", "application/json"},
                            {"origin", "app://."},
                            {"user-agent", std::string(kUserAgent)}};
  // Comparing the full list also proves that the caller's cookie is gone and that no content type
  // is added without a body.
  EXPECT_EQ(r->headers, expected);
  EXPECT_FALSE(r->body.has_value());

  request.headers.clear();
  r = build_request(request, kOrigin);
  ASSERT_TRUE(r.has_value());
  // With no accept header from the caller, a wildcard is filled in.
  EXPECT_EQ(header(*r, "accept"), "*/*");
  EXPECT_EQ(header(*r, "content-type"), "<absent>");
}

TEST(BuildRequest, JsonBodyContentType) {
  struct Case {
    HeaderList headers;
    std::string content_type;
  };
  // A JSON body gets "application/json" unless the caller gave a usable type. In the last case the
  // line feed makes the filter drop the value, so the default applies again.
  const Case cases[] = {
      {{}, "application/json"},
      {{{"Content-Type", "text/plain"}}, "text/plain"},
      {{{"content-type", "application/json\nX-Evil: 1"}}, "application/json"},
  };
  for (const auto& c : cases) {
    const ApiRequest request{"PATCH", "/api/crm/cases/1", c.headers,
                             ApiBody{ApiBody::Json{"{\"status\":\"call\"}"}}};
    const auto r = build_request(request, kOrigin);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(header(*r, "content-type"), c.content_type);
    EXPECT_EQ(r->body, "{\"status\":\"call\"}");
  }
}

TEST(BuildRequest, FormBodyBringsItsOwnContentType) {
  const ApiRequest request{"POST",
                           "/api/crm/documents",
                           {{"Content-Type", "application/json"}},
                           ApiBody{ApiBody::Form{{{FormPart::Field{"a", "1"}}}}}};
  const auto r = build_request(request, kOrigin);
  ASSERT_TRUE(r.has_value());
  const std::string type = header(*r, "content-type");
  const std::string prefix = "multipart/form-data; boundary=";
  // Ending the test here on a mismatch keeps the substr below from throwing on a shorter value.
  ASSERT_EQ(type.substr(0, prefix.size()), prefix);
  const std::string boundary = type.substr(prefix.size());
  EXPECT_EQ(boundary.size(), 67u);
  // The boundary is random, so the body is rebuilt with the one read from the header. Equality
  // proves that header and body agree, which is why the caller's own content type has to give way.
  EXPECT_EQ(r->body,
            build_multipart_body(std::get<ApiBody::Form>(request.body->kind).parts, boundary));
}

TEST(BuildRequest, TakesAMethodNormalisedAlready) {
  const ApiRequest request{"delete", "/api/crm/labels/7", {}, {}};
  const auto r = build_request("DELETE", request, kOrigin);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->method, "DELETE");
  EXPECT_EQ(r->url, "https://casework.example:8443/api/crm/labels/7");
  // Passing the method separately skips none of the path rules: a target starting with "//" is
  // still refused.
  EXPECT_EQ(build_request("DELETE", ApiRequest{"delete", "//evil", {}, {}}, kOrigin), std::nullopt);
}

TEST(BuildRequest, Refusals) {
  const ApiRequest good{"POST", "/api/x", {}, ApiBody{ApiBody::Json{"{}"}}};
  ASSERT_TRUE(build_request(good, kOrigin).has_value());
  std::vector<ApiRequest> bad(4, good);
  bad[0].method = "HEAD";
  bad[1].path = "/api/../x";
  // Here the type is empty, which is allowed, so the refusal comes from the three-character
  // Base64. The next case has valid data and a type without a slash.
  bad[2].body = ApiBody{ApiBody::Form{{{FormPart::File{"f", "a", "", "abc"}}}}};
  bad[3].body = ApiBody{ApiBody::Form{{{FormPart::File{"f", "a", "png", "YWJj"}}}}};
  for (const auto& request : bad) EXPECT_EQ(build_request(request, kOrigin), std::nullopt);
}

}  // namespace
}  // namespace ombrel::core
