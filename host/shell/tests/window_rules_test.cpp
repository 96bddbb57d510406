/*
 * Pins down the rules of the app window, most of them as tables of inputs and expected answers.
 * Navigation, the app scheme, the automation switch and version parsing are plain calls whose
 * answer depends on the arguments. PageRestarts and DeepLinkReports keep state between calls, so
 * their tests depend on the order of the calls.
 */
#include "ombrel/shell/window_rules.h"

#include <gtest/gtest.h>

#include "ombrel/core/build_config.h"

namespace ombrel::shell {
namespace {

TEST(Navigation, WhatStaysWhatLeavesAndWhatIsIgnored) {
  struct Case {
    const char* uri;
    bool new_window;
    bool gesture;
    Navigation expected;
  };
  // The app's own pages stay, or load in this window when they ask for a new one. Mail links leave
  // even without a gesture, while web links need one. Schemes outside these are ignored even with
  // a gesture, and so is a host that merely begins with the app's host. Upper-case schemes are
  // treated like lower-case ones.
  const Case cases[] = {
      {"app://localhost/dashboard", false, false, Navigation::kStay},
      {"app://localhost/dashboard", true, true, Navigation::kLoadHere},
      {"app://localhost/dashboard", true, false, Navigation::kLoadHere},
      {"about:blank", false, false, Navigation::kStay},
      {"blob:app://localhost/0f1e", false, false, Navigation::kStay},
      {"data:text/plain,hi", false, false, Navigation::kStay},
      {"BLOB:app://localhost/0f1e", false, false, Navigation::kStay},
      {"blob:app://localhost/0f1e", true, true, Navigation::kIgnore},
      {"mailto:office@example.org", false, false, Navigation::kOpenOutside},
      {"MAILTO:office@example.org", true, false, Navigation::kOpenOutside},
      {"https://www.example.org/", false, true, Navigation::kOpenOutside},
      {"http://www.example.org/", true, true, Navigation::kOpenOutside},
      {"https://www.example.org/", false, false, Navigation::kIgnore},
      {"https://www.example.org/", true, false, Navigation::kIgnore},
      {"app://localhost.evil.example/", false, true, Navigation::kIgnore},
      {"file:///etc/passwd", false, true, Navigation::kIgnore},
      {"javascript:alert(1)", true, true, Navigation::kIgnore},
      {"ombrel://sign-in", false, true, Navigation::kIgnore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.uri) + (c.new_window ? " new window" : "") +
                 (c.gesture ? " gesture" : ""));
    EXPECT_EQ(decide_navigation("app://localhost", c.uri, c.new_window, c.gesture), c.expected);
  }
  // Without an origin no page is the app's own.
  EXPECT_EQ(decide_navigation("", "app://localhost/", false, true), Navigation::kIgnore);
}

TEST(AppScheme, ServesOnlyTheAppsOwnHost) {
  std::string asked;
  // Records the path it was asked for, so that the test can tell a call from a refusal made before
  // the server is reached.
  const FileServer serve = [&asked](std::string_view path) {
    asked = std::string(path);
    return ServedFile{200, "text/html", {{"Content-Security-Policy", "default-src 'self'"}}, "<p>"};
  };
  // The URI carries the query, but the file server must be asked for the bare path passed beside
  // it.
  ServedFile file = answer_app_scheme(serve, "app://localhost/dashboard?x=1", "/dashboard");
  EXPECT_EQ(asked, "/dashboard");
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, "<p>");
  ASSERT_EQ(file.headers.size(), 1u);

  for (const char* uri : {"app://elsewhere/index.html", "app://localhost.evil/index.html", ""}) {
    // Cleared each round; otherwise the path from an earlier call would look like a new one.
    asked.clear();
    file = answer_app_scheme(serve, uri, "/index.html");
    EXPECT_EQ(asked, "") << uri;
    EXPECT_EQ(file.status, 404) << uri;
    EXPECT_EQ(file.body, "Not found") << uri;
  }
  // With no file server set, even the app's own host gets a 404.
  file = answer_app_scheme(FileServer{}, "app://localhost/index.html", "/index.html");
  EXPECT_EQ(file.status, 404);
}

TEST(Automation, SwitchesOnlyInAutomationBuildsAndOnlyFirst) {
  struct Case {
    std::vector<std::string> argv;
    bool build;
    Automation expected;
  };
  // The switch counts when it is the first argument after the program name, is spelled exactly and
  // the build allows it. An empty argument list must give kOff too, so the code may not assume
  // that a program name is present.
  const Case cases[] = {
      {{"ombrel", "--automation"}, true, Automation::kSession},
      {{"ombrel", "--automation-single-instance"}, true, Automation::kSessionSingleInstance},
      {{"ombrel", "--automation"}, false, Automation::kOff},
      {{"ombrel", "--automation-single-instance"}, false, Automation::kOff},
      {{"ombrel"}, true, Automation::kOff},
      {{}, true, Automation::kOff},
      {{"ombrel", "ombrel://sign-in", "--automation"}, true, Automation::kOff},
      {{"ombrel", "--AUTOMATION"}, true, Automation::kOff},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(automation_switch(c.argv, c.build), c.expected)
        << (c.argv.size() > 1 ? c.argv[1] : "") << " " << c.build;
  }
}

TEST(Version, ThreeNumbersOrNothing) {
  using Numbers = std::array<unsigned, 3>;
  EXPECT_EQ(version_numbers("0.1.0"), (Numbers{0, 1, 0}));
  EXPECT_EQ(version_numbers("10.20.305"), (Numbers{10, 20, 305}));
  // Signs, spaces, empty parts and a missing or fourth number all give nothing. So does
  // 99999999999, which does not fit in a 32-bit unsigned and must not wrap round to some other
  // number.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "a.b.c", "1..2", "1.2.3 ", " 1.2.3", "-1.2.3",
                          "+1.2.3", "1.2.x", "99999999999.0.0"}) {
    EXPECT_EQ(version_numbers(bad), std::nullopt) << bad;
  }
  // What automation reports is the program's own version.
  EXPECT_TRUE(version_numbers(core::build::kVersion).has_value());
}

TEST(PageRestarts, ReloadsUntilThePageEndsThreeTimesWithinAMinute) {
  struct Case {
    std::vector<std::int64_t> ends_ms;
    std::vector<bool> reloads;
  };
  const Case cases[] = {
      {{0}, {true}},
      {{0, 1'000}, {true, true}},
      // The third end within the minute shows the notice, and so does every further one.
      {{0, 1'000, 2'000, 3'000}, {true, true, false, false}},
      // Ends a minute apart are each the first of their minute.
      {{0, 60'000, 120'000, 180'000}, {true, true, true, true}},
      // The first end leaves the window exactly a minute after it.
      {{0, 30'000, 59'999}, {true, true, false}},
      {{0, 30'000, 60'000}, {true, true, true}},
      // After the notice, a page that then keeps going for a minute reloads again.
      {{0, 1, 2, 70'000}, {true, true, false, true}},
  };
  for (const auto& c : cases) {
    // A new object for each case, so that ends from one case don't count in the next.
    PageRestarts restarts;
    std::vector<bool> got;
    // Times must go in ascending order. In the last case the ends at 0, 1 and 2 are over 60,000 ms
    // old at 70,000, so that end counts as the first again.
    for (std::int64_t at : c.ends_ms) got.push_back(restarts.reload_after_end(at));
    EXPECT_EQ(got, c.reloads) << ::testing::PrintToString(c.ends_ms);
  }
}

TEST(PageRestarts, TheNoticeLinksBackToThePageWithItsAddressEscaped) {
  // The ampersand has to become &amp; inside the href, and the notice works without any script.
  const std::string plain = page_ended_notice("app://localhost/dashboard?case=12&view=all");
  EXPECT_NE(plain.find("href=\"app://localhost/dashboard?case=12&amp;view=all\""),
            std::string::npos);
  EXPECT_NE(plain.find("Start again"), std::string::npos);
  EXPECT_EQ(plain.find("<script"), std::string::npos);

  // The address tries to close the attribute and open a script element; its quote and angle
  // brackets must come out as entities.
  const std::string hostile = page_ended_notice("app://localhost/\"><script>x()</script>");
  EXPECT_EQ(hostile.find("<script"), std::string::npos);
  EXPECT_NE(hostile.find("&quot;&gt;&lt;script&gt;"), std::string::npos);
}

// A link is passed on at once to whoever is subscribed and is not kept for later subscribers.
TEST(DeepLinkReports, ReportsALinkOfAConfiguredSchemeToEverySubscriber) {
  DeepLinkReports links;
  links.set_schemes({"ombrel"});
  std::vector<std::string> first, second;
  links.examine({"ombrel", "ombrel://sign-in"});  // nobody subscribed yet: lost
  links.subscribe([&first](const std::string& payload) { first.push_back(payload); });
  links.subscribe([&second](const std::string& payload) { second.push_back(payload); });
  links.examine({"/usr/bin/ombrel", "ombrel://sign-in?x=1"});
  links.examine({"/usr/bin/ombrel"});
  // A link followed by a further argument is not reported: the link must be the sole argument
  // after the program name.
  links.examine({"/usr/bin/ombrel", "ombrel://sign-in", "more"});
  links.examine({"/usr/bin/ombrel", "https://example.org/"});
  // Of the four calls made after subscribing, one yields a report. Its payload is a JSON array
  // holding the link.
  const std::vector<std::string> expected{R"(["ombrel://sign-in?x=1"])"};
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
}

}  // namespace
}  // namespace ombrel::shell
