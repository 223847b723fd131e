// The identities of what a run has made: a set that answers for every identity a system can
// give, the one that marks its free slots included.
#include "extract/identity_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace skavn {
namespace {

// What marks a free slot of the table: volume 0, file 0. A system may still give it.
constexpr FileIdentity kMarker{0, 0};

TEST(IdentitySet, TheIdentityThatMarksFreeSlotsIsHeldLikeAnyOther) {
  const struct {
    const char* what;
    std::vector<FileIdentity> inserted;
    FileIdentity asked;
    bool contained;
  } kCases[] = {
      {"the marker, nothing inserted", {}, kMarker, false},
      {"the marker, where others fill some slots and leave the rest free",
       {{1, 5}, {7, 9}},
       kMarker,
       false},
      {"the marker inserted", {kMarker}, kMarker, true},
      {"the marker among others", {{1, 5}, kMarker, {7, 9}}, kMarker, true},
      {"another, where only the marker is inserted", {kMarker}, {1, 5}, false},
      {"an identity of volume 0", {{0, 3}}, {0, 3}, true},
      {"an identity of file 0", {{3, 0}}, {3, 0}, true},
      {"volume 0, where only the marker is inserted", {kMarker}, {0, 3}, false},
      {"file 0, where only the marker is inserted", {kMarker}, {3, 0}, false},
      {"the marker, where volume 0 and file 0 are inserted", {{0, 3}, {3, 0}}, kMarker, false},
      {"others, inserted beside the marker", {kMarker, {0, 3}, {3, 0}}, {3, 0}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    IdentitySet set;
    for (const FileIdentity& identity : c.inserted) set.Insert(identity);
    EXPECT_EQ(set.Contains(c.asked), c.contained);
  }
}

// Far more identities than the first table holds, counting up as inode numbers do, some of
// them inserted twice.
TEST(IdentitySet, HoldsEveryIdentityInsertedAndNoOther) {
  constexpr uint64_t kCount = 5000;
  IdentitySet set;
  for (uint64_t file = 1; file <= kCount; ++file) set.Insert({7, file});
  for (uint64_t file = 1; file <= kCount; file += 3) set.Insert({7, file});
  for (uint64_t file = 1; file <= kCount; ++file) {
    ASSERT_TRUE(set.Contains({7, file})) << file;
    ASSERT_FALSE(set.Contains({8, file})) << file;
    ASSERT_FALSE(set.Contains({7, kCount + file})) << file;
  }
  EXPECT_FALSE(set.Contains(kMarker));
}

}  // namespace
}  // namespace skavn
