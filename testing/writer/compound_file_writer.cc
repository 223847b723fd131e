#include "writer/compound_file_writer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace skavn::testing {
namespace {

constexpr std::array<uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint16_t kMinorVersion = 0x003E;
constexpr uint16_t kByteOrderMark = 0xFFFE;
// Start of the header's own list of FAT sector numbers, kHeaderFatSlots entries of 4 bytes.
constexpr int kHeaderFatSlotsOffset = 0x4C;

// Little-endian: 0x1234 is stored as 34 12. The Put functions do not check the range; the setters
// of CompoundFile do so before they call them.
void PutU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutU64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value) {
  PutU32(bytes, offset, static_cast<uint32_t>(value));
  PutU32(bytes, offset + 4, static_cast<uint32_t>(value >> 32));
}

// For a value of zero or more and a positive divisor: 513 / 512 gives 2, 512 / 512 gives 1, and 0
// gives 0, so empty data takes no sector.
int64_t DivideRoundingUp(int64_t value, int64_t divisor) { return (value + divisor - 1) / divisor; }

// Sizes that follow from the options.
struct Geometry {
  int64_t sectorSize;
  int64_t miniSectorSize;
  int32_t entriesPerTable;  // 4-byte entries in one FAT, mini FAT or DIFAT sector
  int32_t headerSectors;    // sectors that overlap the header and so stay unused
  uint16_t majorVersion;
};

Geometry CheckedGeometry(const BuildOptions& options) {
  if (options.sectorShift < 7 || options.sectorShift > 20) {
    throw std::invalid_argument("sector shift outside 7..20");
  }
  if (options.miniSectorShift > 16) throw std::invalid_argument("mini sector shift above 16");
  if (options.minFatSectors < 0) throw std::invalid_argument("negative FAT sector count");
  Geometry geometry;
  geometry.sectorSize = int64_t{1} << options.sectorShift;
  geometry.miniSectorSize = int64_t{1} << options.miniSectorShift;
  geometry.entriesPerTable = static_cast<int32_t>(geometry.sectorSize / 4);
  geometry.headerSectors =
      static_cast<int32_t>(std::max<int64_t>(0, kHeaderBytes / geometry.sectorSize - 1));
  geometry.majorVersion = options.majorVersion.value_or(options.sectorShift == 12 ? 4 : 3);
  return geometry;
}

// Where logical position `p` of a region of `total` sectors goes.
int32_t Permute(Placement placement, int32_t p, int32_t total) {
  switch (placement) {
    case Placement::kSequential:
      return p;
    case Placement::kReversed:
      return total - 1 - p;
    case Placement::kInterleaved:
      return p % 2 == 0 ? p / 2 : (total + 1) / 2 + p / 2;
  }
  return p;
}

// Gives chains of the given lengths the sectors first, first + 1, ... of one region, in the
// placement's order.
std::vector<std::vector<int32_t>> PlaceChains(const std::vector<int64_t>& lengths, int32_t first,
                                              Placement placement) {
  int64_t total = 0;
  for (int64_t length : lengths) total += length;
  // Keeps each sector number within int32_t, which the casts below rely on.
  if (total > INT32_MAX - int64_t{first}) throw std::invalid_argument("too many sectors");
  std::vector<std::vector<int32_t>> chains;
  // Runs on across the chains, so a placement mixes the whole region and not each chain by itself.
  // Lengths {2, 1} from sector 10, reversed, give {12, 11} and {10}. A length of 0 still yields an
  // empty chain, so that results keep the index of their length.
  int32_t position = 0;
  for (int64_t length : lengths) {
    std::vector<int32_t>& chain = chains.emplace_back();
    for (int64_t i = 0; i < length; ++i) {
      chain.push_back(first + Permute(placement, position++, static_cast<int32_t>(total)));
    }
  }
  return chains;
}

int32_t DifatSectorsFor(int32_t fatSectors, int32_t entriesPerTable) {
  if (fatSectors <= kHeaderFatSlots) return 0;
  // The last entry of a DIFAT sector links to the next one, hence the - 1. With 109 header slots
  // and 128 entries per sector, 110 to 236 FAT sectors need one DIFAT sector and 237 need two.
  return static_cast<int32_t>(DivideRoundingUp(fatSectors - kHeaderFatSlots, entriesPerTable - 1));
}

// The FAT covers every sector of the file, its own and the DIFAT's included.
std::pair<int32_t, int32_t> FatAndDifatSectors(int64_t otherSectors, int32_t minFatSectors,
                                               int32_t entriesPerTable) {
  // The FAT must also cover itself and the DIFAT, so its size is raised until it suffices. With
  // 128 entries per sector and 128 other sectors, one FAT sector would need to cover 129, so a
  // second is added; two cover 130 and the loop ends. `fat` grows in each further round, so the
  // search cannot circle. A larger minimum is kept as it is, its surplus entries staying free.
  int32_t fat = std::max(minFatSectors, 1);
  while (true) {
    int32_t difat = DifatSectorsFor(fat, entriesPerTable);
    int64_t needed = DivideRoundingUp(otherSectors + fat + difat, entriesPerTable);
    if (needed <= fat) return {fat, difat};
    if (needed > INT32_MAX / 2) throw std::invalid_argument("too many sectors");
    fat = static_cast<int32_t>(needed);
  }
}

// The chain {5, 7, 6} sets table[5] = 7, table[7] = 6 and table[6] to the end mark. An empty chain
// changes nothing, and a number outside the table makes at() throw.
void LinkChain(std::vector<int32_t>& table, const std::vector<int32_t>& chain) {
  for (size_t i = 0; i < chain.size(); ++i) {
    table.at(chain[i]) = i + 1 < chain.size() ? chain[i + 1] : kEndOfChain;
  }
}

// Writes `data` into the chain's sectors; the last one is zero-padded.
void WriteThroughChain(std::vector<uint8_t>& bytes, int64_t sectorSize,
                       const std::vector<int32_t>& chain, std::span<const uint8_t> data) {
  // The chain must be as long as the data's size rounded up to sectors, as otherwise `data.size()
  // - from` could wrap around. 1000 bytes through {4, 2} with 512-byte sectors put bytes 0 to 511
  // at offset 2560 and the other 488 at 1536. The padding is the zeros that the buffer already
  // holds.
  for (size_t i = 0; i < chain.size(); ++i) {
    size_t from = i * sectorSize;
    size_t length = std::min<size_t>(sectorSize, data.size() - from);
    std::copy_n(data.begin() + from, length, bytes.begin() + (chain[i] + 1) * sectorSize);
  }
}

void WriteTable(std::vector<uint8_t>& bytes, int64_t sectorSize,
                const std::vector<int32_t>& tableSectors, const std::vector<int32_t>& table) {
  int64_t perSector = sectorSize / 4;
  for (size_t i = 0; i < table.size(); ++i) {
    // Entry i lies in the table's sector number i / perSector, wherever that was placed: with 128
    // entries per sector, entry 130 is at byte 8 of the second one. A table larger than its
    // sectors makes at() throw.
    size_t offset = (tableSectors.at(i / perSector) + 1) * sectorSize + (i % perSector) * 4;
    PutU32(bytes, offset, static_cast<uint32_t>(table[i]));
  }
}

std::vector<uint8_t> RawHeader(const BuildOptions& options, const Geometry& geometry) {
  // The header fills the whole first sector when sectors are larger than 512 bytes, and spans
  // several when they are smaller.
  std::vector<uint8_t> bytes(std::max<int64_t>(kHeaderBytes, geometry.sectorSize), 0);
  std::copy(kSignature.begin(), kSignature.end(), bytes.begin());
  PutU16(bytes, static_cast<size_t>(HeaderU16::kMinorVersion), kMinorVersion);
  PutU16(bytes, static_cast<size_t>(HeaderU16::kMajorVersion), geometry.majorVersion);
  PutU16(bytes, static_cast<size_t>(HeaderU16::kByteOrder), kByteOrderMark);
  PutU16(bytes, static_cast<size_t>(HeaderU16::kSectorShift), options.sectorShift);
  PutU16(bytes, static_cast<size_t>(HeaderU16::kMiniSectorShift), options.miniSectorShift);
  // The chain starts say "none" and the slots below are free, so the header is consistent by
  // itself. RawCompoundFile returns it like this; FileWriter overwrites what its layout provides.
  PutU32(bytes, static_cast<size_t>(HeaderU32::kFirstDirSector), kEndOfChain);
  PutU32(bytes, static_cast<size_t>(HeaderU32::kMiniStreamCutoff), kMiniStreamCutoff);
  PutU32(bytes, static_cast<size_t>(HeaderU32::kFirstMiniFatSector), kEndOfChain);
  PutU32(bytes, static_cast<size_t>(HeaderU32::kFirstDifatSector), kEndOfChain);
  for (int slot = 0; slot < kHeaderFatSlots; ++slot) {
    PutU32(bytes, kHeaderFatSlotsOffset + 4 * slot, static_cast<uint32_t>(kFreeSector));
  }
  return bytes;
}

// Entry 0 is taken as the root by its position, not by its type. Its content has to be empty
// because BuildCompoundFile fills the root's chain with the mini stream.
void CheckEntries(const std::vector<EntryDesc>& entries) {
  if (entries.empty()) throw std::invalid_argument("no root entry");
  if (!entries[0].content.empty()) {
    throw std::invalid_argument("the root entry's data is the mini stream");
  }
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].type != ObjectType::kStream && !entries[i].content.empty()) {
      throw std::invalid_argument("content on an entry that is not a stream");
    }
  }
}

// Builds the file from a finished layout.
class FileWriter {
 public:
  // The three arguments are kept as references and must outlive the writer.
  FileWriter(const BuildOptions& options, const Geometry& geometry, const Layout& layout)
      : options_(options), geometry_(geometry), layout_(layout) {}

  std::vector<uint8_t> Write(const std::vector<EntryDesc>& entries, int32_t sectorCount,
                             const std::vector<uint8_t>& miniStream, int64_t miniSectors) {
    bytes_ = RawHeader(options_, geometry_);
    // One sector more than the count, for the header's place. The zeros added here serve as the
    // padding of partly filled sectors.
    bytes_.resize((sectorCount + 1) * geometry_.sectorSize, 0);
    WriteHeaderCounts();
    WriteFat();
    WriteDifat();
    WriteMiniFat(miniSectors);
    WriteThroughChain(bytes_, geometry_.sectorSize, layout_.entries[0].chain, miniStream);
    for (size_t i = 1; i < entries.size(); ++i) {
      // Streams in the mini stream were written with it just above; their chains hold mini sector
      // numbers, which would be wrong offsets here.
      if (!layout_.entries[i].inMiniStream) {
        WriteThroughChain(bytes_, geometry_.sectorSize, layout_.entries[i].chain,
                          entries[i].content);
      }
    }
    WriteDirectory(entries, static_cast<int32_t>(miniStream.size()));
    return std::move(bytes_);
  }

 private:
  void PutHeader(HeaderU32 field, int64_t value) {
    PutU32(bytes_, static_cast<size_t>(field), static_cast<uint32_t>(value));
  }

  static int32_t FirstOrEnd(const std::vector<int32_t>& chain) {
    return chain.empty() ? kEndOfChain : chain[0];
  }

  void WriteHeaderCounts() {
    // In version 3 the field stays 0, as the format requires.
    if (geometry_.majorVersion == 4) {
      PutHeader(HeaderU32::kDirSectorCount, layout_.directorySectors.size());
    }
    PutHeader(HeaderU32::kFatSectorCount, layout_.fatSectors.size());
    PutHeader(HeaderU32::kFirstDirSector, FirstOrEnd(layout_.directorySectors));
    PutHeader(HeaderU32::kFirstMiniFatSector, FirstOrEnd(layout_.miniFatSectors));
    PutHeader(HeaderU32::kMiniFatSectorCount, layout_.miniFatSectors.size());
    PutHeader(HeaderU32::kFirstDifatSector, FirstOrEnd(layout_.difatSectors));
    PutHeader(HeaderU32::kDifatSectorCount, layout_.difatSectors.size());
    // Only the first kHeaderFatSlots FAT sectors fit here; WriteDifat lists the rest.
    size_t slots = std::min<size_t>(kHeaderFatSlots, layout_.fatSectors.size());
    for (size_t slot = 0; slot < slots; ++slot) {
      PutU32(bytes_, kHeaderFatSlotsOffset + 4 * slot, layout_.fatSectors[slot]);
    }
  }

  void WriteFat() {
    // Whole sectors of entries, free at first. Sectors hidden by the header and numbers beyond the
    // end of the file are not touched below and so stay free.
    std::vector<int32_t> fat(layout_.fatSectors.size() * geometry_.entriesPerTable, kFreeSector);
    // FAT and DIFAT sectors are not chained through the FAT; they carry a mark of their own.
    for (int32_t sector : layout_.fatSectors) fat[sector] = kFatSectorMark;
    for (int32_t sector : layout_.difatSectors) fat[sector] = kDifatSectorMark;
    LinkChain(fat, layout_.directorySectors);
    LinkChain(fat, layout_.miniFatSectors);
    for (const EntryLayout& entry : layout_.entries) {
      // A mini stream chain counts mini sectors, so linking it here would overwrite the entries of
      // unrelated sectors. The root's chain is not flagged and is linked, as the mini stream lies
      // in ordinary sectors.
      if (!entry.inMiniStream) LinkChain(fat, entry.chain);
    }
    WriteTable(bytes_, geometry_.sectorSize, layout_.fatSectors, fat);
  }

  // Each DIFAT sector names the FAT sectors beyond the header's slots, then the next one.
  void WriteDifat() {
    const std::vector<int32_t>& fatSectors = layout_.fatSectors;
    const std::vector<int32_t>& difatSectors = layout_.difatSectors;
    size_t perSector = geometry_.entriesPerTable - 1;
    std::vector<int32_t> difat;
    for (size_t i = 0; i < difatSectors.size(); ++i) {
      for (size_t j = 0; j < perSector; ++j) {
        // With 109 header slots and 127 FAT numbers per DIFAT sector, the first sector begins with
        // FAT sector 109 and the second with 236. Places beyond the last FAT sector are marked
        // free.
        size_t fatIndex = kHeaderFatSlots + i * perSector + j;
        difat.push_back(fatIndex < fatSectors.size() ? fatSectors[fatIndex] : kFreeSector);
      }
      difat.push_back(i + 1 < difatSectors.size() ? difatSectors[i + 1] : kEndOfChain);
    }
    WriteTable(bytes_, geometry_.sectorSize, difatSectors, difat);
  }

  void WriteMiniFat(int64_t miniSectors) {
    // Rounded up to whole sectors so that the unused tail is written as free entries rather than
    // left as zeros, which would name mini sector 0. Without mini sectors the table is empty and
    // nothing is written.
    std::vector<int32_t> miniFat(
        DivideRoundingUp(miniSectors, geometry_.entriesPerTable) * geometry_.entriesPerTable,
        kFreeSector);
    for (const EntryLayout& entry : layout_.entries) {
      if (entry.inMiniStream) LinkChain(miniFat, entry.chain);
    }
    WriteTable(bytes_, geometry_.sectorSize, layout_.miniFatSectors, miniFat);
  }

  void WriteDirectory(const std::vector<EntryDesc>& entries, int32_t miniStreamSize) {
    std::vector<uint8_t> records;
    for (size_t i = 0; i < entries.size(); ++i) {
      // The root's record gives the size of the mini stream. The start is a mini sector for
      // entries inside it, a sector for the others, and the end mark for an entry without data.
      int32_t size = i == 0 ? miniStreamSize : static_cast<int32_t>(entries[i].content.size());
      auto record = EncodeDirRecord(entries[i], FirstOrEnd(layout_.entries[i].chain), size);
      records.insert(records.end(), record.begin(), record.end());
    }
    auto unused = UnusedDirRecord();
    // Fills up the last sector: 5 records of 128 bytes make 640, and three unused ones bring them
    // to 1024 with 512-byte sectors. The loop ends because the sector size is a multiple of the
    // record size.
    while (records.size() % geometry_.sectorSize != 0) {
      records.insert(records.end(), unused.begin(), unused.end());
    }
    WriteThroughChain(bytes_, geometry_.sectorSize, layout_.directorySectors, records);
  }

  const BuildOptions& options_;
  const Geometry& geometry_;
  const Layout& layout_;
  std::vector<uint8_t> bytes_;
};

}  // namespace

EntryDesc RootEntry() {
  EntryDesc entry;
  entry.name = u"Root Entry";
  entry.type = ObjectType::kRoot;
  return entry;
}

EntryDesc StorageEntry(std::u16string name) {
  EntryDesc entry;
  entry.name = std::move(name);
  entry.type = ObjectType::kStorage;
  return entry;
}

EntryDesc StreamEntry(std::u16string name, std::vector<uint8_t> content) {
  EntryDesc entry;
  entry.name = std::move(name);
  entry.content = std::move(content);
  return entry;
}

// Makes a tree without left branches: for children {1, 3, 2} the parent's child is 1, 1's right is
// 3, 3's right is 2, and 2 has none. Left links are not touched. An empty list clears the parent's
// child, and an index outside the entries throws.
void LinkAsRightChain(std::vector<EntryDesc>& entries, int32_t parent,
                      std::span<const int32_t> children) {
  entries.at(parent).child = children.empty() ? kNoLink : children[0];
  for (size_t i = 0; i < children.size(); ++i) {
    entries.at(children[i]).right = i + 1 < children.size() ? children[i + 1] : kNoLink;
  }
}

std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed) {
  // xorshift32: a fixed sequence per seed, with no period near any sector size.
  uint32_t state = seed == 0 ? 1 : seed;
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

std::vector<uint8_t> TextBytes(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::array<uint8_t, kDirRecordBytes> EncodeDirRecord(const EntryDesc& entry, int32_t start,
                                                     int32_t size) {
  // Zeroed first, so that fields not set below, such as the upper half of the size at 0x7C, read
  // as 0. It is a vector because the Put functions take one.
  std::vector<uint8_t> record(kDirRecordBytes, 0);
  if (entry.rawNameOverride) {
    std::copy(entry.rawNameOverride->begin(), entry.rawNameOverride->end(), record.begin());
  } else {
    // 32 units hold the name and its NUL.
    if (entry.name.size() >= kNameFieldBytes / 2) {
      throw std::invalid_argument("name too long for the name field; use rawNameOverride");
    }
    for (size_t i = 0; i < entry.name.size(); ++i) PutU16(record, 2 * i, entry.name[i]);
  }
  // In bytes and with the NUL: "Root Entry" has 10 units, which gives 22. It follows entry.name
  // even when raw name bytes were used, unless nameLengthOverride is set.
  uint16_t nameLength = static_cast<uint16_t>(2 * (entry.name.size() + 1));
  PutU16(record, 0x40, entry.nameLengthOverride.value_or(nameLength));
  record[0x42] = static_cast<uint8_t>(entry.type);
  record[0x43] = entry.colour;
  PutU32(record, 0x44, static_cast<uint32_t>(entry.left));
  PutU32(record, 0x48, static_cast<uint32_t>(entry.right));
  PutU32(record, 0x4C, static_cast<uint32_t>(entry.child));
  PutU64(record, 0x64, entry.creationTime);
  PutU64(record, 0x6C, entry.modificationTime);
  // An override replaces the value that the layout gave, which allows a record to contradict where
  // its data really lies.
  PutU32(record, 0x74, static_cast<uint32_t>(entry.startOverride.value_or(start)));
  PutU32(record, 0x78, static_cast<uint32_t>(entry.sizeOverride.value_or(size)));
  std::array<uint8_t, kDirRecordBytes> result;
  std::copy(record.begin(), record.end(), result.begin());
  return result;
}

std::array<uint8_t, kDirRecordBytes> UnusedDirRecord() {
  std::array<uint8_t, kDirRecordBytes> record{};
  // Four 0xFF bytes in the left, right and child links mean "no link"; zeros would point to record
  // 0, the root.
  for (int offset : {0x44, 0x48, 0x4C}) std::fill_n(record.begin() + offset, 4, 0xFF);
  return record;
}

CompoundFile BuildCompoundFile(const std::vector<EntryDesc>& entries, const BuildOptions& options) {
  Geometry geometry = CheckedGeometry(options);
  CheckEntries(entries);
  const int64_t sectorSize = geometry.sectorSize;

  Layout layout;
  layout.sectorSize = static_cast<uint32_t>(sectorSize);
  layout.miniSectorSize = static_cast<uint32_t>(geometry.miniSectorSize);
  layout.entries.resize(entries.size());

  // Mini sectors first: their count sizes the mini FAT and the mini stream.
  std::vector<int64_t> miniLengths;
  std::vector<size_t> miniEntries;
  for (size_t i = 1; i < entries.size(); ++i) {
    size_t size = entries[i].content.size();
    if (options.useMiniStream && size > 0 && size < kMiniStreamCutoff) {
      layout.entries[i].inMiniStream = true;
      miniEntries.push_back(i);
      miniLengths.push_back(DivideRoundingUp(size, geometry.miniSectorSize));
    }
  }
  auto miniChains = PlaceChains(miniLengths, 0, options.miniPlacement.value_or(options.placement));
  int64_t miniSectors = 0;
  for (int64_t length : miniLengths) miniSectors += length;
  std::vector<uint8_t> miniStream(miniSectors * geometry.miniSectorSize, 0);
  for (size_t k = 0; k < miniEntries.size(); ++k) {
    const std::vector<uint8_t>& content = entries[miniEntries[k]].content;
    for (size_t j = 0; j < miniChains[k].size(); ++j) {
      size_t from = j * geometry.miniSectorSize;
      size_t length = std::min<size_t>(geometry.miniSectorSize, content.size() - from);
      std::copy_n(content.begin() + from, length,
                  miniStream.begin() + miniChains[k][j] * geometry.miniSectorSize);
    }
    layout.entries[miniEntries[k]].chain = std::move(miniChains[k]);
  }

  // Data chains in this order: directory, mini FAT, mini stream, then the big streams.
  std::vector<int64_t> dataLengths = {
      DivideRoundingUp(entries.size() * kDirRecordBytes, sectorSize),
      DivideRoundingUp(miniSectors * 4, sectorSize),
      DivideRoundingUp(miniStream.size(), sectorSize),
  };
  std::vector<size_t> bigEntries;
  for (size_t i = 1; i < entries.size(); ++i) {
    if (!layout.entries[i].inMiniStream && !entries[i].content.empty()) {
      bigEntries.push_back(i);
      dataLengths.push_back(DivideRoundingUp(entries[i].content.size(), sectorSize));
    }
  }
  int64_t dataSectors = 0;
  for (int64_t length : dataLengths) dataSectors += length;
  auto [fatSectors, difatSectors] = FatAndDifatSectors(
      geometry.headerSectors + dataSectors, options.minFatSectors, geometry.entriesPerTable);

  auto tableChains =
      PlaceChains({fatSectors, difatSectors}, geometry.headerSectors, options.placement);
  layout.fatSectors = std::move(tableChains[0]);
  layout.difatSectors = std::move(tableChains[1]);
  int32_t firstData = geometry.headerSectors + fatSectors + difatSectors;
  auto dataChains = PlaceChains(dataLengths, firstData, options.placement);
  layout.directorySectors = std::move(dataChains[0]);
  layout.miniFatSectors = std::move(dataChains[1]);
  layout.entries[0].chain = std::move(dataChains[2]);
  for (size_t k = 0; k < bigEntries.size(); ++k) {
    layout.entries[bigEntries[k]].chain = std::move(dataChains[3 + k]);
  }

  int32_t sectorCount = firstData + static_cast<int32_t>(dataSectors);
  std::vector<uint8_t> bytes =
      FileWriter(options, geometry, layout).Write(entries, sectorCount, miniStream, miniSectors);
  return CompoundFile(std::move(bytes), std::move(layout));
}

// A header without sectors. The layout's sector lists are empty, so setters for table entries and
// records throw; AppendDirectorySector can add records.
CompoundFile RawCompoundFile(const BuildOptions& options) {
  Geometry geometry = CheckedGeometry(options);
  Layout layout;
  layout.sectorSize = static_cast<uint32_t>(geometry.sectorSize);
  layout.miniSectorSize = static_cast<uint32_t>(geometry.miniSectorSize);
  return CompoundFile(RawHeader(options, geometry), std::move(layout));
}

CompoundFile::CompoundFile(std::vector<uint8_t> bytes, Layout layout)
    : bytes_(std::move(bytes)), layout_(std::move(layout)) {}

void CompoundFile::WriteTo(const std::filesystem::path& path) const {
  // Binary mode keeps newline bytes from being translated on Windows.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes_.data()),
            static_cast<std::streamsize>(bytes_.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

int32_t CompoundFile::SectorCount() const {
  // A partial sector at the end is not counted, and a file shorter than two sectors gives 0.
  // Subtracting 1 leaves out the header's place: 2560 / 512 - 1 = 4.
  int64_t whole = static_cast<int64_t>(bytes_.size()) / layout_.sectorSize;
  return static_cast<int32_t>(std::max<int64_t>(0, whole - 1));
}

int64_t CompoundFile::SectorOffset(int32_t sector) const {
  return (int64_t{sector} + 1) * layout_.sectorSize;
}

// Goes through the root's chain as it was built. With 64-byte mini sectors in 512-byte sectors,
// mini sector 9 is at position 576, thus 64 bytes into the chain's second sector.
int64_t CompoundFile::MiniSectorOffset(int32_t miniSector) const {
  if (layout_.entries.empty() || miniSector < 0) throw std::out_of_range("no such mini sector");
  int64_t position = int64_t{miniSector} * layout_.miniSectorSize;
  size_t index = position / layout_.sectorSize;
  const std::vector<int32_t>& miniStream = layout_.entries[0].chain;
  if (index >= miniStream.size()) throw std::out_of_range("mini sector beyond the mini stream");
  return SectorOffset(miniStream[index]) + position % layout_.sectorSize;
}

// With four records per sector, record 5 is the second one in the directory's second sector,
// wherever that was placed. Unused records of the last sector can be reached too.
int64_t CompoundFile::DirRecordOffset(int32_t index) const {
  int32_t perSector = static_cast<int32_t>(layout_.sectorSize / kDirRecordBytes);
  if (index < 0 || index / perSector >= static_cast<int64_t>(layout_.directorySectors.size())) {
    throw std::out_of_range("directory record beyond the directory");
  }
  return SectorOffset(layout_.directorySectors[index / perSector]) +
         int64_t{index % perSector} * kDirRecordBytes;
}

// Called before a byte is changed, so a refused write leaves the file as it was. Writes cannot
// extend the file; the Append functions do that.
void CompoundFile::CheckRange(int64_t offset, int64_t length) const {
  if (offset < 0 || offset + length > static_cast<int64_t>(bytes_.size())) {
    throw std::out_of_range("write outside the file");
  }
}

void CompoundFile::SetByte(int64_t offset, uint8_t value) {
  CheckRange(offset, 1);
  bytes_[offset] = value;
}

void CompoundFile::SetU16(int64_t offset, uint16_t value) {
  CheckRange(offset, 2);
  PutU16(bytes_, offset, value);
}

void CompoundFile::SetU32(int64_t offset, uint32_t value) {
  CheckRange(offset, 4);
  PutU32(bytes_, offset, value);
}

void CompoundFile::SetI32(int64_t offset, int32_t value) {
  SetU32(offset, static_cast<uint32_t>(value));
}

void CompoundFile::SetU64(int64_t offset, uint64_t value) {
  CheckRange(offset, 8);
  PutU64(bytes_, offset, value);
}

void CompoundFile::SetBytes(int64_t offset, std::span<const uint8_t> data) {
  CheckRange(offset, static_cast<int64_t>(data.size()));
  std::copy(data.begin(), data.end(), bytes_.begin() + offset);
}

// Only shortens, and may cut within a sector. The layout keeps the lost sectors, so a setter aimed
// at one of them is stopped by CheckRange.
void CompoundFile::Truncate(int64_t newSize) {
  if (newSize < 0 || newSize > static_cast<int64_t>(bytes_.size())) {
    throw std::out_of_range("truncation outside the file");
  }
  bytes_.resize(newSize);
}

// The enumerator's value is the field's byte offset. A new sector shift written here does not
// alter the layout, so later setters still use the size the file was built with.
void CompoundFile::SetHeader(HeaderU16 field, uint16_t value) {
  SetU16(static_cast<int64_t>(field), value);
}

void CompoundFile::SetHeader(HeaderU32 field, int32_t value) {
  SetI32(static_cast<int64_t>(field), value);
}

// Changes the header alone: SetFatEntry goes on writing to the FAT sector from the layout, not to
// the one named here.
void CompoundFile::SetHeaderFatSlot(int slot, int32_t sector) {
  if (slot < 0 || slot >= kHeaderFatSlots) throw std::out_of_range("no such header FAT slot");
  SetI32(kHeaderFatSlotsOffset + 4 * slot, sector);
}

// Shared by the FAT and the mini FAT; `table` only names the one at fault in the exception. The
// limit is the table's capacity, so entries for sectors beyond the end of the file can be set as
// well.
int64_t CompoundFile::TableEntryOffset(const std::vector<int32_t>& tableSectors, int32_t index,
                                       const char* table) const {
  int32_t perSector = static_cast<int32_t>(layout_.sectorSize / 4);
  if (index < 0 || index / perSector >= static_cast<int64_t>(tableSectors.size())) {
    throw std::out_of_range(std::string(table) + " entry beyond the table");
  }
  return SectorOffset(tableSectors[index / perSector]) + int64_t{index % perSector} * 4;
}

void CompoundFile::SetFatEntry(int32_t sector, int32_t value) {
  SetI32(TableEntryOffset(layout_.fatSectors, sector, "FAT"), value);
}

void CompoundFile::SetMiniFatEntry(int32_t miniSector, int32_t value) {
  SetI32(TableEntryOffset(layout_.miniFatSectors, miniSector, "mini FAT"), value);
}

// difatIndex counts the DIFAT sectors in chain order, it is not a sector number. The last index,
// perSector - 1, is the link to the next DIFAT sector.
void CompoundFile::SetDifatEntry(int32_t difatIndex, int32_t index, int32_t value) {
  int32_t perSector = static_cast<int32_t>(layout_.sectorSize / 4);
  if (difatIndex < 0 || difatIndex >= static_cast<int64_t>(layout_.difatSectors.size()) ||
      index < 0 || index >= perSector) {
    throw std::out_of_range("DIFAT entry beyond the DIFAT");
  }
  SetI32(SectorOffset(layout_.difatSectors[difatIndex]) + int64_t{index} * 4, value);
}

void CompoundFile::SetEntryName(int32_t record, std::u16string_view units) {
  // Allows all 32 units, so a name without its NUL can be made, which EncodeDirRecord refuses for
  // an ordinary name.
  if (units.size() > kNameFieldBytes / 2) throw std::out_of_range("name beyond the name field");
  int64_t offset = DirRecordOffset(record);
  std::array<uint8_t, kNameFieldBytes> zeros{};
  // Clears the rest of a longer old name. The stored name length is not adjusted;
  // SetEntryNameLength does that.
  SetBytes(offset, zeros);
  for (size_t i = 0; i < units.size(); ++i) SetU16(offset + 2 * i, units[i]);
}

void CompoundFile::SetEntryNameLength(int32_t record, uint16_t length) {
  SetU16(DirRecordOffset(record) + 0x40, length);
}

void CompoundFile::SetEntryType(int32_t record, uint8_t type) {
  SetByte(DirRecordOffset(record) + 0x42, type);
}

void CompoundFile::SetEntryColour(int32_t record, uint8_t colour) {
  SetByte(DirRecordOffset(record) + 0x43, colour);
}

void CompoundFile::SetEntryLeft(int32_t record, int32_t value) {
  SetI32(DirRecordOffset(record) + 0x44, value);
}

void CompoundFile::SetEntryRight(int32_t record, int32_t value) {
  SetI32(DirRecordOffset(record) + 0x48, value);
}

void CompoundFile::SetEntryChild(int32_t record, int32_t value) {
  SetI32(DirRecordOffset(record) + 0x4C, value);
}

void CompoundFile::SetEntryCreationTime(int32_t record, uint64_t value) {
  SetU64(DirRecordOffset(record) + 0x64, value);
}

void CompoundFile::SetEntryModificationTime(int32_t record, uint64_t value) {
  SetU64(DirRecordOffset(record) + 0x6C, value);
}

void CompoundFile::SetEntryStart(int32_t record, int32_t value) {
  SetI32(DirRecordOffset(record) + 0x74, value);
}

void CompoundFile::SetEntrySize(int32_t record, int32_t value) {
  SetI32(DirRecordOffset(record) + 0x78, value);
}

// The upper half of a 64-bit size, which EncodeDirRecord leaves at 0; SetEntrySize writes the
// lower half.
void CompoundFile::SetEntrySizeHigh(int32_t record, uint32_t value) {
  SetU32(DirRecordOffset(record) + 0x7C, value);
}

int32_t CompoundFile::AppendSector(std::span<const uint8_t> content) {
  const int64_t sectorSize = layout_.sectorSize;
  if (static_cast<int64_t>(content.size()) > sectorSize) {
    throw std::invalid_argument("content larger than a sector");
  }
  // The file may have been truncated, so it is first filled with zeros up to the header's size and
  // then to a sector boundary: 700 bytes become 1024, and the new sector is number 1.
  int64_t size = std::max<int64_t>(static_cast<int64_t>(bytes_.size()), kHeaderBytes);
  bytes_.resize(DivideRoundingUp(size, sectorSize) * sectorSize, 0);
  // Taken before the insertion, when the count equals the number of the sector about to be added.
  // The FAT is not changed, so linking the sector is left to the caller.
  int32_t sector = SectorCount();
  bytes_.insert(bytes_.end(), content.begin(), content.end());
  bytes_.resize(bytes_.size() + sectorSize - content.size(), 0);
  return sector;
}

int32_t CompoundFile::AppendTableSector(std::span<const int32_t> entries) {
  // An entry of four 0xFF bytes reads as free. The new sector is not added to the layout's lists,
  // so SetFatEntry and SetMiniFatEntry do not reach it.
  std::vector<uint8_t> content(layout_.sectorSize, 0xFF);  // free entries
  if (entries.size() * 4 > content.size()) throw std::invalid_argument("too many entries");
  for (size_t i = 0; i < entries.size(); ++i) {
    PutU32(content, 4 * i, static_cast<uint32_t>(entries[i]));
  }
  return AppendSector(content);
}

int32_t CompoundFile::AppendDirectorySector(std::span<const EntryDesc> entries) {
  if (entries.size() * kDirRecordBytes > layout_.sectorSize) {
    throw std::invalid_argument("too many records for a sector");
  }
  std::vector<uint8_t> content;
  for (const EntryDesc& entry : entries) {
    // Without overrides the record has no data: its start is the end mark and its size 0, and the
    // entry's content is ignored.
    auto record = EncodeDirRecord(entry, kEndOfChain, 0);
    content.insert(content.end(), record.begin(), record.end());
  }
  auto unused = UnusedDirRecord();
  while (content.size() < layout_.sectorSize) {
    content.insert(content.end(), unused.begin(), unused.end());
  }
  int32_t sector = AppendSector(content);
  // Makes the records reachable for the SetEntry functions: with four records per sector and one
  // directory sector so far, they begin at index 4. The FAT link from the previous directory
  // sector has to be set separately.
  layout_.directorySectors.push_back(sector);
  return sector;
}

}  // namespace skavn::testing
