#pragma once
// The engine's full, synchronous collection of a script context's heap: what the engine itself
// runs when memory runs short. JavaScriptCore exports it outside its public headers, so it is
// looked up at run time; the public JSGarbageCollect only brings the next full collection forward,
// which leaves the web process as large as before.

#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>

namespace ombrel::shell {

inline constexpr const char* kFullCollectionSymbol = "JSSynchronousGarbageCollectForDebugging";

using FullCollection = void (*)(JSContextRef);

// Null when the engine in this process has no such function.
inline FullCollection find_full_collection() {
  return reinterpret_cast<FullCollection>(dlsym(RTLD_DEFAULT, kFullCollectionSymbol));
}

}  // namespace ombrel::shell
