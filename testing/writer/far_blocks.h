#pragma once

#include <cstddef>
#include <cstdint>

#include "writer/compound_file_writer.h"

namespace skavn::testing {

// Sound containers for measuring reads, whose chains jump between parts of the file far apart
// at every step, each with a twin that holds the same entries and the same bytes with every
// chain in order. A reader that keeps only some blocks at a time reads the far one again and
// again; on the twin, each block once.

// About this many bytes of small blocks in a far-small-blocks file.
inline constexpr size_t kFarSmallBlockStreamBytes = size_t{5} << 20;

// The bytes of each of `count` streams: as many whole 16-byte small blocks of the 5 MiB as
// fall to one stream, at most 4,000, at least one block. 8,000 streams hold 640 bytes each,
// 1,310 or fewer 4,000 bytes each.
size_t FarSmallBlockStreamSize(int count);

// `count` streams "Stream 0", "Stream 1", ... of FarSmallBlockStreamSize(count) bytes of
// PatternBytes (seed: number + 1), in one right chain under the root, in 16-byte small blocks
// (mini sector shift 4) and sectors of 2^sectorShift bytes (7..20), every sector in order.
// Apart, the small blocks take turns between the two halves of the small block stream, as
// Placement::kInterleaved places them: consecutive blocks of a stream lie about half the small
// block stream (2.4 MiB for 8,000 streams) apart, so in different sectors; in chain order,
// each stream's blocks follow each other. The small block stream of 8,000 streams, 4.9 MiB,
// takes an SBAT of 1.2 MiB: 2,500 sectors of 512 bytes, 313 of 4 KiB, two of 1 MiB.
CompoundFile FarSmallBlocks(int count, uint16_t sectorShift, bool chainOrder);

// `count` empty streams directly under the root, in a balanced red-black tree whose in-order
// walk (left subtree, the entry, right subtree) takes them by name: "S0000000", "S0000001",
// ... In chain order record k + 1 holds the k-th stream of the walk. Apart, the walk takes
// turns between the two halves of the directory: the k-th stream's record is 1 + k / 2 for
// even k and 1 + (count + 1) / 2 + k / 2 for odd k, so that consecutive entries of the walk
// lie about half the directory apart, in different directory sectors once a half holds more
// than a sector. Sectors of 2^sectorShift bytes (7..20) hold 2^sectorShift / 128 records:
// 98,000 streams take 12 sectors of 1 MiB, 3,063 of 4 KiB.
CompoundFile DirectoryAcrossSectors(int count, uint16_t sectorShift, bool chainOrder);

}  // namespace skavn::testing
