#pragma once

#include <cstdint>

#include "container/container_state.h"

namespace skavn {

// The fill byte of fresh buffers and tables: whatever a read does not reach keeps it, so a
// missing table entry reads as a negative number.
inline constexpr uint8_t kUnreadFill = 0xF6;
inline constexpr int32_t kUnreadEntry = static_cast<int32_t>(0xF6F6F6F6u);

// Each read fills `buffer` with `maxLen` bytes: at least `minLen` of them from the file (or the
// SmallBlockStream), the rest UnreadFill. A read that cannot give `minLen` bytes ends the run.
void ReadAt(ContainerState& state, uint8_t* buffer, int64_t position, int32_t maxLen,
            int32_t minLen);
void ReadBigBlock(ContainerState& state, uint8_t* buffer, int32_t block, int32_t maxLen,
                  int32_t minLen);
void ReadSmallBlock(ContainerState& state, uint8_t* buffer, int32_t block, int32_t maxLen,
                    int32_t minLen);

}  // namespace skavn
