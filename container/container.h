#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "container/big_block_table.h"
#include "container/big_blocks.h"
#include "container/block_gather.h"
#include "container/block_reader.h"
#include "container/byte_budget.h"
#include "container/chain_cursor.h"
#include "container/dir_entry.h"
#include "container/dir_table.h"
#include "container/header.h"
#include "container/small_block_stream.h"
#include "container/small_block_table.h"
#include "container/small_blocks.h"
#include "platform/platform.h"

namespace skavn {

// The first bytes of a stream that the content checks look at.
inline constexpr int32_t kStreamHeadSize = 16;

// One open compound file: the source, its header, its allocation tables, its directory and its
// small blocks, read in the order a run reads them. Its parts refer to each other, so it stays
// where it was made.
class Container {
 public:
  // Opens the source read-only and takes its size once; a source that cannot be opened ends
  // the run with its name and the stream's status text, before anything is created.
  Container(Platform& platform, const std::string& sourceFile);
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  // The steps of reading the container, each checking what it reads: the header, then the
  // BAT (from the header's slots and the XBAT chain) and the SBAT, then the directory.
  void ReadHeader();
  void LoadAllocationTables();
  void LoadDirectory();
  // All three in turn.
  void Load();

  const CompoundHeader& Header() const { return reader_.Header(); }
  int64_t FileSize() const { return reader_.FileSize(); }
  std::optional<FileIdentity> SourceIdentity() const { return reader_.SourceIdentity(); }
  const BigBlockTable& Bat() const { return bat_; }
  const SmallBlockTable& Sbat() const { return sbat_; }
  const DirTable& Directory() const { return directory_; }
  // The root entry's data as loaded: empty before the root entry is reached.
  const SmallBlockStream& LoadedSmallBlockStream() const { return smallBlockStream_; }

  // Takes the root entry's data as the source of every small block. What all root entries
  // load together is bounded by what the file could hold.
  void LoadSmallBlockStream(const DirEntry& root);
  // The chain of a stream entry's data, in the kind of block its size gives; its extents'
  // block numbers are kept in `gather`.
  ChainCursor StreamChain(const DirEntry& entry, BlockGather& gather) const;
  // Reads the first kStreamHeadSize bytes of a stream from its first big or small block.
  void ReadStreamHead(const DirEntry& entry, uint8_t* buffer);

 private:
  BlockReader reader_;
  BigBlockTable bat_;
  SmallBlockTable sbat_;
  DirTable directory_;
  SmallBlockStream smallBlockStream_;
  // The two kinds of block that chains run through.
  BigBlocks bigBlocks_{reader_, bat_};
  SmallBlocks smallBlocks_{smallBlockStream_, sbat_};
  ByteBudget loadBudget_;
};

}  // namespace skavn
