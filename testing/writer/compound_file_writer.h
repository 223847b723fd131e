#pragma once

// Builds compound files for the tests: a sound container from a list of entries, laid out
// by known rules, whose every table and record the test can then find and damage by name.
//
// Words used here and in the reader: a sector is a big block, the FAT is the BAT, the mini
// FAT is the SBAT, the DIFAT is the XBAT, and mini sectors are small blocks.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skavn::testing {

// Values of FAT and mini FAT entries.
inline constexpr int32_t kFreeSector = -1;
inline constexpr int32_t kEndOfChain = -2;
inline constexpr int32_t kFatSectorMark = -3;
inline constexpr int32_t kDifatSectorMark = -4;

// The link of a missing sibling or child.
inline constexpr int32_t kNoLink = -1;

inline constexpr int kHeaderBytes = 512;
inline constexpr int kHeaderFatSlots = 109;
inline constexpr int kDirRecordBytes = 128;
inline constexpr int kNameFieldBytes = 64;
inline constexpr uint32_t kMiniStreamCutoff = 4096;

enum class ObjectType : uint8_t { kUnused = 0, kStorage = 1, kStream = 2, kRoot = 5 };

// One directory record as the test wants it. Links are stored as given: the writer builds
// no tree, so a test states exactly the tree (or the broken tree) it needs.
struct EntryDesc {
  std::u16string name{};  // without the terminating NUL unit, which the writer appends
  ObjectType type = ObjectType::kStream;
  int32_t left = kNoLink;
  int32_t right = kNoLink;
  int32_t child = kNoLink;
  uint8_t colour = 1;  // black
  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  std::vector<uint8_t> content{};  // streams only

  // Stored instead of what the layout gives.
  std::optional<uint16_t> nameLengthOverride{};
  std::optional<std::array<uint8_t, kNameFieldBytes>> rawNameOverride{};
  std::optional<int32_t> startOverride{};
  std::optional<int32_t> sizeOverride{};
};

EntryDesc RootEntry();
EntryDesc StorageEntry(std::u16string name);
EntryDesc StreamEntry(std::u16string name, std::vector<uint8_t> content);

// Makes `children` one right-sibling chain under `parent`, in the order given: the parent's
// child is the first of them, each names the next as its right sibling, the last names none.
void LinkAsRightChain(std::vector<EntryDesc>& entries, int32_t parent,
                      std::span<const int32_t> children);

// Deterministic bytes without a short period, so a sector read from the wrong place shows.
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed = 1);
std::vector<uint8_t> TextBytes(std::string_view text);

// Where the sectors of each chain go. Each order is a permutation of the sequential one
// within its region (FAT and DIFAT sectors, data sectors, mini sectors); in a region of at
// least three sectors, the fragmented orders make every chain of two or more
// non-contiguous.
enum class Placement {
  kSequential,   // ascending, chains one after another
  kReversed,     // descending: each chain runs backwards from the end of its region
  kInterleaved,  // logical position p goes to p / 2, or to the region's second half when odd
};

struct BuildOptions {
  // 7..20. Below 9, the sectors that overlap the 512-byte header are left free and unused.
  uint16_t sectorShift = 9;
  uint16_t miniSectorShift = 6;
  std::optional<uint16_t> majorVersion{};  // by default 4 with shift 12, else 3
  // False stores every stream in sectors. The header keeps the 4096-byte cutoff, so the
  // small streams then break the rule that a reader follows to find them.
  bool useMiniStream = true;
  Placement placement = Placement::kSequential;
  // Where the mini sectors go, when not as `placement`: small block chains laid out apart
  // from how the sectors of the file are.
  std::optional<Placement> miniPlacement{};
  // The FAT gets at least this many sectors, the spare ones covering only free sectors;
  // more than 109 bring in DIFAT sectors.
  int32_t minFatSectors = 0;
};

// Where the writer put each entry's data.
struct EntryLayout {
  bool inMiniStream = false;
  // Sectors, or mini sectors when inMiniStream. For entry 0 (the root): the mini stream.
  std::vector<int32_t> chain{};
};

struct Layout {
  uint32_t sectorSize = 0;
  uint32_t miniSectorSize = 0;
  std::vector<int32_t> fatSectors{};  // in the order the header and the DIFAT name them
  std::vector<int32_t> difatSectors{};
  std::vector<int32_t> directorySectors{};
  std::vector<int32_t> miniFatSectors{};
  std::vector<EntryLayout> entries{};
};

enum class HeaderU16 : uint16_t {
  kMinorVersion = 0x18,
  kMajorVersion = 0x1A,
  kByteOrder = 0x1C,
  kSectorShift = 0x1E,
  kMiniSectorShift = 0x20,
};

enum class HeaderU32 : uint16_t {
  kDirSectorCount = 0x28,
  kFatSectorCount = 0x2C,
  kFirstDirSector = 0x30,
  kTransactionSignature = 0x34,
  kMiniStreamCutoff = 0x38,
  kFirstMiniFatSector = 0x3C,
  kMiniFatSectorCount = 0x40,
  kFirstDifatSector = 0x44,
  kDifatSectorCount = 0x48,
};

// The file's bytes and where everything is. Every setter writes into the bytes and leaves
// the layout as built, so a test damages the file while still finding its parts. Setters
// throw std::out_of_range rather than write outside the file or the named table.
class CompoundFile {
 public:
  CompoundFile(std::vector<uint8_t> bytes, Layout layout);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  const Layout& layout() const { return layout_; }
  void WriteTo(const std::filesystem::path& path) const;

  // Whole sectors after the header (for shifts below 9, counted from sector 0 as usual).
  int32_t SectorCount() const;
  int64_t SectorOffset(int32_t sector) const;
  // Through the layout's mini stream chain.
  int64_t MiniSectorOffset(int32_t miniSector) const;
  // Through the layout's directory sectors.
  int64_t DirRecordOffset(int32_t index) const;

  void SetByte(int64_t offset, uint8_t value);
  void SetU16(int64_t offset, uint16_t value);
  void SetU32(int64_t offset, uint32_t value);
  void SetI32(int64_t offset, int32_t value);
  void SetU64(int64_t offset, uint64_t value);
  void SetBytes(int64_t offset, std::span<const uint8_t> data);
  void Truncate(int64_t newSize);

  void SetHeader(HeaderU16 field, uint16_t value);
  void SetHeader(HeaderU32 field, int32_t value);
  void SetHeaderFatSlot(int slot, int32_t sector);

  // Through the layout's FAT, mini FAT and DIFAT sectors.
  void SetFatEntry(int32_t sector, int32_t value);
  void SetMiniFatEntry(int32_t miniSector, int32_t value);
  // Entry `index` of DIFAT sector `difatIndex`; the last entry links to the next one.
  void SetDifatEntry(int32_t difatIndex, int32_t index, int32_t value);

  void SetEntryName(int32_t record, std::u16string_view units);  // raw; the rest zeroed
  void SetEntryNameLength(int32_t record, uint16_t length);
  void SetEntryType(int32_t record, uint8_t type);
  void SetEntryColour(int32_t record, uint8_t colour);
  void SetEntryLeft(int32_t record, int32_t value);
  void SetEntryRight(int32_t record, int32_t value);
  void SetEntryChild(int32_t record, int32_t value);
  void SetEntryCreationTime(int32_t record, uint64_t value);
  void SetEntryModificationTime(int32_t record, uint64_t value);
  void SetEntryStart(int32_t record, int32_t value);
  void SetEntrySize(int32_t record, int32_t value);
  void SetEntrySizeHigh(int32_t record, uint32_t value);

  // Raw building. Each appends one sector (after padding a truncated file to whole
  // sectors) and returns its number. No table is touched: in a built file the FAT's spare
  // free entries may cover the new sector (SetFatEntry), a raw file writes its own FAT.
  int32_t AppendSector(std::span<const uint8_t> content);       // zero-padded
  int32_t AppendTableSector(std::span<const int32_t> entries);  // padded with free entries
  // Records as EncodeDirRecord gives them with the start and size overrides (else -2 and
  // 0), padded with unused records; the sector joins the layout's directory sectors.
  int32_t AppendDirectorySector(std::span<const EntryDesc> entries);

 private:
  void CheckRange(int64_t offset, int64_t length) const;
  int64_t TableEntryOffset(const std::vector<int32_t>& tableSectors, int32_t index,
                           const char* table) const;

  std::vector<uint8_t> bytes_;
  Layout layout_;
};

// Lays out `entries` (entry 0 is the root and holds the mini stream; its content must be
// empty) and writes the whole file. Throws std::invalid_argument for options or entries
// the writer cannot store as asked.
CompoundFile BuildCompoundFile(const std::vector<EntryDesc>& entries,
                               const BuildOptions& options = {});

// A header with the options' shifts and versions, no FAT, no directory, no mini FAT, no
// DIFAT (first sectors -2, counts 0, FAT slots -1) and no sectors: the test appends them.
CompoundFile RawCompoundFile(const BuildOptions& options = {});

// One directory record: the entry with `start` and `size`, unless the entry overrides them.
std::array<uint8_t, kDirRecordBytes> EncodeDirRecord(const EntryDesc& entry, int32_t start,
                                                     int32_t size);
std::array<uint8_t, kDirRecordBytes> UnusedDirRecord();

}  // namespace skavn::testing
