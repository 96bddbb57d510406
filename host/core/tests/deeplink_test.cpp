/*
 * Follows a link from the command line of a second launch to the actions of the running program.
 * The arguments are examined for a link, the result is written as a JSON report and read back, and
 * the URLs in it are turned into a list of actions. URL parsing is tested separately, because the
 * sign-in decision depends on how scheme and host come out of it.
 */
#include "ombrel/core/deeplink.h"

#include <gtest/gtest.h>

namespace ombrel::core {
namespace {

using A = HostAction;
const std::vector<std::string> kSchemes{"ombrel"};

struct UrlCase {
  std::string text;
  bool ok;
  std::string scheme;
  std::optional<std::string> host;
  std::string path;
};

// The scheme is always lowered, but the host only for a web scheme such as https: "SIGN-IN" keeps
// its case under ombrel. Outer white space is trimmed, and a tab inside the text is dropped,
// whereas a space in the host makes the URL invalid.
TEST(ParseUrl, SplitsSchemeHostAndPath) {
  const std::vector<UrlCase> cases = {
      {"ombrel://sign-in", true, "ombrel", "sign-in", ""},
      {"OMBREL://sign-in", true, "ombrel", "sign-in", ""},
      {"ombrel://SIGN-IN/", true, "ombrel", "SIGN-IN", "/"},
      {"ombrel://sign-in/after/reset?x=1#top", true, "ombrel", "sign-in", "/after/reset"},
      {"ombrel://user:pw@sign-in:8080/x", true, "ombrel", "sign-in", "/x"},
      {"ombrel:sign-in", true, "ombrel", std::nullopt, "sign-in"},
      {"ombrel:/sign-in", true, "ombrel", std::nullopt, "/sign-in"},
      {"ombrel:///sign-in", true, "ombrel", "", "/sign-in"},
      {"  ombrel://sign-in\n", true, "ombrel", "sign-in", ""},
      {"om\tbrel://sign-in", true, "ombrel", "sign-in", ""},
      {"HTTPS://Example.COM/a", true, "https", "example.com", "/a"},
      {"ombrel://sign in", false, "", std::nullopt, ""},
      {"ombrel://sign-in:port", false, "", std::nullopt, ""},
      {"ombrel://sign-in:99999", false, "", std::nullopt, ""},
      {"ombrel://[zz]", false, "", std::nullopt, ""},
      {"sign-in", false, "", std::nullopt, ""},
      {"/home/user/file.txt", false, "", std::nullopt, ""},
      {"1ombrel://sign-in", false, "", std::nullopt, ""},
      {"", false, "", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = parse_url(c.text);
    ASSERT_EQ(url.has_value(), c.ok);
    // A rejected text has no URL to look into, so the checks below would dereference an empty
    // optional.
    if (!c.ok) continue;
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->path, c.path);
  }
}

// Leading zeros of the port are dropped, so 0443 becomes "443", while the query keeps its percent
// escapes undecoded.
TEST(ParseUrl, KeepsQueryFragmentAndPort) {
  auto url = parse_url("ombrel://sign-in:0443/p?token=a%20b#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->port, "443");
  EXPECT_EQ(url->query, "token=a%20b");
  EXPECT_EQ(url->fragment, "frag");
}

// What the running copy does for a second copy's command line: the deep-link facility's
// examination and report, then focusing the window.
std::vector<A> second_launch(const std::vector<std::string>& argv) {
  std::vector<A> actions;
  if (auto report = examine_command_line(argv, kSchemes)) {
    auto urls = read_deep_link_report(write_deep_link_report(*report));
    if (urls) actions = plan_deep_links(*urls);
  }
  // Added whether or not a link was found, so a launch with a link lists the focus action twice:
  // once from the plan and once from here.
  actions.push_back(A::kFocusMainWindow);
  return actions;
}

// A link counts only as the sole argument after the program name; an extra flag on either side
// leaves plain focusing. The host must match "sign-in" in exact case, and "ombrel:sign-in" does
// not qualify because there the words are a path.
TEST(SecondLaunch, FocusesAlwaysAndSignsInOnlyForTheSignInLink) {
  const std::string exe = "/opt/ombrel/ombrel";
  const std::vector<A> focus_only = {A::kFocusMainWindow};
  const std::vector<A> focus_only_link = {A::kFocusMainWindow, A::kFocusMainWindow};
  const std::vector<A> sign_in = {A::kFocusMainWindow, A::kEmitSignIn, A::kFocusMainWindow};
  const std::vector<std::pair<std::vector<std::string>, std::vector<A>>> cases = {
      {{exe}, focus_only},
      {{}, focus_only},
      {{exe, "ombrel://sign-in"}, sign_in},
      {{exe, "ombrel://sign-in?next=%2Fdashboard"}, sign_in},
      {{exe, "ombrel://sign-in/after-reset"}, sign_in},
      {{exe, "Ombrel://sign-in"}, sign_in},
      {{exe, "ombrel://SIGN-IN"}, focus_only_link},
      {{exe, "ombrel:sign-in"}, focus_only_link},
      {{exe, "ombrel://inbox"}, focus_only_link},
      {{exe, "ombrel://sign-in", "--extra"}, focus_only},
      {{exe, "--flag", "ombrel://sign-in"}, focus_only},
      {{exe, "https://sign-in"}, focus_only},
      {{exe, "mailto:someone@example.com"}, focus_only},
      {{exe, "not a url"}, focus_only},
      {{exe, "/tmp/ombrel://sign-in"}, focus_only},
  };
  for (const auto& [argv, want] : cases) {
    SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(no argument)");
    EXPECT_EQ(second_launch(argv), want);
  }
}

// Even an empty list focuses the window, and two sign-in links in one report still give a single
// sign-in event.
TEST(DeepLinks, AtMostOneEventPerReport) {
  EXPECT_EQ(plan_deep_links({}), std::vector<A>{A::kFocusMainWindow});
  EXPECT_EQ(plan_deep_links({"ombrel://inbox", "ombrel://sign-in", "ombrel://sign-in"}),
            (std::vector<A>{A::kFocusMainWindow, A::kEmitSignIn}));
}

// Only a JSON array made up wholly of strings is accepted; one null or number rejects the whole
// report. The quotes and the non-ASCII character check that escaping survives the round trip.
TEST(DeepLinkReport, RoundTripsAndRejectsOtherPayloads) {
  const std::vector<std::string> urls = {"ombrel://sign-in?a=\"b\"", "ombrel://x/\xc3\xa9"};
  EXPECT_EQ(read_deep_link_report(write_deep_link_report(urls)), urls);
  for (const char* bad : {"", "null", "\"ombrel://sign-in\"", "[1]", "[\"a\", null]",
                          "{\"0\":\"a\"}", "[\"ombrel://sign-in\""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(read_deep_link_report(bad));
  }
}

}  // namespace
}  // namespace ombrel::core
