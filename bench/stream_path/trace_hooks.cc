// Records every function entered and left into the file that SKAVN_TRACE names, for
// stream_path.py: the build that counts the functions one stream passes is compiled with
// -finstrument-functions and linked with this. Without SKAVN_TRACE nothing is recorded.
#include <cstdio>
#include <cstdlib>

namespace {

FILE* TraceFile() {
  static FILE* file = [] {
    const char* path = std::getenv("SKAVN_TRACE");
    return path ? std::fopen(path, "w") : nullptr;
  }();
  return file;
}

}  // namespace

extern "C" {

__attribute__((no_instrument_function)) void __cyg_profile_func_enter(void* function, void*) {
  if (FILE* file = TraceFile()) std::fprintf(file, "> %p\n", function);
}

__attribute__((no_instrument_function)) void __cyg_profile_func_exit(void* function, void*) {
  if (FILE* file = TraceFile()) std::fprintf(file, "< %p\n", function);
}
}
