// The built program over installer databases that msitools wrote (tests/data/msitools): every
// stream that msiinfo names must be listed and written under its decoded name with the bytes
// that went into it, and none may be lost. Names ending in "0", in a unit of two characters
// ("S.10", "Binary.B10") and of one ("S.0", "Binary.B100"), are the point of these files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/expected_listing.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/output_tree.h"
#include "tests/support/skavn_process.h"

namespace skavn::testing {
namespace {

const std::string kDataDirectory = SKAVN_TEST_DATA "/msitools/";
const char* const kDatabases[] = {"msibuild-streams.msi", "wixl-binaries.msi"};

// One row of a database's reviewed "<file>.expected".
struct ExpectedStream {
  // "stream" for a name that `msiinfo streams` prints, "table" for one that `msiinfo tables`
  // prints, "system" for libmsi's own string pool and table catalogue.
  std::string kind;
  std::string msiinfoName;
  std::string file;
  // Relative to the data directory; empty for bytes that msitools made itself.
  std::string payload;
};

struct DatabaseRun {
  std::string database;
  std::vector<ExpectedStream> expected;
  ProcessResult result;
  std::string hostTarget;
};

// The payloads that start with "MZ" are not kept in the tree, where they would pass for
// Windows programs: make.sh writes them, with these bytes, only while it builds the database.
const std::map<std::string, std::string>& UnkeptPayloads() {
  static const std::map<std::string, std::string> payloads = {
      {"payloads/B5.exe", std::string("MZ\x90\0 executable header stand-in for Binary.B5.\n", 47)},
      {"payloads/B20.exe",
       std::string("MZ\x90\0 executable header stand-in for Binary.B20.\n", 48)},
  };
  return payloads;
}

// A payload's bytes, from the data directory or, for one not kept there, as make.sh writes it.
std::string ReadPayload(const std::string& payload) {
  auto unkept = UnkeptPayloads().find(payload);
  if (unkept != UnkeptPayloads().end()) return unkept->second;
  return ReadText(kDataDirectory + payload);
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string::npos;
       at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  if (start < text.size()) parts.push_back(text.substr(start));
  return parts;
}

// The expectations write control characters as "\x" and two hexadecimal digits, as the raw
// bytes that msiinfo prints would be invisible there.
std::string Unescape(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\\x") == 0 && i + 4 <= text.size()) {
      plain += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

std::vector<ExpectedStream> ReadExpectations(const std::string& path) {
  std::vector<ExpectedStream> rows;
  for (const std::string& line : Split(ReadText(path), "\n")) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = Split(line, "\t");
    if (fields.size() != 4) {
      ADD_FAILURE() << path << ": a row needs four fields: " << line;
      continue;
    }
    rows.push_back({fields[0], Unescape(fields[1]), fields[2], fields[3] == "-" ? "" : fields[3]});
  }
  return rows;
}

std::set<std::string> ReadNameList(const std::string& path) {
  std::vector<std::string> lines = Split(ReadText(path), "\n");
  return {lines.begin(), lines.end()};
}

DatabaseRun RunOn(const std::string& database) {
  DatabaseRun run;
  run.database = database;
  run.expected = ReadExpectations(kDataDirectory + database + ".expected");
  std::string scratch = MakeScratchDirectory();
  run.hostTarget = scratch + "/out";
  run.result =
      RunSkavn({kDataDirectory + database, scratch + TestedBuild().separator + "out"}, scratch);
  return run;
}

// Each database is extracted once; every test then examines the same output.
const std::vector<DatabaseRun>& Runs() {
  static const std::vector<DatabaseRun> runs = [] {
    std::vector<DatabaseRun> all;
    for (const char* database : kDatabases) all.push_back(RunOn(database));
    return all;
  }();
  return runs;
}

// Guards the reviewed expectations against drift from what the independent reader printed
// when the files were made: they hold every stream msiinfo lists and nothing it does not.
TEST(MsitoolsDatabases, ExpectationsHoldEveryStreamThatMsiinfoLists) {
  for (const char* database : kDatabases) {
    SCOPED_TRACE(database);
    std::set<std::string> streams = ReadNameList(kDataDirectory + database + ".streams");
    ASSERT_FALSE(streams.empty()) << "no msiinfo stream list for " << database;
    std::set<std::string> tables = ReadNameList(kDataDirectory + database + ".tables");
    std::set<std::string> expectedStreams;
    for (const ExpectedStream& row : ReadExpectations(kDataDirectory + database + ".expected")) {
      if (row.kind == "stream") expectedStreams.insert(row.msiinfoName);
      if (row.kind == "table") {
        EXPECT_TRUE(tables.contains(row.msiinfoName)) << row.msiinfoName;
      }
      EXPECT_TRUE(row.kind == "stream" || row.kind == "table" || row.kind == "system") << row.kind;
    }
    EXPECT_EQ(expectedStreams, streams);
  }
}

TEST(MsitoolsDatabases, AreExtractedWithExitStatus0) {
  for (const DatabaseRun& run : Runs()) {
    SCOPED_TRACE(run.database);
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.standardOutput;
    EXPECT_EQ(run.result.standardError, "");
  }
}

// The listing holds the header, the root and exactly one line per stream, each under the name
// that its file gets and, where the payload is known, with its size.
TEST(MsitoolsDatabases, EveryStreamIsListedUnderItsDecodedName) {
  for (const DatabaseRun& run : Runs()) {
    SCOPED_TRACE(run.database);
    std::vector<std::string> lines = Split(run.result.standardOutput, TestedBuild().lineEnd);
    ASSERT_EQ(lines.size(), run.expected.size() + 2) << run.result.standardOutput;
    EXPECT_EQ(lines[0], kExpectedHeader);
    EXPECT_TRUE(lines[1].starts_with(PaddedName("Root Entry") + " <RootEntry> ")) << lines[1];
    for (const ExpectedStream& row : run.expected) {
      SCOPED_TRACE(row.file);
      if (row.payload.empty()) {
        std::string start = PaddedName(row.file) + " <File> ";
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.starts_with(start); }),
                  1);
      } else {
        size_t size = ReadPayload(row.payload).size();
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             ExpectedFileLine(row.file, static_cast<int64_t>(size))),
                  1);
      }
    }
  }
}

// No stream is lost or renamed: the files written are exactly the expected ones, and each one
// whose payload is kept holds its bytes.
TEST(MsitoolsDatabases, EveryStreamIsWrittenToItsOwnFile) {
  for (const DatabaseRun& run : Runs()) {
    SCOPED_TRACE(run.database);
    std::map<std::string, std::vector<uint8_t>> tree = ReadTree(run.hostTarget);
    std::set<std::string> written;
    for (const auto& [path, bytes] : tree) written.insert(path);
    std::set<std::string> expected;
    for (const ExpectedStream& row : run.expected) expected.insert(HostName(row.file));
    EXPECT_EQ(written, expected);
    for (const ExpectedStream& row : run.expected) {
      if (row.payload.empty()) continue;
      SCOPED_TRACE(row.file);
      std::string payload = ReadPayload(row.payload);
      EXPECT_EQ(tree[HostName(row.file)], std::vector<uint8_t>(payload.begin(), payload.end()));
    }
  }
}

}  // namespace
}  // namespace skavn::testing
