#include "extract/stream_export.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/fatal.h"
#include "base/little_endian.h"
#include "base/messages.h"
#include "base/stream_status.h"
#include "container/stream_reader.h"
#include "extract/content_type.h"
#include "extract/file_times.h"
#include "platform/output_stream.h"

namespace skavn {

namespace {

constexpr int32_t kNativeLengthSize = 4;

void CheckStatus(const OutputStream& stream) {
  if (stream.Status() != 0) Fatal(StreamErrorText(stream.Status()));
}

void CheckCreated(const OutputStream& stream, const std::string& path) {
  if (stream.Status() != 0)
    Fatal(path + std::string(messages::kNameSeparator) + StreamErrorText(stream.Status()));
}

// Counts a piece that has been read, then writes it.
void WritePiece(WalkState& walk, OutputStream& output, const uint8_t* data, int32_t length) {
  walk.writeBudget.Spend(length);
  output.Write(data, static_cast<size_t>(length));
  CheckStatus(output);
}

// The copy of a big stream without a companion, read straight into the output's buffer as
// much as it has room for at a time. Nothing reaches the file while the buffer has room, so
// each piece may be checked and read before its bytes count as written; only when the buffer is
// full, or the budget nearly spent, does one piece go through Write, read before the flush it
// causes, as in the piece-by-piece copy.
void CopyBigStream(WalkState& walk, StreamReader& reader, OutputStream& main) {
  while (reader.Remaining() > 0) {
    std::span<uint8_t> room = main.Room();
    int64_t limit =
        walk.writeBudget.WholeBlocksWithin(static_cast<int64_t>(room.size()), reader.BlockSize());
    int64_t length = reader.CheckBlocks(limit);
    if (length == 0) {
      int32_t piece = reader.ReadPiece(walk.copyBuffer.data());
      WritePiece(walk, main, walk.copyBuffer.data(), piece);
      continue;
    }
    reader.TakeBlocks(room.data());
    walk.writeBudget.Spend(length);
    main.Commit(static_cast<size_t>(length));
  }
}

// The copy piece by piece through the copy buffer: small streams, and streams whose pieces
// also feed a companion, which gets all but the first four bytes.
void CopyPieces(WalkState& walk, StreamReader& reader, OutputStream& main,
                std::optional<OutputStream>& companion) {
  uint8_t* copy = walk.copyBuffer.data();
  for (bool first = true; reader.Remaining() > 0; first = false) {
    int32_t piece = reader.ReadPiece(copy);
    WritePiece(walk, main, copy, piece);
    if (companion) {
      int32_t skip = first ? kNativeLengthSize : 0;
      WritePiece(walk, *companion, copy + skip, piece - skip);
    }
  }
}

// The extension of an embedded object's companion, chosen from what follows the four bytes
// that give the length of the rest; none when the stream is no such object.
std::optional<std::string> CompanionExtension(ContainerState& state, WalkState& walk,
                                              const DirEntry& entry, const std::string& name) {
  if (name.find("Ole10Native") == std::string::npos || entry.Size() <= kNativeLengthSize) {
    return std::nullopt;
  }
  uint8_t* head = walk.copyBuffer.data();
  ReadStreamHead(state, entry, head);
  std::string extension = ".004";
  DetectExtension(head + kNativeLengthSize, entry.Size() - kNativeLengthSize, extension);
  if (LoadI32(head) != entry.Size() - kNativeLengthSize) return std::nullopt;
  return extension;
}

}  // namespace

void ExportStream(ContainerState& state, WalkState& walk, const DirEntry& entry,
                  PackedDateTime time, const std::string& directory, const std::string& name,
                  std::unique_ptr<WritableFile> file) {
  const std::string mainPath = directory + name;

  OutputStream main(std::move(file), walk.mainBuffer, entry.Size());
  CheckCreated(main, mainPath);
  std::optional<OutputStream> companion;
  if (std::optional<std::string> extension = CompanionExtension(state, walk, entry, name)) {
    std::string companionName;
    std::unique_ptr<WritableFile> companionFile =
        walk.outputs.CreateCompanion(directory, name, *extension, companionName);
    companion.emplace(std::move(companionFile), walk.companionBuffer,
                      entry.Size() - kNativeLengthSize);
    CheckCreated(*companion, directory + companionName);
  }

  StreamReader reader = StreamReader::Of(state, entry);
  if (entry.InBigBlocks() && !companion) {
    CopyBigStream(walk, reader, main);
  } else {
    CopyPieces(walk, reader, main, companion);
  }

  // A file left short must not pass for a complete one: a failed close ends the run. The
  // main file takes its time on closing unless a companion is still to be closed, whose
  // failure leaves the main file without its time.
  bool stamped = false;
  if (companion) {
    main.Close();
  } else {
    stamped = CloseWithFileDate(main, time);
  }
  CheckStatus(main);
  if (companion) {
    companion->Close();
    CheckStatus(*companion);
  }
  if (!stamped) SetFileDate(walk.platform, mainPath, time);
}

}  // namespace skavn
