#include "writer/far_blocks.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace skavn::testing {

namespace {

constexpr uint16_t kSmallBlockShift = 4;
constexpr size_t kSmallBlockBytes = size_t{1} << kSmallBlockShift;
constexpr size_t kMostStreamBytes = 4000;

void CheckCount(int count) {
  if (count < 0) throw std::invalid_argument("negative stream count");
}

// The walk positions [first, last) as a subtree of the median-split tree, its root at the
// middle: the links of each position and its depth below the tree's root. Returns the
// subtree's root, or -1 when it is empty.
int32_t LinkSubtree(int32_t first, int32_t last, int depth, std::vector<int32_t>& left,
                    std::vector<int32_t>& right, std::vector<int>& depths) {
  if (first >= last) return kNoLink;
  int32_t middle = first + (last - first) / 2;
  depths[middle] = depth;
  left[middle] = LinkSubtree(first, middle, depth + 1, left, right, depths);
  right[middle] = LinkSubtree(middle + 1, last, depth + 1, left, right, depths);
  return middle;
}

// floor(log2(value)) for value >= 1.
int FloorLog2(int64_t value) {
  int log = 0;
  while (value > 1) {
    value >>= 1;
    ++log;
  }
  return log;
}

std::u16string FixedWidthName(int number) {
  std::string digits = std::to_string(number);
  std::string text = "S" + std::string(digits.size() < 7 ? 7 - digits.size() : 0, '0') + digits;
  return std::u16string(text.begin(), text.end());
}

}  // namespace

size_t FarSmallBlockStreamSize(int count) {
  CheckCount(count);
  if (count == 0) return kMostStreamBytes;
  size_t blocks = kFarSmallBlockStreamBytes / kSmallBlockBytes / static_cast<size_t>(count);
  return std::clamp(blocks * kSmallBlockBytes, kSmallBlockBytes, kMostStreamBytes);
}

CompoundFile FarSmallBlocks(int count, uint16_t sectorShift, bool chainOrder) {
  size_t size = FarSmallBlockStreamSize(count);
  std::vector<EntryDesc> entries = {RootEntry()};
  std::vector<int32_t> children;
  for (int i = 0; i < count; ++i) {
    std::string name = "Stream " + std::to_string(i);
    children.push_back(static_cast<int32_t>(entries.size()));
    entries.push_back(StreamEntry(std::u16string(name.begin(), name.end()),
                                  PatternBytes(size, static_cast<uint32_t>(i) + 1)));
  }
  LinkAsRightChain(entries, 0, children);
  BuildOptions options;
  options.sectorShift = sectorShift;
  options.miniSectorShift = kSmallBlockShift;
  options.placement = Placement::kSequential;
  options.miniPlacement = chainOrder ? Placement::kSequential : Placement::kInterleaved;
  return BuildCompoundFile(entries, options);
}

namespace {

// The directory record of the k-th stream that the walk reaches.
int32_t DirectoryAcrossSectorsRecord(int count, int32_t k, bool chainOrder) {
  if (chainOrder) return 1 + k;
  return 1 + (k % 2 == 0 ? k / 2 : (count + 1) / 2 + k / 2);
}

}  // namespace

CompoundFile DirectoryAcrossSectors(int count, uint16_t sectorShift, bool chainOrder) {
  CheckCount(count);
  auto n = static_cast<size_t>(count);
  std::vector<int32_t> left(n, kNoLink);
  std::vector<int32_t> right(n, kNoLink);
  std::vector<int> depths(n, 0);
  int32_t top = LinkSubtree(0, count, 0, left, right, depths);
  // Red at the one depth that only some paths reach, so that every path from the top to a
  // missing link passes as many black entries: all black when the tree is perfect.
  int redDepth = FloorLog2(int64_t{count} + 1);

  auto record = [&](int32_t k) {
    return k == kNoLink ? kNoLink : DirectoryAcrossSectorsRecord(count, k, chainOrder);
  };
  std::vector<EntryDesc> entries(n + 1);
  entries[0] = RootEntry();
  entries[0].child = record(top);
  for (int32_t k = 0; k < count; ++k) {
    EntryDesc& entry = entries[static_cast<size_t>(record(k))];
    entry = StreamEntry(FixedWidthName(k), {});
    entry.left = record(left[k]);
    entry.right = record(right[k]);
    entry.colour = depths[k] == redDepth ? 0 : 1;
  }
  BuildOptions options;
  options.sectorShift = sectorShift;
  return BuildCompoundFile(entries, options);
}

}  // namespace skavn::testing
