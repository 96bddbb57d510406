#pragma once
// What the engine itself runs in the web process when memory runs short, for the web extension to
// run when the page has been quiet. JavaScriptCore exports both outside its public headers, so
// they are looked up at run time.
//
// - The full, synchronous collection of a script context's heap; the public JSGarbageCollect only
//   brings the next full collection forward, which leaves the web process as large as before.
// - The memory release of a critical memory warning: WebCore drops its caches (style resolvers,
//   computed values, decoded resources, fonts, query results, glyph lists), throws the compiled
//   script code away (compiled again when it next runs), collects the script heap in full and hands
//   the allocator's free pages back to the system. The full collection alone leaves what the page
//   built up in those: the web process's level after each collection crept up over a working day.

#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>

namespace ombrel::shell {

inline constexpr const char* kFullCollectionSymbol = "JSSynchronousGarbageCollectForDebugging";

using FullCollection = void (*)(JSContextRef);

// Null when the engine in this process has no such function.
inline FullCollection find_full_collection() {
  return reinterpret_cast<FullCollection>(dlsym(RTLD_DEFAULT, kFullCollectionSymbol));
}

// WTF::MemoryPressureHandler::singleton() and its releaseMemory(Critical, Synchronous).
inline constexpr const char* kPressureHandlerSymbol = "_ZN3WTF21MemoryPressureHandler9singletonEv";
inline constexpr const char* kReleaseMemorySymbol =
    "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE";

class MemoryRelease {
 public:
  // Empty when the engine in this process lacks either half.
  static MemoryRelease find() {
    MemoryRelease found;
    found.handler_ = reinterpret_cast<Handler>(dlsym(RTLD_DEFAULT, kPressureHandlerSymbol));
    found.release_ = reinterpret_cast<Release>(dlsym(RTLD_DEFAULT, kReleaseMemorySymbol));
    return found;
  }

  explicit operator bool() const { return handler_ != nullptr && release_ != nullptr; }

  // As for a critical warning, done before it returns. For the web process only, where the engine
  // has made the pressure handler and given it WebCore's release.
  void operator()() const { release_(handler_(), /*critical=*/true, /*synchronous=*/true); }

 private:
  // releaseMemory is a member function: the handler is its first argument; both enums are bools.
  using Handler = void* (*)();
  using Release = void (*)(void*, bool, bool);
  Handler handler_ = nullptr;
  Release release_ = nullptr;
};

}  // namespace ombrel::shell
