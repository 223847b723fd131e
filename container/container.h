#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "container/big_block_table.h"
#include "container/block_gather.h"
#include "container/block_reader.h"
#include "container/byte_budget.h"
#include "container/chain_cursor.h"
#include "container/dir_entry.h"
#include "container/directory_table.h"
#include "container/header.h"
#include "container/small_block_stream.h"
#include "container/small_block_table.h"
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
  const BigBlockTable& BigBlocks() const { return bat_; }
  const SmallBlockTable& SmallBlocks() const { return sbat_; }
  const DirTable& Directory() const { return directory_; }
  const SmallBlockStream& SmallBlockData() const { return smallBlocks_; }

  // Takes the root entry's data as the source of every small block. What all root entries
  // load together is bounded by what the file could hold.
  void LoadSmallBlockStream(const DirEntry& root);
  // The chain of a stream entry's data, in the kind of block its size gives.
  ChainCursor StreamChain(const DirEntry& entry);
  // Reads the first kStreamHeadSize bytes of a stream from its first big or small block.
  void ReadStreamHead(const DirEntry& entry, uint8_t* buffer);

 private:
  BlockReader reader_;
  BigBlockTable bat_;
  SmallBlockTable sbat_;
  DirTable directory_;
  SmallBlockStream smallBlocks_;
  ByteBudget loadBudget_;
  // Where the extents of the stream being copied are gathered; kept from stream to stream,
  // so that once grown it costs no allocation.
  BlockGather gather_;
};

}  // namespace skavn
