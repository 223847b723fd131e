#include "extract/directory_walk.h"

#include <algorithm>
#include <vector>

#include "driver/fatal.h"
#include "extract/entry_names.h"
#include "extract/file_times.h"
#include "extract/listing.h"
#include "extract/stream_export.h"
#include "extract/walk_state.h"

namespace skavn {

namespace {

// A stream this large takes a while to copy: its line is shown before the copy starts.
constexpr int32_t kShowLineBeforeCopy = 1 << 20;

// One pending call of the walk. The walk keeps its own stack, so a degenerate sibling chain
// of any length cannot exhaust the call stack.
struct Frame {
  enum class Step { kEnter, kHandle, kAfterChildren };

  int32_t index;
  size_t pathLength;
  PackedDateTime defaultTime;
  Step step;
};

class Walk {
 public:
  Walk(ContainerState& state, DirTable& table)
      : state_(state),
        table_(table),
        walk_(state.platform, state.fileSize, state.source->Identity()) {
    const CompoundHeader& header = state.header;
    int shift = std::max(header.SectorShift(), header.MiniSectorShift());
    walk_.copyBuffer.resize(size_t{1} << shift);
  }

  void Run() {
    std::vector<Frame> stack;
    stack.push_back({0, 0, 0, Frame::Step::kEnter});
    while (!stack.empty()) {
      Frame frame = stack.back();
      switch (frame.step) {
        case Frame::Step::kEnter:
          if (frame.index == kNoEntry) {
            stack.pop_back();
            break;
          }
          MarkVisited(frame.index);
          stack.back().step = Frame::Step::kHandle;
          stack.push_back({table_.Entry(frame.index).LeftSibling(), frame.pathLength,
                           frame.defaultTime, Frame::Step::kEnter});
          break;
        case Frame::Step::kHandle: {
          stack.back().step = Frame::Step::kAfterChildren;
          DirEntry entry = table_.Entry(frame.index);
          PackedDateTime time = HandleEntry(entry, frame.defaultTime);
          if (entry.Type() == kStorage || entry.Type() == kRootEntry) {
            stack.push_back({entry.Child(), walk_.path.size(), time, Frame::Step::kEnter});
          }
          break;
        }
        case Frame::Step::kAfterChildren:
          walk_.path.resize(frame.pathLength);
          // The right sibling takes the place of its left neighbour, whose work is done.
          stack.back() = {table_.Entry(frame.index).RightSibling(), frame.pathLength,
                          frame.defaultTime, Frame::Step::kEnter};
          break;
      }
    }
  }

 private:
  void MarkVisited(int32_t index) {
    if (index < 0 || index >= table_.entryCount) {
      Fatal("Access to invalid directory entry index.");
    }
    uint8_t& visited = table_.visitedFlags[static_cast<size_t>(index)];
    if (visited != 0) Fatal("Loop in directory chain.");
    visited = 1;
  }

  PackedDateTime HandleEntry(const DirEntry& entry, PackedDateTime defaultTime) {
    walk_.name = BuildEntryName(
        entry, walk_.copyBuffer.data(),
        [this](const DirEntry& e, uint8_t* buffer) { ReadFirstBytes(state_, e, buffer); });
    state_.platform.MakeNameSafe(walk_.name);
    TakeFreeName(entry.Type());
    const CompoundHeader& header = state_.header;
    walk_.blockSize = entry.InBigBlocks() ? header.BlockSize() : header.SmallBlockSize();
    PackedDateTime time = FileTimeToPacked(entry.ModificationTime(), defaultTime);
    PrintListingLine(state_.console, walk_.line, walk_.path, walk_.name, entry.Type(),
                     entry.Size());

    switch (entry.Type()) {
      case kRootEntry:
        LoadSmallBlockStream(state_, entry);
        walk_.name.clear();
        EnterStorage(time);
        break;
      case kStream:
        if (entry.Size() >= kShowLineBeforeCopy) state_.console.Flush();
        ExportStream(state_, walk_, entry, time);
        break;
      case kStorage:
        EnterStorage(time);
        break;
      default:
        break;
    }
    return time;
  }

  // The name is settled before the entry is listed, so that the listing shows the name that
  // the file or directory is written under.
  void TakeFreeName(uint8_t type) {
    std::string directory = state_.targetDirectory + walk_.path;
    if (type == kStream) {
      walk_.name = walk_.outputs.FreeFileName(directory, walk_.name);
    } else if (type == kStorage && !walk_.name.empty()) {
      walk_.name = walk_.outputs.FreeDirectoryName(directory, walk_.name);
    }
  }

  // A named storage becomes a directory, and its children are written into it.
  void EnterStorage(PackedDateTime time) {
    walk_.ext.clear();
    if (!walk_.name.empty()) {
      walk_.ext = state_.platform.Separator();
      std::string directory = state_.targetDirectory + walk_.path + walk_.name;
      if (state_.platform.MakeDirectory(directory) == MakeDirResult::kMade) {
        walk_.outputs.AddDirectory(directory);
      }
      SetDirDate(state_.platform, directory, time);
    }
    walk_.path += walk_.name;
    walk_.path += walk_.ext;
  }

  ContainerState& state_;
  DirTable& table_;
  WalkState walk_;
};

}  // namespace

void WalkDirectory(ContainerState& state, DirTable table) {
  PrintListingHeader(state.console);
  Walk walk(state, table);
  walk.Run();
}

}  // namespace skavn
