/*
 * Exercises the JSON boundary of the host: request records coming in and response records going
 * out. Reading yields a variant that holds either an ApiRequest or a string with the reason for
 * refusal, so a test picks the alternative it expects. Two readers are compared, one taking text
 * and one taking an already parsed nlohmann value, and they must agree except on members given
 * twice, which a parsed value can no longer show. The writing tests compare exact output strings,
 * so member order and escaping are part of the contract.
 */
#include "ombrel/core/records.h"

#include <gtest/gtest.h>

namespace ombrel::core {
namespace {

// ADD_FAILURE marks the test as failed without ending it, so an empty request is returned for the
// caller to carry on with.
ApiRequest parse_ok(std::string_view text) {
  auto parsed = parse_api_request(text);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    ADD_FAILURE() << "refused: " << *error << " for " << text;
    return {};
  }
  return std::get<ApiRequest>(std::move(parsed));
}

TEST(ParseApiRequest, ReadsEveryMemberAndKeepsHeaderOrder) {
  const ApiRequest r = parse_ok(R"({
    "method": "post", "path": "/api/crm/cases?organizationId=o1",
    "headers": {"Content-Type": "application/json", "accept": "*/*", "X-Other": "1"},
    "body": {"kind": "json", "text": "{\"a\":1}"},
    "extra": {"anything": [1, 2, {"x": null}]}
  })");
  // Reading leaves the method as written; upper-casing belongs to the later step that builds the
  // request.
  EXPECT_EQ(r.method, "post");
  EXPECT_EQ(r.path, "/api/crm/cases?organizationId=o1");
  // Headers compare as an ordered list of pairs with their spelling intact, so a sorted or
  // lower-cased list would fail.
  const HeaderList expected{
      {"Content-Type", "application/json"}, {"accept", "*/*"}, {"X-Other", "1"}};
  EXPECT_EQ(r.headers, expected);
  ASSERT_TRUE(r.body.has_value());
  ASSERT_TRUE(std::holds_alternative<ApiBody::Json>(r.body->kind));
  // One level of JSON escaping is undone and no more: the body stays a string of seven characters,
  // not a nested object.
  EXPECT_EQ(std::get<ApiBody::Json>(r.body->kind).text, "{\"a\":1}");
}

TEST(ParseApiRequest, ReadsFormPartsInOrder) {
  const ApiRequest r = parse_ok(R"({"method": "POST", "path": "/api/upload", "body": {
    "kind": "form", "ignored": true, "parts": [
      {"kind": "field", "name": "caseId", "value": "c-1"},
      {"kind": "file", "name": "file", "filename": "scan.png", "type": "image/png",
       "data": "AAEC", "note": "ignored"}
    ]}})");
  ASSERT_TRUE(r.body.has_value());
  const auto& parts = std::get<ApiBody::Form>(r.body->kind).parts;
  ASSERT_EQ(parts.size(), 2u);
  const auto& field = std::get<FormPart::Field>(parts[0].kind);
  EXPECT_EQ(field.name, "caseId");
  EXPECT_EQ(field.value, "c-1");
  const auto& file = std::get<FormPart::File>(parts[1].kind);
  EXPECT_EQ(file.name, "file");
  EXPECT_EQ(file.filename, "scan.png");
  EXPECT_EQ(file.type, "image/png");
  // The data is still Base64 text here; decoding waits until the multipart body is built.
  EXPECT_EQ(file.data, "AAEC");
}

TEST(ParseApiRequest, FileBytesHandedOverAreNamedByTheirId) {
  const ApiRequest r = parse_ok(R"({"method": "POST", "path": "/api/upload", "body": {
    "kind": "form", "parts": [
      {"kind": "file", "name": "file", "filename": "scan.pdf", "type": "application/pdf",
       "data": {"hostBytes": "0123456789abcdef0123456789abcdef"}}
    ]}})");
  const auto& file = std::get<FormPart::File>(std::get<ApiBody::Form>(r.body->kind).parts[0].kind);
  // An object in place of the data string is a reference. Its id goes to `handed`, while `data`
  // stays empty and `bytes` unset, because reading the record does not fetch the content.
  EXPECT_EQ(file.handed, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(file.data, "");
  EXPECT_EQ(file.bytes, std::nullopt);

  // The reference must be an object with a string id: a missing id, a number, an array and null
  // are each refused rather than taken as an empty file.
  for (const char* data : {R"({})", R"({"hostBytes": 7})", R"([])", R"(null)"}) {
    const std::string text =
        std::string(R"({"method":"POST","path":"/a","body":{"kind":"form","parts":[)") +
        R"({"kind":"file","name":"f","filename":"a","type":"","data":)" + data + "}]}}";
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_api_request(text))) << data;
  }
}

TEST(ParseApiRequest, AbsentOrNullOptionalMembers) {
  // A null body counts as no body. Headers are stricter: an empty object is fine, but null is
  // refused in the table of invalid records below.
  for (const char* text :
       {R"({"method":"GET","path":"/api/me"})", R"({"method":"GET","path":"/api/me","body":null})",
        R"({"method":"GET","path":"/api/me","headers":{}})"}) {
    const ApiRequest r = parse_ok(text);
    EXPECT_TRUE(r.headers.empty()) << text;
    EXPECT_FALSE(r.body.has_value()) << text;
  }
}

TEST(ParseApiRequest, RefusesInvalidRecords) {
  // Body and part kinds are matched by exact case, so "JSON" is refused although "json" is known.
  // The last entry holds a lone 0xFF byte, which is not valid UTF-8.
  const char* invalid[] = {
      R"({"path":"/api/me"})",
      R"({"method":"GET"})",
      R"({"method":1,"path":"/api/me"})",
      R"({"method":"GET","path":null})",
      R"({"method":"GET","path":"/a","headers":[]})",
      R"({"method":"GET","path":"/a","headers":null})",
      R"({"method":"GET","path":"/a","headers":{"accept":1}})",
      R"({"method":"GET","path":"/a","body":"text"})",
      R"({"method":"GET","path":"/a","body":{"text":"x"}})",
      R"({"method":"GET","path":"/a","body":{"kind":"xml","text":"x"}})",
      R"({"method":"GET","path":"/a","body":{"kind":"JSON","text":"x"}})",
      R"({"method":"GET","path":"/a","body":{"kind":"json"}})",
      R"({"method":"GET","path":"/a","body":{"kind":"json","text":5}})",
      R"({"method":"GET","path":"/a","body":{"kind":"form","parts":{}}})",
      R"({"method":"GET","path":"/a","body":{"kind":"form"}})",
      R"({"method":"GET","path":"/a","body":{"kind":"form","parts":["x"]}})",
      R"({"method":"GET","path":"/a","body":{"kind":"form","parts":[{"kind":"blob"}]}})",
      R"({"method":"GET","path":"/a","body":{"kind":"form","parts":[{"kind":"field","name":"a"}]}})",
      R"({"method":"GET","path":"/a","body":{"kind":"form","parts":[
          {"kind":"file","name":"f","filename":"a","type":"","data":null}]}})",
      // A member given twice, at each level.
      R"({"method":"GET","path":"/a","path":"/b"})",
      R"({"method":"GET","path":"/a","headers":{"accept":"a","accept":"b"}})",
      R"({"method":"GET","path":"/a","body":{"kind":"json","kind":"json","text":"x"}})",
      R"({"method":"GET","path":"/a","body":{"kind":"form","parts":[
          {"kind":"field","name":"a","value":"1","value":"2"}]}})",
      // Not a record at all.
      "",
      "[]",
      "null",
      R"({"method":"GET","path":"/a")",
      R"({"method":"GET","path":"/a"} trailing)",
      "{\"method\":\"GET\",\"path\":\"/\xff\"}",
  };
  for (const char* text : invalid) {
    const auto parsed = parse_api_request(text);
    // This has to be an assertion that ends the test, since std::get on the other alternative
    // would throw.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << "accepted: " << text;
    EXPECT_FALSE(std::get<std::string>(parsed).empty());
    // A value read already is judged alike (it cannot hold a member twice, so those are left
    // out here).
    const auto value = nlohmann::json::parse(text, nullptr, false);
    // Malformed text parses to a discarded value instead of throwing, and has nothing to read. The
    // duplicate cases are recognised by the words "given twice" in the message, so rewording it
    // would send them on to the second reader. There {"path":"/a","path":"/b"} has already
    // collapsed to a single path and would look valid.
    if (!value.is_discarded() &&
        std::get<std::string>(parsed).find("given twice") == std::string::npos) {
      EXPECT_TRUE(std::holds_alternative<std::string>(read_api_request(value)))
          << "read accepted: " << text;
    }
  }
}

TEST(ReadApiRequest, GivesWhatTheTextGives) {
  const char* texts[] = {
      R"({"method":"post","path":"/api/x?a=1","headers":{"content-type":"application/json"},
          "body":{"kind":"json","text":"{}"},"extra":[1,2]})",
      R"({"method":"POST","path":"/api/crm/documents","body":{"kind":"form","parts":[
          {"kind":"field","name":"caseId","value":"c1"},
          {"kind":"file","name":"file","filename":"a.pdf","type":"application/pdf","data":"AAE="}]}})",
      R"({"method":"GET","path":"/api/me","body":null})",
  };
  for (const char* text : texts) {
    const auto from_text = parse_api_request(text);
    // Without the no-throw arguments this parse throws on malformed text, so each entry in the
    // table must be valid JSON.
    const auto read = read_api_request(nlohmann::json::parse(text));
    ASSERT_TRUE(std::holds_alternative<ApiRequest>(from_text)) << text;
    ASSERT_TRUE(std::holds_alternative<ApiRequest>(read)) << text;
    EXPECT_EQ(std::get<ApiRequest>(read), std::get<ApiRequest>(from_text)) << text;
  }
  nlohmann::json deep = nlohmann::json::array();
  // Each round wraps the previous value once, giving 201 nested arrays in the end. The explicit
  // array() call guarantees a wrapper, where plain braces could be taken as a copy. The member "x"
  // is unknown and would otherwise be ignored, so the depth alone causes the refusal.
  for (int i = 0; i < 200; ++i) deep = nlohmann::json::array({deep});
  EXPECT_TRUE(std::holds_alternative<std::string>(
      read_api_request({{"method", "GET"}, {"path", "/a"}, {"x", deep}})));
}

TEST(ParseApiRequest, RefusesDeepNestingWithoutCrashing) {
  std::string deep = R"({"method":"GET","path":"/a","x":)";
  // The brackets are balanced, so depth is the only thing wrong with this text. A reader that
  // recursed once per bracket could exhaust the stack at 100000 levels, even inside a member it
  // means to ignore.
  deep += std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_TRUE(std::holds_alternative<std::string>(parse_api_request(deep)));
}

TEST(WriteApiResponse, MembersInOrderWithEscapes) {
  // The explicit length of 3 matters: the literal starts with a zero byte, and without the length
  // the string would be empty. The bytes 0, 1, 2 come out as "AAEC".
  const ApiResponse response{201,
                             "Created",
                             {{"content-type", "text/plain"}, {"x-q", "say \"hi\"\\\t"}},
                             std::string("\0\1\2", 3)};  // the body's bytes, written as Base64
  // Headers are written as an array of pairs, not an object, so order and repeated names can
  // survive.
  EXPECT_EQ(write_api_response(response),
            R"({"status":201,"statusText":"Created","headers":[["content-type","text/plain"],)"
            R"(["x-q","say \"hi\"\\\t"]],"body":"AAEC"})");
  // Empty members are still written, so a reader finds the same four members in any response.
  EXPECT_EQ(write_api_response(ApiResponse{}),
            R"({"status":0,"statusText":"","headers":[],"body":""})");
}

TEST(WriteApiResponse, EscapesControlCharacters) {
  std::string out;
  // Seven bytes go in. Those below 0x20 are escaped, with the short form for the line feed, while
  // 0x7F and the two UTF-8 bytes pass through unchanged. The surrounding quotes are added by the
  // function too.
  append_json_string(out, std::string("a\x01\n\x1f\x7f\xc3\xa9", 7));
  EXPECT_EQ(out, "\"a\\u0001\\n\\u001f\x7f\xc3\xa9\"");
}

}  // namespace
}  // namespace ombrel::core
