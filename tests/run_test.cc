#include "cli/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory/memory_platform.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

// Memory that cannot be obtained ends the run with the run-time error report instead of a
// message of its own: status 203 and one line on standard error. Inputs cannot make the
// program ask for more than they hold, so the memory runs out in the system layer here, as
// the listing is handed on; the run cannot tell that from any other allocation.
TEST(Run, MemoryThatCannotBeObtainedEndsTheRunWithStatus203) {
  std::vector<EntryDesc> entries{RootEntry(), StreamEntry(u"S", PatternBytes(100))};
  LinkAsRightChain(entries, 0, std::vector<int32_t>{1});
  MemoryPlatform platform;
  platform.AddFile("in.cfb", BuildCompoundFile(entries).bytes());
  platform.SetStandardOutputSink([](std::string_view) { throw std::bad_alloc(); });

  EXPECT_EQ(skavn::Run({"in.cfb", "out"}, platform), 203);
  const std::string& report = platform.StandardError();
  EXPECT_TRUE(report.starts_with("Runtime error 203: ")) << report;
  EXPECT_EQ(report, "Runtime error 203: out of memory\n");
  EXPECT_TRUE(report.ends_with("\n")) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
  // What was written before stays.
  ASSERT_NE(platform.Find("out/S"), nullptr);
  EXPECT_EQ(platform.Find("out/S")->contents, PatternBytes(100));
}

}  // namespace
}  // namespace skavn::testing
