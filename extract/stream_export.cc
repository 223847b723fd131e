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
// The SmallBlockStream is read in runs of at most this many bytes.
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
// as long as they follow each other in the file and `limit` bytes are not reached. Returns the
// bytes they hold; `block` becomes the next block of the chain. A failing check ends the run
// at its block, as the block-by-block copy would.
int64_t CheckContiguousBlocks(ContainerState& state, ChainGuard& guard, int32_t& block,
                              int64_t limit) {
  const int32_t blockSize = state.header.BlockSize();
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
  return length;
}

// Reads the checked blocks from `first` on in one go. A failed read ends the run as the
// block-by-block copy would: the blocks are then read one by one to find the one it belongs to.
void ReadCheckedBlocks(ContainerState& state, int32_t first, int64_t length, uint8_t* destination) {
  if (ReadBigBlockRun(state, destination, first, length)) return;
  const int32_t blockSize = state.header.BlockSize();
  int32_t b = first;
  for (int64_t offset = 0; offset < length; offset += blockSize) {
    int32_t piece = static_cast<int32_t>(std::min<int64_t>(blockSize, length - offset));
    ReadBigBlock(state, destination + offset, b, piece, piece);
    b = NextBigBlock(state, b);
  }
}

// How much of `wanted` a run of whole blocks may take from what `budget` has left: a piece
// that would pass the bound is left to the block-by-block path, which stops there.
int64_t WithinBudget(int64_t wanted, const ByteBudget& budget, int32_t blockSize) {
  if (wanted <= budget.Remaining()) return wanted;
  return budget.Remaining() / blockSize * blockSize;
}

// The copy of a big stream without a companion, read straight into the output's buffer in
// runs of contiguous blocks. Nothing reaches the file while the buffer has room, so each run
// may be checked and read before its bytes count as written; only when the buffer is full, or
// the budget nearly spent, does one piece go through Write, read before the flush it causes,
// as in the piece-by-piece copy.
void CopyBigStream(ContainerState& state, WalkState& walk, const DirEntry& entry,
                   OutputStream& main) {
  const int32_t size = entry.Size();
  ChainGuard guard(state.BlocksHeld());
  int32_t block = entry.StartBlock();
  for (int32_t done = 0; done < size;) {
    std::span<uint8_t> room = main.Room();
    int64_t limit = std::min<int64_t>(static_cast<int64_t>(room.size()), size - done);
    limit = WithinBudget(limit, walk.writeBudget, walk.blockSize);
    if (limit < std::min(walk.blockSize, size - done)) {
      int32_t piece = std::min(size - done, walk.blockSize);
      guard.BeforeRead();
      ReadStreamBigBlock(state, walk.copyBuffer.data(), block, piece);
      block = NextBigBlock(state, block);
      walk.writeBudget.Spend(piece);
      main.Write(walk.copyBuffer.data(), static_cast<size_t>(piece));
      CheckStatus(main);
      done += piece;
      continue;
    }
    int32_t first = block;
    int64_t length = CheckContiguousBlocks(state, guard, block, limit);
    ReadCheckedBlocks(state, first, length, room.data());
    walk.writeBudget.Spend(length);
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
    walk.writeBudget.Spend(piece);
    main.Write(copy, static_cast<size_t>(piece));
    CheckStatus(main);
    if (companion) {
      int32_t skip = done == 0 ? kNativeLengthSize : 0;
      walk.writeBudget.Spend(piece - skip);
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
  const int32_t length = root.Size();
  const int32_t blockSize = state.header.BlockSize();
  // No more than the file holds can be read into it, whatever the entry claims.
  stream.reserve(static_cast<size_t>(std::clamp<int64_t>(length, 0, state.fileSize)));
  ChainGuard guard(state.BlocksHeld());
  int32_t block = root.StartBlock();
  for (int64_t offset = 0; offset < length;) {
    int64_t piece = std::min<int64_t>(blockSize, length - offset);
    int64_t limit = WithinBudget(std::min(kLoadRun, length - offset), state.loadBudget, blockSize);
    // When not even one more block fits, that block is read and the bound ends the run there.
    limit = std::max(limit, piece);
    int32_t first = block;
    // The stream grows by what the chain gives, so an interleaved chain costs no more than a
    // contiguous one.
    int64_t run = CheckContiguousBlocks(state, guard, block, limit);
    stream.resize(static_cast<size_t>(offset + run));
    ReadCheckedBlocks(state, first, run, stream.data() + offset);
    state.loadBudget.Spend(run);
    offset += run;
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
  const std::string directory = state.targetDirectory + walk.path;
  const std::string mainPath = directory + walk.name;
  const bool big = entry.InBigBlocks();

  OutputStream main(state.platform, mainPath, walk.mainBuffer);
  CheckCreated(main, mainPath);
  walk.outputs.AddFile(main.Identity());
  std::optional<OutputStream> companion;
  if (IsNativeObject(state, walk, entry)) {
    std::string companionPath =
        directory + walk.outputs.FreeFileName(directory, walk.name + walk.ext);
    companion.emplace(state.platform, companionPath, walk.companionBuffer);
    CheckCreated(*companion, companionPath);
    walk.outputs.AddFile(companion->Identity());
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
