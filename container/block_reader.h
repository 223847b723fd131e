#pragma once

#include <cstdint>

#include "container/container_state.h"

namespace skavn {

// The fill byte of fresh buffers and tables: whatever a read does not reach keeps it, so a
// missing table entry reads as a negative number.
inline constexpr uint8_t kUnreadFill = 0xF6;
inline constexpr int32_t kUnreadEntry = static_cast<int32_t>(0xF6F6F6F6u);

// Each read fills `buffer` with `maxLen` bytes: at least `minLen` of them from the file (or the
// small block stream), the rest kUnreadFill. A read that cannot give `minLen` bytes ends the run.
// The bytes that a read of `maxLen` bytes at `position` gets from the file; ends the run as
// ReadAt does when that is fewer than `minLen`. ReadAt makes this check first.
int64_t CheckReadable(const ContainerState& state, int64_t position, int32_t maxLen,
                      int32_t minLen);
int64_t BigBlockPosition(const ContainerState& state, int32_t block);

void ReadAt(ContainerState& state, uint8_t* buffer, int64_t position, int32_t maxLen,
            int32_t minLen);
void ReadBigBlock(ContainerState& state, uint8_t* buffer, int32_t block, int32_t maxLen,
                  int32_t minLen);
// Reads the blocks of `gather`, `length` bytes in the chain's order, in as few reads as their
// places allow: the caller has checked each block as ReadBigBlock would. When the source gives
// fewer bytes or has failed, the blocks are read again one by one, which ends the run at the
// block, and with the message, that the failure belongs to.
void ReadGatheredBlocks(ContainerState& state, BlockGather& gather, uint8_t* buffer,
                        int64_t length);
void ReadSmallBlock(ContainerState& state, uint8_t* buffer, int32_t block, int32_t maxLen,
                    int32_t minLen);

}  // namespace skavn
