#include "extract/stream_export.h"

#include <algorithm>
#include <optional>
#include <string>

#include "container/allocation_tables.h"
#include "container/block_reader.h"
#include "container/chain_guard.h"
#include "container/hex_text.h"
#include "driver/fatal.h"
#include "driver/stream_error_text.h"
#include "extract/content_type.h"
#include "extract/file_times.h"
#include "platform/output_stream.h"

namespace skavn {

namespace {

// Streams of this size and more live in big blocks; the header's own cutoff is not read.
constexpr int32_t kBigStreamThreshold = 4096;
constexpr int32_t kHeadSize = 16;
constexpr int32_t kNativeLengthSize = 4;

bool IsBigStream(const DirEntry& entry) { return entry.Size() >= kBigStreamThreshold; }

// A chain that ends while bytes remain would otherwise read the header as stream data.
void ReadStreamBigBlock(ContainerState& state, uint8_t* buffer, int32_t block, int32_t length) {
  if (block < 0) Fatal("Invalid big block number:" + HexText(block));
  ReadBigBlock(state, buffer, block, length, length);
}

int64_t SmallBlocksHeld(const ContainerState& state) {
  int64_t length = static_cast<int64_t>(state.smallBlockStream.size());
  int64_t blockSize = state.header.SmallBlockSize();
  return (length + blockSize - 1) / blockSize;
}

int32_t LittleEndian32(const uint8_t* bytes) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
      static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

void CheckStatus(const OutputStream& stream) {
  if (stream.Status() != 0) Fatal(StreamErrorText(stream.Status()));
}

void CheckCreated(const OutputStream& stream, const std::string& path) {
  if (stream.Status() != 0) Fatal(path + ": " + StreamErrorText(stream.Status()));
}

// Whether the stream is an embedded object whose first four bytes give the length of the rest;
// chooses the companion's extension from what follows them.
bool IsNativeObject(ContainerState& state, WalkState& walk, const DirEntry& entry) {
  if (walk.name.find("Ole10Native") == std::string::npos || entry.Size() <= kNativeLengthSize) {
    return false;
  }
  ReadFirstBytes(state, entry, walk.copyBuffer.data());
  walk.ext = ".004";
  DetectExtension(walk.copyBuffer.data() + kNativeLengthSize, entry.Size() - kNativeLengthSize,
                  walk.ext);
  return LittleEndian32(walk.copyBuffer.data()) == entry.Size() - kNativeLengthSize;
}

}  // namespace

void LoadSmallBlockStream(ContainerState& state, const DirEntry& root) {
  std::vector<uint8_t>& stream = state.smallBlockStream;
  stream.clear();
  int32_t length = root.Size();
  int32_t blockSize = state.header.BlockSize();
  // No more than the file holds can be read into it, whatever the entry claims.
  stream.reserve(static_cast<size_t>(std::clamp<int64_t>(length, 0, state.fileSize)));
  ChainGuard guard(state.BlocksHeld());
  int32_t block = root.StartBlock();
  for (int64_t offset = 0; offset < length; offset += blockSize) {
    int32_t piece = static_cast<int32_t>(std::min<int64_t>(blockSize, length - offset));
    guard.BeforeRead();
    // The stream grows with what is read, not with what the entry claims.
    stream.resize(static_cast<size_t>(offset + piece));
    ReadStreamBigBlock(state, stream.data() + offset, block, piece);
    block = NextBigBlock(state, block);
  }
}

void ReadFirstBytes(ContainerState& state, const DirEntry& entry, uint8_t* buffer) {
  if (IsBigStream(entry)) {
    ReadStreamBigBlock(state, buffer, entry.StartBlock(), kHeadSize);
  } else {
    ReadSmallBlock(state, buffer, entry.StartBlock(), kHeadSize, kHeadSize);
  }
}

void ExportStream(ContainerState& state, WalkState& walk, const DirEntry& entry,
                  PackedDateTime time) {
  const std::string mainPath = state.targetDirectory + walk.path + walk.name;
  const int32_t size = entry.Size();
  const bool big = IsBigStream(entry);
  uint8_t* copy = walk.copyBuffer.data();

  OutputStream main(state.platform, mainPath, walk.mainBuffer);
  CheckCreated(main, mainPath);
  std::optional<OutputStream> companion;
  if (IsNativeObject(state, walk, entry)) {
    companion.emplace(state.platform, mainPath + walk.ext, walk.companionBuffer);
    CheckCreated(*companion, mainPath + walk.ext);
  }

  ChainGuard guard(big ? state.BlocksHeld() : SmallBlocksHeld(state));
  int32_t block = entry.StartBlock();
  for (int32_t done = 0; done < size;) {
    int32_t piece = std::min(size - done, walk.blockSize);
    guard.BeforeRead();
    if (big) {
      ReadStreamBigBlock(state, copy, block, piece);
      block = NextBigBlock(state, block);
    } else {
      ReadSmallBlock(state, copy, block, piece, piece);
      block = NextSmallBlock(state, block);
    }
    main.Write(copy, static_cast<size_t>(piece));
    CheckStatus(main);
    if (companion) {
      int32_t skip = done == 0 ? kNativeLengthSize : 0;
      companion->Write(copy + skip, static_cast<size_t>(piece - skip));
      CheckStatus(*companion);
    }
    done += piece;
  }

  // A file left short must not pass for a complete one: a failed close ends the run.
  main.Close();
  CheckStatus(main);
  if (companion) {
    companion->Close();
    CheckStatus(*companion);
  }
  SetFileDate(state.platform, mainPath, time);
}

}  // namespace skavn
