#include "container/small_block_stream.h"

#include <algorithm>
#include <cstring>

#include "container/block_reader.h"
#include "container/container_state.h"
#include "container/dir_entry.h"
#include "container/stream_reader.h"

namespace skavn {

namespace {

// The root entry's data is read in pieces of at most this many bytes.
constexpr int64_t kLoadPiece = 1 << 20;
// What the cache of its blocks may hold, and what it reads at a time: enough to read a
// contiguous stream in few reads, little enough that a chain that jumps about costs little
// more than a block per jump.
constexpr int64_t kCacheBytes = 1 << 20;
constexpr int64_t kLineBytes = 32 << 10;

}  // namespace

void SmallBlockStream::Load(ContainerState& state, const DirEntry& root) {
  size_ = 0;
  blocks_.clear();
  cache_.Forget();
  StreamReader reader = StreamReader::OfBigBlocks(state, root.StartBlock(), root.Size());
  blockSize_ = reader.BlockSize();
  int pieces = 0;
  while (reader.Remaining() > 0) {
    int64_t wanted = std::min<int64_t>(kLoadPiece, reader.Remaining());
    // When not even one more block fits the budget, that block is read and the budget ends
    // the run there.
    int64_t limit = std::max<int64_t>(state.loadBudget.WholeBlocksWithin(wanted, blockSize_),
                                      std::min(reader.Remaining(), blockSize_));
    int64_t piece = reader.CheckBlocks(limit);
    if (static_cast<int64_t>(piece_.size()) < piece) piece_.resize(static_cast<size_t>(piece));
    reader.TakeBlocks(piece_.data());
    state.loadBudget.Spend(piece);
    const std::vector<int32_t>& read = state.gather.Blocks();
    blocks_.insert(blocks_.end(), read.begin(), read.end());
    size_ += piece;
    ++pieces;
  }
  whole_ = pieces <= 1;
  if (!whole_ && !cache_.Reserved()) {
    lineBlocks_ = static_cast<int32_t>(std::max<int64_t>(kLineBytes / blockSize_, 1));
    cache_.Reserve(kCacheBytes, static_cast<int32_t>(LineBytes()));
  }
}

void SmallBlockStream::Read(ContainerState& state, int64_t offset, uint8_t* destination,
                            int64_t count) {
  if (whole_) {
    std::memcpy(destination, piece_.data() + offset, static_cast<size_t>(count));
    return;
  }
  const int64_t lineBytes = LineBytes();
  while (count > 0) {
    int64_t line = offset / lineBytes;
    int64_t within = offset - line * lineBytes;
    int64_t piece = std::min(count, lineBytes - within);
    std::memcpy(destination, CachedLine(state, line) + within, static_cast<size_t>(piece));
    destination += piece;
    offset += piece;
    count -= piece;
  }
}

const uint8_t* SmallBlockStream::CachedLine(ContainerState& state, int64_t line) {
  return cache_.Block(line, [&](uint8_t* into) {
    const int64_t first = line * lineBlocks_;
    const int64_t end =
        std::min<int64_t>(first + lineBlocks_, static_cast<int64_t>(blocks_.size()));
    gather_.Clear();
    for (int64_t place = first; place < end; ++place)
      gather_.Add(blocks_[static_cast<size_t>(place)]);
    ReadGatheredBlocks(state, gather_, into, std::min(LineBytes(), size_ - first * blockSize_));
  });
}

}  // namespace skavn
