#include "extract/stream_export.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "container/allocation_tables.h"
#include "container/block_reader.h"
#include "container/chain_guard.h"
#include "container/hex_text.h"
#include "container/little_endian.h"
#include "driver/fatal.h"
#include "driver/stream_error_text.h"
#include "extract/content_type.h"
#include "extract/file_times.h"
#include "platform/output_stream.h"

namespace skavn {

namespace {

constexpr int32_t kHeadSize = 16;
constexpr int32_t kNativeLengthSize = 4;
// The SmallBlockStream is read in runs of at most this many bytes, so that it grows by no
// more than that beyond what the chain gave.
constexpr int64_t kLoadRun = 1 << 20;

// A chain that ends while bytes remain would otherwise read the header as stream data.
void CheckBigBlockNumber(int32_t block) {
  if (block < 0) Fatal("Invalid big block number:" + HexText(block));
}

void ReadStreamBigBlock(ContainerState& state, uint8_t* buffer, int32_t block, int32_t length) {
  CheckBigBlockNumber(block);
  ReadBigBlock(state, buffer, block, length, length);
}

void CheckStatus(const OutputStream& stream) {
  if (stream.Status() != 0) Fatal(StreamErrorText(stream.Status()));
}

// Checks the blocks of a big-block chain from `block` on as their reads would, in order, for
// as long as they follow each other in the file and `limit` bytes are not reached; then reads
// them in one go. Returns the bytes read; `block` becomes the next block of the chain. A
// failing check ends the run at its block, as the block-by-block copy would, and so does a
// failed read: the blocks are then read one by one to find the one it belongs to.
int64_t ReadContiguousBlocks(ContainerState& state, ChainGuard& guard, int32_t& block,
                             int64_t limit, uint8_t* destination) {
  const int32_t blockSize = state.header.BlockSize();
  const int32_t first = block;
  int64_t length = 0;
  for (bool contiguous = true; contiguous && length < limit;) {
    int32_t piece = static_cast<int32_t>(std::min<int64_t>(blockSize, limit - length));
    guard.BeforeRead();
    CheckBigBlockNumber(block);
    CheckReadable(state, BigBlockPosition(state, block), piece, piece);
    length += piece;
    int32_t next = NextBigBlock(state, block);
    contiguous = next == block + 1;
    block = next;
  }
  if (!ReadBigBlockRun(state, destination, first, length)) {
    int32_t b = first;
    for (int64_t offset = 0; offset < length; offset += blockSize) {
      int32_t piece = static_cast<int32_t>(std::min<int64_t>(blockSize, length - offset));
      ReadBigBlock(state, destination + offset, b, piece, piece);
      b = NextBigBlock(state, b);
    }
  }
  return length;
}

// The copy of a big stream without a companion, read straight into the output's buffer in
// runs of contiguous blocks. Nothing reaches the file while the buffer has room, so each run
// may be checked and read before its bytes count as written; only when the buffer is full
// does one piece go through Write, read before the flush it causes, as in the piece-by-piece
// copy.
void CopyBigStream(ContainerState& state, WalkState& walk, const DirEntry& entry,
                   OutputStream& main) {
  const int32_t size = entry.Size();
  ChainGuard guard(state.BlocksHeld());
  int32_t block = entry.StartBlock();
  for (int32_t done = 0; done < size;) {
    std::span<uint8_t> room = main.Room();
    int64_t limit = std::min<int64_t>(static_cast<int64_t>(room.size()), size - done);
    if (limit < std::min(walk.blockSize, size - done)) {
      int32_t piece = std::min(size - done, walk.blockSize);
      guard.BeforeRead();
      ReadStreamBigBlock(state, walk.copyBuffer.data(), block, piece);
      block = NextBigBlock(state, block);
      main.Write(walk.copyBuffer.data(), static_cast<size_t>(piece));
      CheckStatus(main);
      done += piece;
      continue;
    }
    int64_t length = ReadContiguousBlocks(state, guard, block, limit, room.data());
    main.Commit(static_cast<size_t>(length));
    done += static_cast<int32_t>(length);
  }
}

int64_t SmallBlocksHeld(const ContainerState& state) {
  int64_t length = static_cast<int64_t>(state.smallBlockStream.size());
  int64_t blockSize = state.header.SmallBlockSize();
  return (length + blockSize - 1) / blockSize;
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
  return LoadI32(walk.copyBuffer.data()) == entry.Size() - kNativeLengthSize;
}

// The copy piece by piece through the copy buffer: small streams, and streams whose pieces
// also feed a companion.
void CopyPieces(ContainerState& state, WalkState& walk, const DirEntry& entry, OutputStream& main,
                std::optional<OutputStream>& companion) {
  const int32_t size = entry.Size();
  const bool big = entry.InBigBlocks();
  uint8_t* copy = walk.copyBuffer.data();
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
}

}  // namespace

void LoadSmallBlockStream(ContainerState& state, const DirEntry& root) {
  std::vector<uint8_t>& stream = state.smallBlockStream;
  stream.clear();
  int32_t length = root.Size();
  // No more than the file holds can be read into it, whatever the entry claims.
  stream.reserve(static_cast<size_t>(std::clamp<int64_t>(length, 0, state.fileSize)));
  ChainGuard guard(state.BlocksHeld());
  int32_t block = root.StartBlock();
  for (int64_t offset = 0; offset < length;) {
    // The stream grows with what is read, not with what the entry claims, and within what
    // was reserved while that holds one more block.
    int64_t reserved = static_cast<int64_t>(stream.capacity()) - offset;
    int64_t limit = std::min(
        {kLoadRun, length - offset, std::max<int64_t>(reserved, state.header.BlockSize())});
    stream.resize(static_cast<size_t>(offset + limit));
    offset += ReadContiguousBlocks(state, guard, block, limit, stream.data() + offset);
    stream.resize(static_cast<size_t>(offset));
  }
}

void ReadFirstBytes(ContainerState& state, const DirEntry& entry, uint8_t* buffer) {
  if (entry.InBigBlocks()) {
    ReadStreamBigBlock(state, buffer, entry.StartBlock(), kHeadSize);
  } else {
    ReadSmallBlock(state, buffer, entry.StartBlock(), kHeadSize, kHeadSize);
  }
}

void ExportStream(ContainerState& state, WalkState& walk, const DirEntry& entry,
                  PackedDateTime time) {
  const std::string mainPath = state.targetDirectory + walk.path + walk.name;
  const bool big = entry.InBigBlocks();

  OutputStream main(state.platform, mainPath, walk.mainBuffer);
  CheckCreated(main, mainPath);
  std::optional<OutputStream> companion;
  if (IsNativeObject(state, walk, entry)) {
    companion.emplace(state.platform, mainPath + walk.ext, walk.companionBuffer);
    CheckCreated(*companion, mainPath + walk.ext);
  }

  if (big && !companion) {
    CopyBigStream(state, walk, entry, main);
  } else {
    CopyPieces(state, walk, entry, main, companion);
  }

  // A file left short must not pass for a complete one: a failed close ends the run. The
  // main file takes its time on closing unless a companion is still to be closed, whose
  // failure leaves the main file without its time.
  bool stamped = false;
  if (companion) {
    main.Close();
  } else {
    stamped = main.CloseStamped(time);
  }
  CheckStatus(main);
  if (companion) {
    companion->Close();
    CheckStatus(*companion);
  }
  if (!stamped) SetFileDate(state.platform, mainPath, time);
}

}  // namespace skavn
