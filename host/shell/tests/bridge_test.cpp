/*
 * Drives the shell's bridge from the outside: a message enters with a window label and the page's
 * address, and the decision that comes back is either a finished result or a job for a worker. The
 * fixture builds a bridge with two commands and two windows, and its helpers flatten a decision to
 * a string so that tables of cases can be compared directly. The managed int has to exist before
 * the main-thread command runs, because that command counts its runs in it. The remaining tests
 * work without the fixture on origins, permissions, the store for handed-over bytes (with a clock
 * the test moves by hand) and the shaping of replies into raw bytes or Base64 text.
 */
#include "ombrel/shell/bridge.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "ombrel/core/base64.h"

namespace ombrel::shell {
namespace {

// A deny beats an allow: "other" holds both identifiers for api_request and is refused. A command
// or window the table does not mention is refused as well, so the default is no. check() converts
// to true when it has something to report, here a granted identifier that is missing from the
// defined ones.
TEST(Permissions, AllowNeedsTheGrantAndNoDeny) {
  PermissionTable table;
  table.defined = {"allow-api-request", "deny-api-request", "allow-clear-api-cache",
                   "deny-clear-api-cache"};
  table.granted["main"] = {"allow-api-request", "allow-clear-api-cache"};
  table.granted["other"] = {"allow-api-request", "deny-api-request"};
  EXPECT_TRUE(table.allows("main", "api_request"));
  EXPECT_TRUE(table.allows("main", "clear_api_cache"));
  EXPECT_FALSE(table.allows("main", "drop_tables"));
  EXPECT_FALSE(table.allows("other", "api_request"));
  EXPECT_FALSE(table.allows("other", "clear_api_cache"));
  EXPECT_FALSE(table.allows("nobody", "api_request"));
  EXPECT_FALSE(table.check());
  table.granted["main"].insert("allow-everything");
  EXPECT_TRUE(table.check());
}

TEST(StateRegistry, HandsOutManagedStateByType) {
  StateRegistry registry;
  registry.manage(std::make_shared<int>(7));
  registry.manage(std::make_shared<std::string>("x"));
  EXPECT_EQ(registry.get<int>(), 7);
  EXPECT_EQ(registry.get<std::string>(), "x");
  // EXPECT_EXIT runs its statement in a child process, so the exit with code 101 does not end the
  // test program and this registry still holds the 7.
  EXPECT_EXIT(registry.manage(std::make_shared<int>(8)), testing::ExitedWithCode(101),
              "state managed twice");
}

TEST(StateRegistry, StateNeverManagedIsAProgrammingError) {
  StateRegistry registry;
  EXPECT_EXIT(registry.get<double>(), testing::ExitedWithCode(101), "state not managed");
}

TEST(Permissions, IdentifiersUseDashes) {
  EXPECT_EQ(allow_permission("api_request"), "allow-api-request");
  EXPECT_EQ(deny_permission("clear_api_cache"), "deny-clear-api-cache");
  EXPECT_EQ(allow_permission("x"), "allow-x");
}

// The origin runs from the scheme to the end of host and port, cut at the path or the fragment.
// The whole host is kept, so a longer host that merely begins with "localhost" yields a different
// origin. An address without "://", such as about:blank, yields none.
TEST(OriginOf, SchemeHostAndPort) {
  const std::pair<const char*, const char*> cases[] = {
      {"app://localhost/index.html", "app://localhost"},
      {"app://localhost", "app://localhost"},
      {"http://127.0.0.1:1420/dashboard?x=1", "http://127.0.0.1:1420"},
      {"app://localhost#top", "app://localhost"},
      {"app://localhost.evil.example/", "app://localhost.evil.example"},
      {"about:blank", ""},
      {"", ""},
  };
  for (const auto& [uri, origin] : cases) EXPECT_EQ(origin_of(uri), origin) << uri;
}

// A bridge like the program's: a worker command, a main-thread command, the window "main" with
// every permission and the window "other" whose grant is taken back by a deny.
class BridgeTest : public testing::Test {
 protected:
  // Both commands have the same two stages: a check that looks at the arguments and returns either
  // a task or an error text, and the task that does the work. The int managed first is what the
  // second command looks up; asking the registry for a type it does not hold would end the
  // process.
  void SetUp() override {
    bridge_.state().manage(std::make_shared<int>(0));
    Command work{
        "work", CommandThread::kWorker,
        [](nlohmann::json& args, const StateRegistry&) -> std::variant<Command::Task, std::string> {
          if (args.contains("refuse")) return std::string("invalid args: refused");
          if (args.contains("throw_in_check")) throw std::runtime_error("check");
          // The flag is copied into the task, so the task needs nothing from args once the check
          // has returned.
          const bool fail = args.contains("throw_in_task");
          return Command::Task([fail](BytesOutlet*) -> CommandResult {
            if (fail) throw std::runtime_error("task");
            return CommandValue{"{\"done\":true}"};
          });
        }};
    Command clear{"clear", CommandThread::kMain,
                  [](nlohmann::json&,
                     const StateRegistry& state) -> std::variant<Command::Task, std::string> {
                    // The task captures a reference to the managed int itself, not a copy, so the
                    // tests can read the number of runs through state().
                    int& runs = state.get<int>();
                    return Command::Task([&runs](BytesOutlet*) -> CommandResult {
                      ++runs;
                      return CommandValue{"null"};
                    });
                  }};
    bridge_.add_command(std::move(work));
    bridge_.add_command(std::move(clear));
    PermissionTable permissions;
    for (const char* command : {"work", "clear"}) {
      permissions.defined.insert(allow_permission(command));
      permissions.defined.insert(deny_permission(command));
    }
    // The windows differ on purpose: "other" is refused work because of the deny, and refused
    // clear because nothing grants it.
    permissions.granted["main"] = {"allow-work", "allow-clear"};
    permissions.granted["other"] = {"allow-work", "deny-work"};
    permissions.events_allowed["main"] = true;
    permissions.events_allowed["other"] = false;
    bridge_.configure("app://localhost", permissions);
  }

  // Parsing happens here, so a malformed literal in a test throws instead of reaching the bridge.
  // The page defaults to one of the configured origin; tests about foreign pages pass their own.
  Decision receive(const std::string& label, const std::string& message,
                   const std::string& page = "app://localhost/index.html") {
    return bridge_.receive(label, page, nlohmann::json::parse(message));
  }
  // Returns a marker instead of throwing when the decision is a worker job or a success, so a
  // message that was wrongly accepted shows up as a readable mismatch in the table tests.
  static std::string refusal(const Decision& decision) {
    const auto* result = std::get_if<CommandResult>(&decision);
    if (!result || !std::holds_alternative<CommandError>(*result)) return "<no refusal>";
    return std::get<CommandError>(*result).message;
  }
  // The counterpart for successes. A worker job also gives the marker, since it has no value until
  // run() has been called on it.
  static std::string value(const Decision& decision) {
    const auto* result = std::get_if<CommandResult>(&decision);
    if (!result || !std::holds_alternative<CommandValue>(*result)) return "<no value>";
    return std::get<CommandValue>(*result).json;
  }

  // GoogleTest constructs the fixture anew for each test, so run counts and subscriptions do not
  // carry over from one test to the next.
  Bridge bridge_;
};

// The rows also pin the order of the checks. A listen without its event from a foreign page is
// refused for the page, not for the argument. An unknown command is reported as unknown even
// though the window has no grant for it either.
TEST_F(BridgeTest, RefusesWithItsOwnTexts) {
  struct Case {
    const char* label;
    const char* page;
    const char* message;
    const char* refusal;
  };
  // One character past the limit, the shortest name that must be refused; the subscription test
  // accepts a name of exactly the limit.
  const std::string long_event = std::string(kMaxEventNameLength + 1, 'e');
  // The last row of the table keeps a pointer into this string, so it must stay alive and
  // unchanged until the loop is over.
  const std::string long_listen = R"({"cmd":"listen","args":{"event":")" + long_event + "\"}}";
  const Case cases[] = {
      {"main", "https://casework.example/", R"({"cmd":"clear"})",
       "bridge: messages are accepted only from the program's own pages"},
      {"main", "", R"({"cmd":"clear"})",
       "bridge: messages are accepted only from the program's own pages"},
      {"main", "app://localhost.evil.example/", R"({"cmd":"clear"})",
       "bridge: messages are accepted only from the program's own pages"},
      {"main", "https://casework.example/", R"({"cmd":"listen","args":{}})",
       "bridge: messages are accepted only from the program's own pages"},
      {"main", "app://localhost/", "null", "bridge: a message is an object with a string \"cmd\""},
      {"main", "app://localhost/", R"({"args":{}})",
       "bridge: a message is an object with a string \"cmd\""},
      {"main", "app://localhost/", R"({"cmd":5})",
       "bridge: a message is an object with a string \"cmd\""},
      {"main", "app://localhost/", R"({"cmd":"work","args":[]})",
       "bridge: \"args\" of work must be an object"},
      {"main", "app://localhost/", R"({"cmd":"listen","args":"x"})",
       "bridge: \"args\" of listen must be an object"},
      {"main", "app://localhost/", R"({"cmd":"drop_tables","args":{}})",
       "bridge: unknown command drop_tables"},
      {"other", "app://localhost/", R"({"cmd":"work","args":{}})",
       "bridge: command work is not allowed in window \"other\""},
      {"other", "app://localhost/", R"({"cmd":"clear"})",
       "bridge: command clear is not allowed in window \"other\""},
      {"ghost", "app://localhost/", R"({"cmd":"work"})",
       "bridge: command work is not allowed in window \"ghost\""},
      {"other", "app://localhost/", R"({"cmd":"listen","args":{"event":"e"}})",
       "bridge: window \"other\" may not subscribe to events"},
      {"ghost", "app://localhost/", R"({"cmd":"unlisten","args":{"event":"e"}})",
       "bridge: window \"ghost\" may not subscribe to events"},
      {"main", "app://localhost/", R"({"cmd":"listen","args":{}})",
       "bridge: listen needs the argument \"event\" (a non-empty string)"},
      {"main", "app://localhost/", R"({"cmd":"listen"})",
       "bridge: listen needs the argument \"event\" (a non-empty string)"},
      {"main", "app://localhost/", R"({"cmd":"unlisten","args":{"event":5}})",
       "bridge: unlisten needs the argument \"event\" (a non-empty string)"},
      {"main", "app://localhost/", R"({"cmd":"listen","args":{"event":""}})",
       "bridge: listen needs the argument \"event\" (a non-empty string)"},
      {"main", "app://localhost/", long_listen.c_str(), "bridge: event name too long"},
  };
  for (const auto& c : cases) {
    // The trace is cut to 80 characters of the message, which keeps the row with the overlong
    // event name from flooding the output.
    SCOPED_TRACE(std::string(c.label) + " " + c.page + " " + std::string(c.message).substr(0, 80));
    // The helper takes the message before the page, while the rows list the page first; swapping
    // the two would still compile, as both are strings.
    EXPECT_EQ(refusal(receive(c.label, c.message, c.page)), c.refusal);
  }
  // An absent message cannot be written as JSON text, so this case bypasses the helper and calls
  // the bridge directly.
  EXPECT_EQ(refusal(bridge_.receive("main", "app://localhost/", std::nullopt)),
            "bridge: the message is nested too deeply (or refers to itself)");
  // Nothing refused ran or subscribed.
  EXPECT_EQ(bridge_.state().get<int>(), 0);
  // A refused listen must leave no trace: neither the name sent by the window without event rights
  // nor the overlong one is recorded for "main".
  EXPECT_FALSE(bridge_.listens("main", "e"));
  EXPECT_FALSE(bridge_.listens("main", long_event));
}

TEST_F(BridgeTest, WorkerCommandsGoToAWorkerAndMainCommandsRunAtOnce) {
  // Only the contents of "args" reach the job, unchanged; the unknown member "extra" beside it is
  // ignored and causes no refusal.
  Decision work = receive("main", R"({"cmd":"work","args":{"x":[1,2]},"extra":true})");
  ASSERT_TRUE(std::holds_alternative<WorkerJob>(work));
  EXPECT_EQ(std::get<WorkerJob>(work).command->name, "work");
  EXPECT_EQ(std::get<WorkerJob>(work).args, nlohmann::json::parse(R"({"x":[1,2]})"));
  // Receiving the message ran nothing on the main-thread side, so the counter is still at its
  // starting value.
  EXPECT_EQ(bridge_.state().get<int>(), 0);

  Decision bare = receive("main", R"({"cmd":"work"})");
  ASSERT_TRUE(std::holds_alternative<WorkerJob>(bare));
  // A message without "args" is treated as if it had sent an empty object, so a command's check
  // can rely on getting an object.
  EXPECT_EQ(std::get<WorkerJob>(bare).args, nlohmann::json::object());

  EXPECT_EQ(value(receive("main", R"({"cmd":"clear","args":{}})")), "null");
  EXPECT_EQ(value(receive("main", R"({"cmd":"clear"})")), "null");
  // Both clear messages ran inside receive(), one with "args" and one without, so the count has
  // gone from 0 to 2 without any call to run().
  EXPECT_EQ(bridge_.state().get<int>(), 2);
}

// A text returned by the check reaches the page word for word, whereas an exception from either
// stage is replaced by one general text. The "check" and "task" messages of the exceptions must
// therefore not appear in a result.
TEST_F(BridgeTest, WorkerRunsCheckThenTaskAndTurnsFaultsIntoRequestFailed) {
  struct Case {
    const char* args;
    std::variant<std::string, CommandError> expected;  // JSON text of the value, or the error
  };
  const Case cases[] = {
      {R"({})", std::string("{\"done\":true}")},
      {R"({"refuse":1})", CommandError{"invalid args: refused"}},
      {R"({"throw_in_check":1})", CommandError{"Request failed."}},
      {R"({"throw_in_task":1})", CommandError{"Request failed."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Decision decision = receive("main", std::string(R"({"cmd":"work","args":)") + c.args + "}");
    // Even the arguments the check will refuse produce a job: receive() leaves the check of a
    // worker command to run(), so that it happens on the worker too.
    ASSERT_TRUE(std::holds_alternative<WorkerJob>(decision));
    CommandResult result = bridge_.run(std::get<WorkerJob>(decision));
    if (const auto* json = std::get_if<std::string>(&c.expected)) {
      ASSERT_TRUE(std::holds_alternative<CommandValue>(result));
      EXPECT_EQ(std::get<CommandValue>(result).json, *json);
    } else {
      ASSERT_TRUE(std::holds_alternative<CommandError>(result));
      EXPECT_EQ(std::get<CommandError>(result).message, std::get<CommandError>(c.expected).message);
    }
  }
}

TEST_F(BridgeTest, SubscriptionsArePerWindowPageAndEndWithIt) {
  EXPECT_EQ(value(receive("main", R"({"cmd":"listen","args":{"event":"ombrel://sign-in"}})")),
            "null");
  // Exactly the longest name allowed, which fixes the limit as inclusive together with the refusal
  // of one character more.
  const std::string longest(kMaxEventNameLength, 'n');
  EXPECT_EQ(value(receive("main", R"({"cmd":"listen","args":{"event":")" + longest + "\"}}")),
            "null");
  EXPECT_TRUE(bridge_.listens("main", "ombrel://sign-in"));
  EXPECT_TRUE(bridge_.listens("main", longest));
  EXPECT_FALSE(bridge_.listens("other", "ombrel://sign-in"));
  EXPECT_FALSE(bridge_.listens("main", "ombrel://sign-out"));

  EXPECT_EQ(value(receive("main", R"({"cmd":"unlisten","args":{"event":"ombrel://sign-in"}})")),
            "null");
  EXPECT_FALSE(bridge_.listens("main", "ombrel://sign-in"));
  // Unlisten removes just the named event; the other subscription of the same window survives
  // until the whole window is forgotten below.
  EXPECT_TRUE(bridge_.listens("main", longest));
  // Unlistening to what was never listened to is no error.
  EXPECT_EQ(value(receive("main", R"({"cmd":"unlisten","args":{"event":"never"}})")), "null");

  bridge_.forget_subscriptions("main");  // a new document
  EXPECT_FALSE(bridge_.listens("main", longest));
}

TEST_F(BridgeTest, ACommandRegisteredTwiceIsAProgrammingError) {
  // The name alone decides, so an empty handler and a different thread are enough to provoke the
  // clash with the fixture's "work".
  EXPECT_EXIT(bridge_.add_command(Command{"work", CommandThread::kMain, {}}),
              testing::ExitedWithCode(101), "command registered twice: work");
}

// Before configure() no page counts as the program's own, not even one whose address yields no
// origin: two missing origins must not be taken for a match.
TEST(BridgeOrigin, NoOriginAdmitsNoPage) {
  Bridge bridge;
  EXPECT_FALSE(bridge.is_own_origin("app://localhost/"));
  EXPECT_FALSE(bridge.is_own_origin(""));
  bridge.configure("http://127.0.0.1:1420", {});
  EXPECT_TRUE(bridge.is_own_origin("http://127.0.0.1:1420/dashboard"));
  // Port 14200 begins with the digits of 1420, so a comparison by prefix would let this page in.
  EXPECT_FALSE(bridge.is_own_origin("http://127.0.0.1:14200/"));
  EXPECT_FALSE(bridge.is_own_origin("app://localhost/"));
}

// The factor 7 shares no divisor with 251, so the values 0 to 250 each occur once before the
// pattern repeats: 0, 7, 14 and so on, with index 36 giving 252 % 251 = 1. Bytes shifted or lost
// by less than a full period therefore show in a comparison.
std::string bytes_of(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

// Empty bytes are a valid entry with an id of their own, so taking them gives an empty string,
// while an unknown or already used id gives nullopt. Callers have to test the optional and not the
// length.
TEST(HandedBytes, TakenOnceByTheirIdAndForgottenThen) {
  HandedBytes kept;
  const auto a = kept.put(std::string(1000, 'a'));
  const auto b = kept.put("");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(kept.total(), 1000u);
  EXPECT_EQ(kept.take("unknown"), std::nullopt);
  EXPECT_EQ(kept.take(*a), std::string(1000, 'a'));
  EXPECT_EQ(kept.take(*a), std::nullopt);
  EXPECT_EQ(kept.take(*b), "");
  EXPECT_EQ(kept.total(), 0u);
}

TEST(HandedBytes, BytesNobodyTookAreDroppedAfterAWhile) {
  auto now = std::chrono::steady_clock::time_point{};
  // The clock reads the local variable by reference, so moving that variable is all it takes to
  // let time pass for the store.
  HandedBytes kept([&] { return now; });
  const auto old = kept.put("old");
  now += HandedBytes::kKeep - std::chrono::seconds(1);
  const auto fresh = kept.put("fresh");
  now += std::chrono::seconds(1);
  // At this moment the old entry is exactly kKeep old and already gone, while the fresh one is one
  // second old. The keeping time is thus an exclusive bound.
  EXPECT_EQ(kept.take(*old), std::nullopt);
  EXPECT_EQ(kept.take(*fresh), "fresh");
}

// The limit applies to the sum of all entries and may be reached exactly. With 10 bytes left, 11
// are refused and 10 fit; a refused put leaves the stored entries alone, and taking the big one
// makes room again.
TEST(HandedBytes, KeepsNoMoreThanItsLimitInAll) {
  HandedBytes kept;
  const auto big = kept.put(std::string(HandedBytes::kMaxTotal - 10, 'x'));
  ASSERT_TRUE(big);
  EXPECT_EQ(kept.put(std::string(11, 'y')), std::nullopt);
  EXPECT_TRUE(kept.put(std::string(10, 'y')));
  ASSERT_TRUE(kept.take(*big));
  EXPECT_TRUE(kept.put(std::string(11, 'y')));
}

// Method and path must both match exactly; even a trailing slash makes it a different request.
TEST(HandedBytes, ThePostOfTheHandOverPathOnly) {
  EXPECT_TRUE(is_bytes_handover("POST", "/host-bytes"));
  EXPECT_FALSE(is_bytes_handover("GET", "/host-bytes"));
  EXPECT_FALSE(is_bytes_handover("POST", "/host-bytes/"));
  EXPECT_FALSE(is_bytes_handover("POST", "/index.html"));
}

TEST(HandedBytes, TheSizeThePageSaysItSendsAndThePartItContinues) {
  const std::string id(32, 'a');
  const std::string base = "app://localhost/host-bytes?size=";
  struct Case {
    std::string uri;
    std::optional<std::size_t> size;
    std::string to;
  };
  // The query has a fixed shape: size comes first, in digits that fit the type, optionally
  // followed by a "to" of 32 lowercase hexadecimal digits. Anything else rejects the whole query
  // instead of dropping the odd part, and a fragment is ignored.
  const std::vector<Case> cases = {
      {base + "26214400", 26214400u, ""},
      {base + "0", 0u, ""},
      {base + "4194304&to=" + id, 4194304u, id},
      {base + "5&to=0123456789abcdef0123456789abcdef#x", 5u, "0123456789abcdef0123456789abcdef"},
      {"app://localhost/host-bytes", std::nullopt, ""},
      {base, std::nullopt, ""},
      {base + "-1", std::nullopt, ""},
      {base + "1x", std::nullopt, ""},
      {"app://localhost/host-bytes?n=1&size=2", std::nullopt, ""},
      {base + "99999999999999999999999", std::nullopt, ""},
      {base + "1&to=", std::nullopt, ""},
      {base + "1&to=" + std::string(31, 'a'), std::nullopt, ""},
      {base + "1&to=" + std::string(32, 'A'), std::nullopt, ""},
      {base + "1&to=../" + std::string(29, 'a'), std::nullopt, ""},
      {base + "1&from=" + id, std::nullopt, ""},
      {base + "&to=" + id, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto parsed = handover_query(c.uri);
    // Asserting first that both sides agree on having a value makes it sound to dereference the
    // expected size further down.
    ASSERT_EQ(parsed.has_value(), c.size.has_value()) << c.uri;
    if (!parsed) continue;
    EXPECT_EQ(parsed->size, *c.size) << c.uri;
    EXPECT_EQ(parsed->to, c.to) << c.uri;
  }
}

TEST(HandedBytes, PartsAddUpUnderTheFirstPartsId) {
  HandedBytes kept;
  const auto id = kept.put("first ");
  ASSERT_TRUE(id);
  EXPECT_TRUE(kept.append(*id, "second "));
  EXPECT_TRUE(kept.append(*id, ""));
  EXPECT_TRUE(kept.append(*id, "third"));
  EXPECT_FALSE(kept.append(std::string(32, 'f'), "stray"));
  // The parts count together, 6 + 7 + 0 + 5 = 18, and the stray part with an unknown id adds
  // nothing.
  EXPECT_EQ(kept.total(), 18u);
  EXPECT_EQ(kept.take(*id), "first second third");
  // Once taken, a late part finds nothing to continue.
  EXPECT_FALSE(kept.append(*id, "late"));
  EXPECT_EQ(kept.total(), 0u);
}

// The part would bring the total to one byte over the limit. Unlike a refused put, a refused
// append also discards what was stored under that id, so no incomplete file can be taken later.
TEST(HandedBytes, APartPastTheLimitDropsTheWholeFile) {
  HandedBytes kept;
  const auto id = kept.put(std::string(HandedBytes::kMaxTotal - 10, 'x'));
  ASSERT_TRUE(id);
  EXPECT_FALSE(kept.append(*id, std::string(11, 'y')));
  EXPECT_EQ(kept.total(), 0u);
  EXPECT_EQ(kept.take(*id), std::nullopt);
}

TEST(HandedBytes, EachPartKeepsTheFileFromExpiring) {
  auto now = std::chrono::steady_clock::time_point{};
  HandedBytes kept([&] { return now; });
  const auto id = kept.put("a");
  now += HandedBytes::kKeep - std::chrono::seconds(1);
  EXPECT_TRUE(kept.append(*id, "b"));
  now += HandedBytes::kKeep - std::chrono::seconds(1);
  // Nearly two keeping times have passed since the first part but one second less than kKeep since
  // the second, so the age is counted from the latest append.
  EXPECT_EQ(kept.take(*id), "ab");
}

// The accessor and the state registry lead to the same store, so bytes put in through one can be
// taken by a command through the other.
TEST(HandedBytes, EveryBridgeManagesOneForItsCommands) {
  Bridge bridge;
  const auto id = bridge.handed_bytes().put("bytes");
  EXPECT_EQ(bridge.state().get<HandedBytes>().take(*id), "bytes");
}

TEST(PrepareReply, LargeMembersKeepTheirBytesForACarrierOthersBecomeBase64) {
  // From 98302 bytes on, the Base64 text (padding included) is 128 KiB or longer.
  struct Case {
    std::size_t size;
    bool carrier;
    bool carried;
  };
  // Base64 makes 4 characters of each started group of 3 bytes. 98301 bytes are 32767 groups and
  // 131068 characters; one byte more starts another group and reaches 131072, which is 128 KiB.
  // The size alone is not enough, as the rows without a carrier show.
  const Case cases[] = {
      {0, true, false},      {1, true, false},    {98301, true, false},   {98302, true, true},
      {98302, false, false}, {98304, true, true}, {3u << 20, true, true}, {3u << 20, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.carrier ? " with carrier" : " without"));
    EXPECT_EQ(carry_as_bytes(c.size), c.size >= 98302);
    const std::string bytes = bytes_of(c.size);
    Reply reply =
        prepare_reply(CommandValue{R"({"status":200,"body":""})", {{"body", bytes}}}, c.carrier);
    // The JSON is passed on untouched with its empty body; the member's contents travel beside it
    // under its name.
    EXPECT_EQ(reply.json, R"({"status":200,"body":""})");
    ASSERT_EQ(reply.members.size(), 1u);
    ReplyMember& member = reply.members[0];
    EXPECT_EQ(member.name, "body");
    EXPECT_EQ(member.carried, c.carried);
    if (c.carried) {
      // Comparing inside EXPECT_TRUE keeps a failure from printing up to 3 MiB of binary data.
      EXPECT_TRUE(member.bytes == bytes);
      EXPECT_TRUE(member.text.empty());
      send_as_text(member);  // the page did not take them
      EXPECT_FALSE(member.carried);
      EXPECT_TRUE(member.bytes.empty());
    } else {
      EXPECT_TRUE(member.bytes.empty());
    }
    // Both routes end in the same text, whether the member was encoded at once or only after the
    // page had declined the bytes.
    EXPECT_TRUE(member.text == core::base64_encode(bytes));
  }
}

TEST(PrepareReply, EveryMemberInOrderAndAnswersWithoutMembersUnchanged) {
  // The explicit length is needed for the last member, since a string made from the bare literal
  // would stop at the zero byte and be empty.
  Reply reply = prepare_reply(
      CommandValue{"{}", {{"a", "hi"}, {"b", bytes_of(100000)}, {"c", std::string("\0", 1)}}},
      true);
  ASSERT_EQ(reply.members.size(), 3u);
  EXPECT_EQ(reply.members[0].name, "a");
  EXPECT_EQ(reply.members[0].text, "aGk=");
  EXPECT_TRUE(reply.members[1].carried);
  EXPECT_EQ(reply.members[2].text, "AA==");
  // Sending as text what is text already changes nothing.
  send_as_text(reply.members[0]);
  EXPECT_EQ(reply.members[0].text, "aGk=");

  // A member that went to the outlet has neither text nor bytes; the page refused its parts, so
  // its bytes, read back, go as text.
  Reply parted = prepare_reply(CommandValue{"{}", {{"body", "", true}}}, true);
  ASSERT_TRUE(parted.members[0].in_parts);
  EXPECT_TRUE(parted.members[0].text.empty());
  EXPECT_FALSE(parted.members[0].carried);
  // The bytes have to be back in the member before the call, because send_as_text() encodes what
  // it finds there; it then clears in_parts as well.
  parted.members[0].bytes = "hi";
  send_as_text(parted.members[0]);
  EXPECT_EQ(parted.members[0].text, "aGk=");
  EXPECT_FALSE(parted.members[0].in_parts);

  Reply none = prepare_reply(CommandValue{"null"}, true);
  EXPECT_EQ(none.json, "null");
  EXPECT_TRUE(none.members.empty());
}

}  // namespace
}  // namespace ombrel::shell
