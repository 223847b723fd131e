#pragma once

#include <cstdint>

#include "container/container_state.h"

namespace skavn {

// Gathers the BAT from the header's slots and the XBAT chain, then the SBAT from its chain.
void LoadBat(ContainerState& state);

// The next block of a chain; a block beyond the table's capacity has no next block (-1).
int32_t NextBigBlock(const ContainerState& state, int32_t block);
// Slots that the SBAT announces but that no block filled read as kUnreadEntry. A table block
// that the source no longer gives ends the run as the read of any big block does.
int32_t NextSmallBlock(ContainerState& state, int32_t block);

}  // namespace skavn
