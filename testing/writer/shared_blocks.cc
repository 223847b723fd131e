/*
 * Both builders lay out a sound file in which entry 1 has the data, then rewrite the directory
 * entries from 2 on to start at entry 1's first block. The order matters, as that block is known
 * only from the finished layout.
 */
#include "writer/shared_blocks.h"

namespace skavn::testing {

namespace {

// Entry 0 the root, entry 1 `first`, entries 2 on `count` copies of `copy`, all its children.
std::vector<EntryDesc> RootWith(EntryDesc first, const EntryDesc& copy, int count) {
  std::vector<EntryDesc> entries{RootEntry(), std::move(first)};
  std::vector<int32_t> links{1};
  for (int i = 0; i < count; ++i) {
    links.push_back(static_cast<int32_t>(entries.size()));
    entries.push_back(copy);
  }
  LinkAsRightChain(entries, 0, links);
  return entries;
}

// Entries 2 on start at `start` and claim `size` bytes.
void PointCopiesAt(CompoundFile& file, int count, int32_t start, int32_t size) {
  for (int i = 0; i < count; ++i) {
    file.SetEntryStart(2 + i, start);
    file.SetEntrySize(2 + i, size);
  }
}

}  // namespace

CompoundFile StreamsOnOneChain(const std::u16string& name, const std::vector<uint8_t>& content,
                               int copies) {
  CompoundFile file =
      BuildCompoundFile(RootWith(StreamEntry(name, content), StreamEntry(name, {}), copies));
  // The copies claim the size of entry 1 too, so that a reader puts them on the same side of the
  // 4096-byte cutoff and takes the start as the same kind of block.
  PointCopiesAt(file, copies, file.layout().entries[1].chain.front(),
                static_cast<int32_t>(content.size()));
  return file;
}

CompoundFile RootsOnOneLoopingChain(int roots) {
  CompoundFile file = BuildCompoundFile(
      RootWith(StreamEntry(u"Looping", PatternBytes(8192, 1)), RootEntry(), roots));
  const int32_t looping = file.layout().entries[1].chain.front();
  // At 8192 bytes the stream is above the mini stream cutoff, so its links are in the FAT.
  file.SetFatEntry(looping, looping);
  PointCopiesAt(file, roots, looping,
                static_cast<int32_t>(int64_t{file.SectorCount()} * file.layout().sectorSize));
  return file;
}

}  // namespace skavn::testing
