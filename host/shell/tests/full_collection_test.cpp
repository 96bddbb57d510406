#include "full_collection.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrel::shell {
namespace {

double evaluate(JSGlobalContextRef js, const char* source) {
  JSStringRef script = JSStringCreateWithUTF8CString(source);
  JSValueRef exception = nullptr;
  JSValueRef value = JSEvaluateScript(js, script, nullptr, nullptr, 0, &exception);
  JSStringRelease(script);
  EXPECT_EQ(exception, nullptr) << source;
  return value ? JSValueToNumber(js, value, nullptr) : -1;
}

// The web process extension collects the page's heap with the engine's own full collection; an
// engine without it would leave the web process growing all day with nothing to say so.
TEST(FullCollection, TheEngineHasItAndTheContextLivesOnAfterIt) {
  const FullCollection full = find_full_collection();
  ASSERT_NE(full, nullptr) << kFullCollectionSymbol << " is missing from JavaScriptCore";

  JSGlobalContextRef js = JSGlobalContextCreate(nullptr);
  evaluate(js,
           "globalThis.kept = { n: 41 };"
           "for (let i = 0; i < 200000; i++) ({ i, text: 'garbage ' + i });"
           "0");
  full(js);
  EXPECT_EQ(evaluate(js, "kept.n + 1"), 42);
  JSGlobalContextRelease(js);
}

// Beside the collection the extension runs the engine's own memory release; without it the level
// the web process falls back to after each collection creeps up again. Only looked up here: the
// pressure handler it runs is the web process's own (made and given WebCore's release there), and
// made in a process without the web process's main run loop it would not start.
TEST(MemoryRelease, TheEngineHasBothHalves) {
  EXPECT_TRUE(MemoryRelease::find()) << kPressureHandlerSymbol << " or " << kReleaseMemorySymbol
                                     << " is missing from JavaScriptCore";
}

}  // namespace
}  // namespace ombrel::shell
