#pragma once

#include <string>
#include <vector>

#include "writer/compound_file_writer.h"

namespace skavn::testing {

// Containers whose entries name the same blocks many times over, so that a reader that
// followed each of them would write or load far more than the file holds.

// A stream `name` of `content` (entry 1), then `copies` more streams of that name that start
// at its first block and claim its size.
CompoundFile StreamsOnOneChain(const std::u16string& name, const std::vector<uint8_t>& content,
                               int copies);

// A stream "Looping" of 8192 bytes (entry 1) whose first block names itself as its next, then
// `roots` root entries that start there and claim as many bytes as the file's whole blocks
// hold: a sound chain of that length would fit in the file, so only the loop makes it long.
CompoundFile RootsOnOneLoopingChain(int roots);

}  // namespace skavn::testing
