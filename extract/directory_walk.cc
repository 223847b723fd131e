#include "extract/directory_walk.h"

#include <algorithm>
#include <vector>

#include "base/fatal.h"
#include "base/messages.h"
#include "container/stream_reader.h"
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
  Walk(ContainerState& state, const DirTable& table, WalkState& walk)
      : state_(state), table_(table), walk_(walk), visited_(static_cast<size_t>(table.entryCount)) {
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
      Fatal(messages::kInvalidEntryIndex);
    }
    std::vector<bool>::reference visited = visited_[static_cast<size_t>(index)];
    if (visited) Fatal(messages::kDirectoryLoop);
    visited = true;
  }

  PackedDateTime HandleEntry(const DirEntry& entry, PackedDateTime defaultTime) {
    walk_.name = BuildEntryName(
        entry, walk_.copyBuffer.data(),
        [this](const DirEntry& e, uint8_t* buffer) { ReadStreamHead(state_, e, buffer); });
    walk_.platform.MakeNameSafe(walk_.name);
    TakeFreeName(entry.Type());
    PackedDateTime time = FileTimeToPacked(entry.ModificationTime(), defaultTime);
    PrintListingLine(walk_.console, walk_.line, walk_.path, walk_.name, entry.Type(), entry.Size());

    switch (entry.Type()) {
      case kRootEntry:
        LoadSmallBlockStream(state_, entry);
        walk_.name.clear();
        EnterStorage(time);
        break;
      case kStream:
        if (entry.Size() >= kShowLineBeforeCopy) walk_.console.Flush();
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
  // the file or directory is written under: settling it creates the file or the directory.
  void TakeFreeName(uint8_t type) {
    std::string directory = walk_.targetDirectory + walk_.path;
    if (type == kStream) {
      walk_.mainFile = walk_.outputs.CreateFile(directory, walk_.name);
    } else if (type == kStorage && !walk_.name.empty()) {
      walk_.outputs.MakeDirectory(directory, walk_.name);
    }
  }

  // A named storage's children are written into its directory.
  void EnterStorage(PackedDateTime time) {
    if (walk_.name.empty()) return;
    SetDirDate(walk_.platform, walk_.targetDirectory + walk_.path + walk_.name, time);
    walk_.path += walk_.name;
    walk_.path += walk_.platform.Separator();
  }

  ContainerState& state_;
  const DirTable& table_;
  WalkState& walk_;
  // One flag per record: set when the walk reaches it, so that a second visit is refused.
  std::vector<bool> visited_;
};

}  // namespace

void WalkDirectory(ContainerState& state, const DirTable& table, WalkState& walk) {
  PrintListingHeader(walk.console);
  Walk(state, table, walk).Run();
}

}  // namespace skavn
