#include "extract/directory_walk.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/fatal.h"
#include "base/messages.h"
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
  size_t heldDirectoryLength;
  PackedDateTime defaultTime;
  Step step;
};

// The larger of the two block sizes: the copy buffer holds one block of either kind.
size_t LargerBlockSize(const CompoundHeader& header) {
  return size_t{1} << std::max(header.SectorShift(), header.MiniSectorShift());
}

// Walks the directory tree entry by entry, on a stack of its own, with the state that all
// entries share.
class TreeWalker {
 public:
  TreeWalker(Container& container, Console& console, const std::string& targetDirectory,
             WalkState& walk)
      : container_(container),
        table_(container.Directory()),
        console_(console),
        walk_(walk),
        heldDirectory_(targetDirectory),
        visited_(static_cast<size_t>(table_.EntryCount())) {}

  void Run() {
    std::vector<Frame> stack;
    stack.push_back({0, 0, heldDirectory_.size(), 0, Frame::Step::kEnter});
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
                           frame.heldDirectoryLength, frame.defaultTime, Frame::Step::kEnter});
          break;
        case Frame::Step::kHandle: {
          stack.back().step = Frame::Step::kAfterChildren;
          DirEntry entry = table_.Entry(frame.index);
          PackedDateTime time = HandleEntry(entry, frame.defaultTime);
          if (entry.Type() == kStorage || entry.Type() == kRootEntry) {
            stack.push_back(
                {entry.Child(), path_.size(), heldDirectory_.size(), time, Frame::Step::kEnter});
          }
          break;
        }
        case Frame::Step::kAfterChildren:
          path_.resize(frame.pathLength);
          heldDirectory_.resize(frame.heldDirectoryLength);
          // The right sibling takes the place of its left neighbour, whose work is done.
          stack.back() = {table_.Entry(frame.index).RightSibling(), frame.pathLength,
                          frame.heldDirectoryLength, frame.defaultTime, Frame::Step::kEnter};
          break;
      }
    }
  }

 private:
  void MarkVisited(int32_t index) {
    if (index < 0 || index >= table_.EntryCount()) {
      Fatal(messages::kInvalidEntryIndex);
    }
    std::vector<bool>::reference visited = visited_[static_cast<size_t>(index)];
    if (visited) Fatal(messages::kDirectoryLoop);
    visited = true;
  }

  PackedDateTime HandleEntry(const DirEntry& entry, PackedDateTime defaultTime) {
    std::string name = BuildEntryName(
        entry, walk_.copyBuffer.data(),
        [this](const DirEntry& e, uint8_t* buffer) { container_.ReadStreamHead(e, buffer); });
    walk_.platform.MakeNameSafe(name);
    // The name is settled before the entry is listed, so that the listing shows the name that
    // the file or directory is written under: settling it creates the file or the directory.
    const std::string& directory = heldDirectory_;
    std::string held = name;
    std::unique_ptr<WritableFile> file;
    if (entry.Type() == kStream) {
      file = walk_.outputs.CreateFile(directory, name, held);
    } else if (entry.Type() == kStorage && !name.empty()) {
      walk_.outputs.MakeDirectory(directory, name, held);
    }
    PackedDateTime time = FileTimeToPacked(entry.ModificationTime(), defaultTime);
    PrintListingLine(console_, path_, name, entry.Type(), entry.Size());

    switch (entry.Type()) {
      case kRootEntry:
        container_.LoadSmallBlockStream(entry);
        break;
      case kStream:
        if (entry.Size() >= kShowLineBeforeCopy) console_.Flush();
        ExportStream(container_, walk_, entry, time, directory, held, std::move(file));
        break;
      case kStorage:
        EnterStorage(name, held, time);
        break;
      default:
        break;
    }
    return time;
  }

  // A named storage's children are written into its directory; the root entry's, and those of
  // a storage without a name, into the directory around it.
  void EnterStorage(const std::string& name, const std::string& held, PackedDateTime time) {
    if (name.empty()) return;
    SetDirDate(walk_.platform, heldDirectory_ + held, time);
    path_ += name;
    path_ += walk_.platform.Separator();
    heldDirectory_ += held;
    heldDirectory_ += walk_.platform.Separator();
  }

  Container& container_;
  const DirTable& table_;
  Console& console_;
  WalkState& walk_;
  // The storage being walked; each named storage adds its name and a separator: as listed,
  // relative to the target directory, and as the file system holds it, after the target
  // directory, kept whole so that no entry builds its folder's path anew. The two differ only
  // where the system refused a name and holds it in another form.
  std::string path_;
  std::string heldDirectory_;
  // One flag per record: set when the walk reaches it, so that a second visit is refused.
  std::vector<bool> visited_;
};

}  // namespace

void WalkDirectory(Container& container, Platform& platform, Console& console,
                   const std::string& targetDirectory) {
  WalkState walk(platform, container.SourceIdentity(), container.FileSize(),
                 LargerBlockSize(container.Header()));
  PrintListingHeader(console);
  TreeWalker(container, console, targetDirectory, walk).Run();
}

}  // namespace skavn
