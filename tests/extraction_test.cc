#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/damage_case.h"
#include "tests/support/entry_tree.h"
#include "tests/support/expected_listing.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/output_tree.h"
#include "tests/support/skavn_process.h"
#include "writer/compound_file_writer.h"
#include "writer/packed_names.h"

namespace skavn::testing {
namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::vector<uint8_t>>;

// The given values replace the first bytes of a pattern, so a stream can carry a recognisable head
// and still have content to compare. The size must be at least the number of values, since the
// writes are not bounds-checked.
std::vector<uint8_t> Bytes(std::initializer_list<int> values, size_t size) {
  std::vector<uint8_t> bytes = PatternBytes(size, 5);
  size_t i = 0;
  for (int v : values) bytes[i++] = static_cast<uint8_t>(v);
  return bytes;
}

struct Extraction {
  ProcessResult result;
  // Keyed by path relative to the target directory, with '/' between the parts on every system; a
  // directory's own key ends in '/'.
  Tree tree;
  std::string out;  // the target directory
};

// Writes the file, runs skavn on it into "out" and reads back what it wrote.
Extraction Extract(const CompoundFile& file) {
  // The scratch directory is the program's working directory, so the relative names in its
  // arguments and in its messages are the same on every run. The tree is read even after a failed
  // run, since tests check what was left behind.
  std::string dir = MakeScratchDirectory();
  file.WriteTo(dir + "/in.cfb");
  Extraction extraction;
  extraction.result = RunSkavn({"in.cfb", "out"}, dir);
  extraction.out = dir + "/out";
  extraction.tree = ReadTree(extraction.out);
  return extraction;
}

TEST(Extraction, StreamNamesBecomeFileNames) {
  static const struct {
    std::u16string name;
    std::vector<uint8_t> content;
    std::string file;
  } kCases[] = {
      {u"\u0005SummaryInformation", PatternBytes(200), "_5_SummaryInformation"},
      {u"caf\u00e9", PatternBytes(20), "caf\xe9"},
      {u"a/b\\c", PatternBytes(20), "a_47_b_92_c"},
      {u"..", PatternBytes(20), "_46__46_"},
      {u".", PatternBytes(20), "_46_"},
      {u"..x", PatternBytes(20), "..x"},
      {u"", PatternBytes(20), "_0_"},
      {PackedStreamName("Pic.gif"), Bytes({0x89, 'P', 'N', 'G'}, 100), "Pic.gif"},
      {PackedStreamName("Logo"), Bytes({0x89, 'P', 'N', 'G'}, 2000), "Logo.png"},
      {PackedStreamName("Logo2"), Bytes({0x89, 'P', 'N', 'G'}, 16), "Logo2.dat"},
      {PackedStreamName("Setup"), Bytes({'M', 'Z'}, 5000), "Setup.prg"},
      {PackedStreamName("Data1"), Bytes({'M', 'S', 'C', 'F'}, 300), "Data1.cab"},
      {PackedStreamName("Inner"), Bytes({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, 600),
       "Inner.ole"},
      {PackedStreamName("Plain"), PatternBytes(40), "Plain.dat"},
      {u"Hi?", PatternBytes(40), "8XfX_W.dat"},
  };
  std::vector<EntryDesc> streams;
  for (const auto& c : kCases) streams.push_back(StreamEntry(c.name, c.content));
  Extraction run = Extract(RootAndChildren(streams));
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.standardOutput;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    // Indexing the map adds a missing name with empty content, which cannot match here, as no case
    // has empty content.
    EXPECT_EQ(run.tree[HostName(c.file)], c.content);
    EXPECT_NE(run.result.standardOutput.find(
                  ExpectedFileLine(c.file, static_cast<int32_t>(c.content.size())) +
                  TestedBuild().lineEnd),
              std::string::npos);
  }
  EXPECT_EQ(run.tree.size(), std::size(kCases));
}

// A name that Win32 or OS/2 would take for an alternate data stream, a device or a shorter
// name is escaped there, so that the stream's bytes reach a file of their own.
TEST(Extraction, NamesThatWin32AndOs2CannotStoreAreEscapedThere) {
  static const struct {
    std::u16string name;
    std::string file;         // where every name can be stored (Linux)
    std::string escapedFile;  // in the Win32 and OS/2 builds
  } kCases[] = {
      {u"a:b", "a:b", "a_58_b"},          {u"<*|\">", "<*|\">", "_60__42__124__34__62_"},
      {u"NUL", "NUL", "_78_UL"},          {u"con.txt", "con.txt", "_99_on.txt"},
      {u"Com1", "Com1", "_67_om1"},       {u"trailing.", "trailing.", "trailing_46_"},
      {u"blank ", "blank ", "blank_32_"}, {u"CON.", "CON.", "CON_46_"},
      {u"COM10", "COM10", "COM10"},
  };
  std::vector<EntryDesc> entries{RootEntry()};
  std::vector<int32_t> links;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    // The index seeds the content, so a stream that landed in another one's file would be noticed.
    entries.push_back(StreamEntry(kCases[i].name, PatternBytes(30, static_cast<uint32_t>(i))));
    links.push_back(static_cast<int32_t>(entries.size() - 1));
  }
  // One storage whose name needs escaping, to show that directories follow the same rule.
  entries.push_back(StorageEntry(u"aux"));
  links.push_back(static_cast<int32_t>(entries.size() - 1));
  entries.push_back(StreamEntry(u"In", PatternBytes(7)));
  LinkAsRightChain(entries, 0, links);
  // The storage was the last one linked, and its stream is the entry right after it: 10 and 11
  // with nine cases.
  LinkAsRightChain(entries, links.back(), std::vector<int32_t>{links.back() + 1});
  Extraction run = Extract(BuildCompoundFile(entries));
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.standardOutput;
  // COM10 is no device name and stays as it is in either build. For a name ending in a dot or a
  // space only that last character is escaped, so CON. keeps its C.
  bool escaped = TestedBuild().windowsSafeNames;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const auto& c = kCases[i];
    SCOPED_TRACE(c.file);
    const std::string& file = escaped ? c.escapedFile : c.file;
    EXPECT_EQ(run.tree[file], PatternBytes(30, static_cast<uint32_t>(i)));
    EXPECT_NE(run.result.standardOutput.find(ExpectedFileLine(file, 30) + TestedBuild().lineEnd),
              std::string::npos);
  }
  std::string directory = escaped ? "_97_ux" : "aux";
  EXPECT_EQ(run.tree[directory + "/In"], PatternBytes(7));
  EXPECT_EQ(run.tree.size(), std::size(kCases) + 2);
}

int32_t StoredSize(const CompoundFile& file, int32_t record) {
  // The size field is at 0x78 of a record, low byte first. The root's size is settled when the
  // file is built, so a test has to read it back from there.
  const uint8_t* size = file.bytes().data() + file.DirRecordOffset(record) + 0x78;
  return static_cast<int32_t>(size[0] | size[1] << 8 | size[2] << 16 | size[3] << 24);
}

TEST(Extraction, StoragesBecomeDirectoriesAndTheListingFollowsTheTree) {
  // Root: [Alpha (storage: [Inner, Deep (storage: [Leaf])]), Beta, Gamma (unnamed storage: [In])]
  std::vector<EntryDesc> entries{RootEntry(),
                                 StorageEntry(u"Alpha"),
                                 StreamEntry(u"Inner", PatternBytes(5000, 2)),
                                 StorageEntry(u"Deep"),
                                 StreamEntry(u"Leaf", PatternBytes(10, 3)),
                                 StreamEntry(u"Beta", PatternBytes(64, 4)),
                                 StorageEntry(u""),
                                 StreamEntry(u"In", PatternBytes(1, 5))};
  entries[0].name = u"Root Entry";
  // Beta is the root of the top-level sibling tree, Alpha its left, the unnamed one its right.
  entries[0].child = 5;
  // The walk takes the left subtree, the entry, then the right subtree, and a storage's children
  // follow its own line at once: Alpha with everything below it is listed before Beta.
  entries[5].left = 1;
  entries[5].right = 6;
  LinkAsRightChain(entries, 1, std::vector<int32_t>{2, 3});
  LinkAsRightChain(entries, 3, std::vector<int32_t>{4});
  LinkAsRightChain(entries, 6, std::vector<int32_t>{7});
  CompoundFile file = BuildCompoundFile(entries);
  Extraction run = Extract(file);
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.standardOutput;
  // The listing uses the build's separator, while the keys of the tree keep '/'.
  std::string s(1, TestedBuild().separator);
  EXPECT_EQ(
      run.result.standardOutput,
      Lines({kExpectedHeader, ExpectedLine("Root Entry", kRootLabel, StoredSize(file, 0)),
             ExpectedLine("Alpha", kDirectoryLabel, 0),
             ExpectedFileLine("Alpha" + s + "Inner", 5000),
             ExpectedLine("Alpha" + s + "Deep", kDirectoryLabel, 0),
             ExpectedFileLine("Alpha" + s + "Deep" + s + "Leaf", 10), ExpectedFileLine("Beta", 64),
             ExpectedLine("", kDirectoryLabel, 0), ExpectedFileLine("In", 1)}));
  // The unnamed storage adds no directory: its stream lands in the one above, so In stands next to
  // Beta.
  Tree expected = {{"Alpha/", {}},
                   {"Alpha/Inner", PatternBytes(5000, 2)},
                   {"Alpha/Deep/", {}},
                   {"Alpha/Deep/Leaf", PatternBytes(10, 3)},
                   {"Beta", PatternBytes(64, 4)},
                   {"In", PatternBytes(1, 5)}};
  EXPECT_EQ(run.tree, expected);
}

// Appended rather than added to a literal, which draws a false -Wrestrict from g++ 12 at -O3.
std::string NameOfSize(int32_t size) {
  std::string name = "S";
  name += std::to_string(size);
  return name;
}

TEST(Extraction, StreamSizesAroundTheSmallBlockThreshold) {
  // Streams below 4096 bytes live in 64-byte small blocks, those from 4096 on in big ones. So 63
  // to 65 test the end of a small block, and 4095 to 4097 the change of kind. Size 0 needs no
  // block, and 100000 takes 196 sectors of 512 bytes.
  static const size_t kSizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 100000};
  for (bool fragmented : {false, true}) {
    SCOPED_TRACE(fragmented);
    std::vector<EntryDesc> streams;
    for (size_t size : kSizes) {
      std::string name = NameOfSize(size);
      streams.push_back(StreamEntry(std::u16string(name.begin(), name.end()),
                                    PatternBytes(size, static_cast<uint32_t>(size))));
    }
    BuildOptions options;
    // Interleaved placement breaks the chains up, so reading neighbouring blocks instead of
    // following the chain would give wrong bytes.
    if (fragmented) options.placement = Placement::kInterleaved;
    Extraction run = Extract(RootAndChildren(streams, options));
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.standardOutput;
    for (size_t size : kSizes) {
      EXPECT_EQ(run.tree[NameOfSize(size)], PatternBytes(size, static_cast<uint32_t>(size)))
          << size;
    }
  }
}

TEST(Extraction, VersionFourFilesAreReadInTheirSectorSize) {
  BuildOptions options;
  // 2 to the power 12 is 4096 bytes a sector: Big takes 13 of them, and Small, below the 4096
  // limit, is still kept in 64-byte blocks.
  options.sectorShift = 12;
  std::vector<EntryDesc> streams{StreamEntry(u"Big", PatternBytes(50000, 1)),
                                 StreamEntry(u"Small", PatternBytes(3000, 2))};
  Extraction run = Extract(RootAndChildren(streams, options));
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.standardOutput;
  EXPECT_EQ(run.tree["Big"], PatternBytes(50000, 1));
  EXPECT_EQ(run.tree["Small"], PatternBytes(3000, 2));
}

TEST(Extraction, SizesThatReadAsNegativeGiveEmptyFiles) {
  std::vector<EntryDesc> streams{StreamEntry(u"Neg", {})};
  // This sets all bits of the size, which read as a signed number is -1. The line shows that
  // number, while the copy writes nothing and the run succeeds.
  streams[0].sizeOverride = -1;
  Extraction run = Extract(RootAndChildren(streams));
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.standardOutput;
  EXPECT_EQ(LastLine(run.result.standardOutput, TestedBuild().lineEnd),
            ExpectedFileLine("Neg", -1));
  // Asked before the indexing below, which would create the key itself.
  EXPECT_TRUE(run.tree.contains("Neg"));
  EXPECT_TRUE(run.tree["Neg"].empty());
}

TEST(Extraction, EmbeddedObjectsGetACompanionWithoutTheirLengthPrefix) {
  std::vector<uint8_t> exe = Bytes({'M', 'Z'}, 996);
  std::vector<uint8_t> plain = PatternBytes(5000, 8);
  std::vector<uint8_t> rtf = Bytes({'{', '\\', 'r', 't', 'f'}, 7);
  std::vector<EntryDesc> streams{StreamEntry(u"\u0001Ole10Native", Native(exe)),
                                 StreamEntry(u"BigOle10Native", Native(plain)),
                                 StreamEntry(u"xOle10Nativey", Native(rtf)),
                                 StreamEntry(u"WrongOle10Native", NativeDeclaring(5, exe)),
                                 StreamEntry(u"ole10native", Native(exe)),
                                 StreamEntry(u"TinyOle10Native", {})};
  streams[5].startOverride = 1 << 20;  // a 4-byte stream needs no head: nothing is read early
  streams[5].sizeOverride = 4;
  CompoundFile file = RootAndChildren(streams);
  Extraction run = Extract(file);
  ASSERT_EQ(run.result.exitStatus, 99) << run.result.standardOutput;  // the tiny one's data
  EXPECT_EQ(run.tree["_1_Ole10Native"], Native(exe));
  EXPECT_EQ(run.tree["_1_Ole10Native.prg"], exe);
  EXPECT_EQ(run.tree["BigOle10Native.004"], plain);
  EXPECT_EQ(run.tree["xOle10Nativey.rtf"], rtf);
  EXPECT_TRUE(run.tree.contains("WrongOle10Native"));
  EXPECT_FALSE(run.tree.contains("WrongOle10Native.prg"));
  EXPECT_FALSE(run.tree.contains("ole10native.prg"));
  EXPECT_TRUE(run.tree.contains("TinyOle10Native"));
  EXPECT_EQ(LastLine(run.result.standardOutput, TestedBuild().lineEnd),
            "Small block read behind end of stream");
}

// 2019-06-15 13:45:31 UTC and 2004-12-31 23:59:59 UTC.
constexpr uint64_t kSummer2019 = 132050799310000000;
constexpr uint64_t kNewYearsEve2004 = 127490111990000000;

TEST(Extraction, FilesCarryTheirEntrysTimeOrTheNearestStoragesTime) {
  std::vector<EntryDesc> entries{RootEntry(),
                                 StreamEntry(u"Own", PatternBytes(10)),
                                 StorageEntry(u"Dated"),
                                 StreamEntry(u"Inherits", PatternBytes(10)),
                                 StreamEntry(u"Beyond", PatternBytes(10)),
                                 StorageEntry(u"Undated"),
                                 StreamEntry(u"Unknown", PatternBytes(10))};
  entries[1].modificationTime = kSummer2019;
  entries[2].modificationTime = kNewYearsEve2004;
  // A time of its own that cannot be packed counts as no known time: the storage's time is not
  // used in its place.
  entries[4].modificationTime = uint64_t{1} << 63;  // far outside the packable years
  LinkAsRightChain(entries, 0, std::vector<int32_t>{1, 2, 5});
  LinkAsRightChain(entries, 2, std::vector<int32_t>{3, 4});
  LinkAsRightChain(entries, 5, std::vector<int32_t>{6});
  int64_t before = static_cast<int64_t>(std::time(nullptr)) - 1;
  Extraction run = Extract(BuildCompoundFile(entries));
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.standardOutput;
  // 13:45:31 is stored as 13:45:30, and below 23:59:59 as 23:59:58: odd seconds are rounded down.
  EXPECT_EQ(ModificationSeconds(run.out + "/Own"), 1560606330);  // two-second steps
  EXPECT_EQ(ModificationSeconds(run.out + "/Dated/Inherits"), 1104537598);
  // No known time: the files keep the time at which they were written.
  EXPECT_GE(ModificationSeconds(run.out + "/Dated/Beyond"), before);
  EXPECT_GE(ModificationSeconds(run.out + "/Undated/Unknown"), before);
  // Only OS/2 gives directories their times; elsewhere they keep the time they were made at.
  if (TestedBuild().directoryTimes) {
    EXPECT_EQ(ModificationSeconds(run.out + "/Dated"), 1104537598);
  } else {
    EXPECT_GE(ModificationSeconds(run.out + "/Dated"), before);
  }
  EXPECT_GE(ModificationSeconds(run.out + "/Undated"), before);
}

// The packed time is the UTC instant in every build, also where the system's own file times
// are local time (OS/2): the time zone changes nothing.
TEST(Extraction, FileTimesAreTheUtcInstantInEveryTimeZone) {
  // IST-5:30 lies east of UTC and EST5EDT west of it, with summer time, so a mistaken conversion
  // to local time would shift the result by hours in either direction.
  static const char* const kZones[] = {"TZ=UTC0", "TZ=IST-5:30", "TZ=EST5EDT"};
  std::vector<EntryDesc> entries{RootEntry(), StorageEntry(u"Dated"),
                                 StreamEntry(u"Own", PatternBytes(10))};
  entries[1].modificationTime = kNewYearsEve2004;
  entries[2].modificationTime = kSummer2019;
  LinkAsRightChain(entries, 0, std::vector<int32_t>{1});
  LinkAsRightChain(entries, 1, std::vector<int32_t>{2});
  CompoundFile file = BuildCompoundFile(entries);
  for (const char* zone : kZones) {
    SCOPED_TRACE(zone);
    std::string dir = MakeScratchDirectory();
    file.WriteTo(dir + "/in.cfb");
    ASSERT_EQ(RunSkavn({"in.cfb", "out"}, dir, StandardOutput::kCaptured, {zone}).exitStatus, 0);
    EXPECT_EQ(ModificationSeconds(dir + "/out/Dated/Own"), 1560606330);
    if (TestedBuild().directoryTimes) {
      EXPECT_EQ(ModificationSeconds(dir + "/out/Dated"), 1104537598);
    }
  }
}

// These faults are also rows of the in-memory tables; they are run here again because the
// Win32 and OS/2 builds run the end-to-end tests only.
TEST(Extraction, DamagedFilesEndWithTheirMessageAfterTheLinesBeforeIt) {
  // Each fault is made on a file holding one stream of `size` bytes: big or small blocks.
  static const struct {
    size_t size;
    DamageCase fault;
  } kCases[] = {
      {5000,
       {"big chain ends early",
        [](CompoundFile& f) { f.SetFatEntry(f.layout().entries[1].chain[0], -2); },
        "Invalid big block number:FFFFFFFE"}},
      {5000,
       {"big start block negative", [](CompoundFile& f) { f.SetEntryStart(1, -1); },
        "Invalid big block number:FFFFFFFF"}},
      {5000,
       {"big chain beyond the file",
        [](CompoundFile& f) { f.SetFatEntry(f.layout().entries[1].chain[0], 1 << 24); },
        "Reading beyound end of file."}},
      {5000,
       {"circular big chain",
        [](CompoundFile& f) {
          // The second link closes a circle of two blocks. The largest positive size makes the
          // copy ask for far more blocks than that, so the circle is met long before the size is
          // used up.
          const auto& chain = f.layout().entries[1].chain;
          f.SetFatEntry(chain[1], chain[0]);
          f.SetEntrySize(1, INT32_MAX);
        },
        "Loop in block chain."}},
      {300,
       {"small chain ends early",
        [](CompoundFile& f) { f.SetMiniFatEntry(f.layout().entries[1].chain[0], -2); },
        "Invalid small block number:FFFFFFFE"}},
      {300,
       {"small chain leaves the SBAT",
        [](CompoundFile& f) { f.SetMiniFatEntry(f.layout().entries[1].chain[0], 1000); },
        "Small block read behind end of stream"}},
      {300,
       {"circular small chain",
        [](CompoundFile& f) {
          // 4000 bytes want 63 small blocks instead of 5, yet stay below 4096, so the stream is
          // still read from small blocks.
          const auto& chain = f.layout().entries[1].chain;
          f.SetMiniFatEntry(chain[1], chain[0]);
          f.SetEntrySize(1, 4000);
        },
        "Loop in block chain."}},
      {300,
       {"root chain ends early", [](CompoundFile& f) { f.SetEntrySize(0, 5000); },
        "Invalid big block number:FFFFFFFE"}},
      {300,
       {"sibling outside the directory", [](CompoundFile& f) { f.SetEntryRight(1, 4); },
        "Access to invalid directory entry index."}},
      {300,
       {"child index -2", [](CompoundFile& f) { f.SetEntryChild(0, -2); },
        "Access to invalid directory entry index."}},
      {300,
       {"sibling back to the root", [](CompoundFile& f) { f.SetEntryRight(1, 0); },
        "Loop in directory chain."}},
  };
  // Block numbers are printed as 32-bit hexadecimal, so -2 appears as FFFFFFFE and -1 as FFFFFFFF.
  // In the sibling fault, the root and its stream share one directory block of records 0 to 3, so
  // 4 is the first index outside. A root size of 5000 asks for ten blocks, where the stream's five
  // small blocks, 320 bytes, need only one.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fault.what);
    CompoundFile file = RootAndChildren({StreamEntry(u"S", PatternBytes(c.size))});
    c.fault.damage(file);
    Extraction run = Extract(file);
    EXPECT_EQ(run.result.exitStatus, 99);
    EXPECT_EQ(LastLine(run.result.standardOutput, TestedBuild().lineEnd), c.fault.message);
    EXPECT_TRUE(run.result.standardOutput.starts_with(kExpectedHeader + TestedBuild().lineEnd));
  }
}

TEST(Extraction, ASmallBlockLookupBeyondTheSbatEndsTheChain) {
  // The third stream's small blocks run from 94 to 140, past the first SBAT block, which is
  // all that the header claims.
  CompoundFile file =
      RootAndChildren({StreamEntry(u"A", PatternBytes(3000)), StreamEntry(u"B", PatternBytes(3000)),
                       StreamEntry(u"S", PatternBytes(3000))});
  // 3000 bytes take 47 small blocks, so A has 0 to 46 and B 47 to 93. The case depends on this
  // layout.
  ASSERT_EQ(file.layout().entries[3].chain.front(), 94);
  // One SBAT block has 128 links, for small blocks 0 to 127. The chain is followed to block 128,
  // whose own link is past the loaded table and reads as -1, printed as FFFFFFFF.
  file.SetHeader(HeaderU32::kMiniFatSectorCount, 1);
  Extraction run = Extract(file);
  EXPECT_EQ(run.result.exitStatus, 99);
  EXPECT_EQ(LastLine(run.result.standardOutput, TestedBuild().lineEnd),
            "Invalid small block number:FFFFFFFF");
}

TEST(Extraction, PathsLongerThan255CharactersAreWrittenInFull) {
  std::vector<EntryDesc> entries{RootEntry()};
  // Each level adds 31 characters and a separator, so ten levels give 320 characters before Leaf.
  std::u16string segment(30, u'd');
  int32_t parent = 0;
  for (int level = 0; level < 10; ++level) {
    entries.push_back(StorageEntry(segment + static_cast<char16_t>(u'0' + level)));
    // Each storage is the only child of the one before it, which makes a single path ten levels
    // deep.
    LinkAsRightChain(entries, parent,
                     std::vector<int32_t>{static_cast<int32_t>(entries.size() - 1)});
    parent = static_cast<int32_t>(entries.size() - 1);
  }
  entries.push_back(StreamEntry(u"Leaf", PatternBytes(77)));
  LinkAsRightChain(entries, parent, std::vector<int32_t>{static_cast<int32_t>(entries.size() - 1)});
  Extraction run = Extract(BuildCompoundFile(entries));
  std::string path;
  for (int level = 0; level < 10; ++level) path += std::string(30, 'd') + char('0' + level) + "/";
  EXPECT_GT(path.size(), 255u);
  // The failure names the path from the target directory on, with the build's separators, and ends
  // the run, so there is no extracted file to compare afterwards.
  if (TestedBuild().system == "os2") {
    // OS/2 opens no path whose full name passes 259 characters.
    std::string failed = "out/" + path + "Leaf: Error opening stream.";
    std::replace(failed.begin(), failed.end(), '/', TestedBuild().separator);
    EXPECT_EQ(run.result.exitStatus, 99);
    EXPECT_EQ(LastLine(run.result.standardOutput, TestedBuild().lineEnd), failed);
    return;
  }
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.standardOutput;
  EXPECT_EQ(run.tree[path + "Leaf"], PatternBytes(77));
  // Listed in full too: 314 characters, so the label follows the name without padding.
  std::string listed = path + "Leaf";
  std::replace(listed.begin(), listed.end(), '/', TestedBuild().separator);
  EXPECT_EQ(LastLine(run.result.standardOutput, TestedBuild().lineEnd),
            listed + " <File>               77");
}

TEST(Extraction, AnExistingFileIsReplaced) {
  CompoundFile file = RootAndChildren({StreamEntry(u"S", PatternBytes(10))});
  std::string dir = MakeScratchDirectory();
  file.WriteTo(dir + "/in.cfb");
  fs::create_directory(dir + "/out");
  // Longer than the new content: if the old file were overwritten without being cut, its tail
  // would remain and the comparison would fail.
  std::vector<uint8_t> old = PatternBytes(5000, 9);
  std::ofstream(dir + "/out/S", std::ios::binary)
      .write(reinterpret_cast<const char*>(old.data()), static_cast<long>(old.size()));
  ASSERT_EQ(RunSkavn({"in.cfb", "out"}, dir).exitStatus, 0);
  EXPECT_EQ(ReadFileBytes(dir + "/out/S"), PatternBytes(10));
}

}  // namespace
}  // namespace skavn::testing
