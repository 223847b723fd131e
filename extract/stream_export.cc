#include "extract/stream_export.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/little_endian.h"
#include "base/stream_status.h"
#include "extract/content_type.h"
#include "extract/file_times.h"
#include "extract/output_sink.h"
#include "platform/output_stream.h"

namespace skavn {

namespace {

// The copy of a stream: each extent that the chain yields is read straight into the main
// file's buffer while the sink has room for a block or more. A block that it has no room for,
// or the one that would pass the budget, is read on its own and written through, which writes
// out what the buffers hold first, so the bytes reach the files at the same points however
// the chain's blocks lie.
void CopyStream(ChainCursor& chain, OutputSink& sink, std::vector<uint8_t>& copyBuffer) {
  while (chain.Remaining() > 0) {
    std::span<uint8_t> room = sink.Room();
    if (int64_t length = chain.NextExtent(std::ssize(room))) {
      chain.ReadExtent(room.data());
      sink.Take(length);
    } else {
      int32_t piece = chain.ReadPiece(copyBuffer.data());
      sink.WritePiece(copyBuffer.data(), piece);
    }
  }
}

// The extension of an embedded object's companion, chosen from what follows the four bytes
// that give the length of the rest; none when the stream is no such object.
std::optional<std::string> CompanionExtension(Container& container, WalkState& walk,
                                              const DirEntry& entry, const std::string& name) {
  if (name.find("Ole10Native") == std::string::npos || entry.Size() <= kNativeLengthSize) {
    return std::nullopt;
  }
  uint8_t* head = walk.copyBuffer.data();
  container.ReadStreamHead(entry, head);
  std::string extension = ".004";
  DetectExtension(head + kNativeLengthSize, entry.Size() - kNativeLengthSize, extension);
  if (LoadI32(head) != entry.Size() - kNativeLengthSize) return std::nullopt;
  return extension;
}

}  // namespace

void ExportStream(Container& container, WalkState& walk, const DirEntry& entry, PackedDateTime time,
                  const std::string& directory, const std::string& name,
                  std::unique_ptr<WritableFile> file) {
  const std::string mainPath = directory + name;

  OutputStream main(std::move(file), walk.mainBuffer, entry.Size());
  CheckStreamStatus(main.Status(), mainPath);
  std::optional<OutputStream> companion;
  if (std::optional<std::string> extension = CompanionExtension(container, walk, entry, name)) {
    std::string companionName;
    std::unique_ptr<WritableFile> companionFile =
        walk.outputs.CreateCompanion(directory, name, *extension, companionName);
    companion.emplace(std::move(companionFile), walk.companionBuffer,
                      entry.Size() - kNativeLengthSize);
    CheckStreamStatus(companion->Status(), directory + companionName);
  }

  OutputSink sink(walk.writeBudget, main, companion ? &*companion : nullptr);
  ChainCursor chain = container.StreamChain(entry, walk.gather);
  CopyStream(chain, sink, walk.copyBuffer);

  // A companion's failed close leaves the main file without its time: the main file takes it
  // only once both are closed.
  if (companion) {
    CloseChecked(main);
    CloseChecked(*companion);
    SetFileDate(walk.platform, mainPath, time);
  } else {
    CloseWithFileDate(walk.platform, main, mainPath, time);
  }
}

}  // namespace skavn
