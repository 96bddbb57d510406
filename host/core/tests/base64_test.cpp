#include "ombrel/core/base64.h"

#include <gtest/gtest.h>

#include <random>

namespace ombrel::core {
namespace {

TEST(Base64, KnownVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xff\xfe", 3), "AP/+"},
      {std::string("\xfb\xff", 2), "+/8="},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64_encode(plain), encoded) << plain;
    EXPECT_EQ(base64_decode(encoded), plain) << encoded;
  }
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
  std::mt19937 random(7);
  for (std::size_t length = 0; length < 300; ++length) {
    std::string data(length, '\0');
    for (char& c : data) c = static_cast<char>(random());
    const std::string encoded = base64_encode(data);
    ASSERT_EQ(encoded.size(), base64_encoded_size(length));
    ASSERT_EQ(base64_decode(encoded), data) << "length " << length;
    std::string in_place = data;
    base64_encode_in_place(in_place);
    ASSERT_EQ(in_place, encoded) << "length " << length;
    std::string roomy;
    roomy.reserve(encoded.size());
    roomy = data;
    base64_encode_in_place(roomy);
    ASSERT_EQ(roomy, encoded) << "length " << length;
  }
}

TEST(Base64, RejectsAnythingNotStrictlyCanonical) {
  const char* bad[] = {
      "Zg",        // padding missing
      "Zg=",       // padding short
      "Zg===",     // one too many
      "Z===",      // three pad characters
      "====",      // nothing but padding
      "=Zg=",      // padding first
      "Zh==",      // unused bits not zero
      "Zm9=",      // unused bits not zero
      "Zg==Zg==",  // padding in the middle
      "Zm9v\n",    // line break
      " Zm9v",     // white space
      "Zm9v====",  // padding after a full quartet
      "Zm-v",      // URL-safe alphabet
      "Zm_v",
      "Zm9\x80",  // byte outside ASCII
      "Zm9\0",    // NUL (length is 3 with strlen: also not a multiple of four)
      "Zm=v",     // padding before data
  };
  for (const char* text : bad) {
    EXPECT_EQ(base64_decode(text), std::nullopt) << text;
  }
  EXPECT_EQ(base64_decode(std::string_view("Zm9\0", 4)), std::nullopt);
}

TEST(Base64, DecodedSizeFollowsThePadding) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"", 0}, {"Zg==", 1}, {"Zm8=", 2}, {"Zm9v", 3}, {"Zm9vYg==", 4}, {"Zm9", 0}, {"Zm9vY", 0}};
  for (const auto& [text, size] : cases) EXPECT_EQ(base64_decoded_size(text), size) << text;
}

TEST(Base64, FailedAppendLeavesOutputUntouched) {
  std::string out = "kept";
  EXPECT_FALSE(base64_decode_append("Zm9vYmFy!!!!", out));
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(base64_decode_append("Zm9v", out));
  EXPECT_EQ(out, "keptfoo");
  base64_encode_append("ba", out);
  EXPECT_EQ(out, "keptfooYmE=");
}

}  // namespace
}  // namespace ombrel::core
