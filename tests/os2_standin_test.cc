// The stand-in's look-up of the 64-bit file calls and what they do, as the OS/2 variant relies
// on them: DOSCALLS hands them out by ordinal unless the stand-in plays an older system, and
// they reach past the 2 GiB where the 32-bit file pointer stops.
#include <gtest/gtest.h>
#include <os2.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace skavn::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWithheld = "SKAVN_OS2_STANDIN_NO_LARGE_FILES";

using DosOpenLCall = APIRET (*)(PCSZ, PHFILE, PULONG, LONGLONG, ULONG, ULONG, ULONG, PEAOP2);
using DosSetFilePtrLCall = APIRET (*)(HFILE, LONGLONG, ULONG, PLONGLONG);
using DosSetFileSizeLCall = APIRET (*)(HFILE, LONGLONG);

// A fresh directory for the test's file, removed with it.
struct ScratchFolder {
  std::string path = (fs::temp_directory_path() / "skavn-standin-XXXXXX").string();
  ScratchFolder() {
    if (::mkdtemp(path.data()) == nullptr) path.clear();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

// The address that DOSCALLS gives for an ordinal, as the call's own type; nullptr when it
// gives none.
template <typename Call>
Call LookUp(ULONG ordinal) {
  HMODULE doscalls = 0;
  PFN address = nullptr;
  if (DosQueryModuleHandle("DOSCALLS", &doscalls) != NO_ERROR ||
      DosQueryProcAddr(doscalls, ordinal, nullptr, &address) != NO_ERROR) {
    return nullptr;
  }
  return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(address));
}

TEST(Os2StandIn, DoscallsHandsOutTheLargeFileCallsByOrdinalUnlessAnOlderSystemIsPlayed) {
  HMODULE doscalls = 0;
  ASSERT_EQ(DosQueryModuleHandle("doscalls", &doscalls), NO_ERROR) << "any letter case";
  HMODULE other = 0;
  EXPECT_EQ(DosQueryModuleHandle("PMWIN", &other), 126u);  // ERROR_MOD_NOT_FOUND

  static const struct {
    ULONG ordinal;
    void (*call)();  // what the ordinal names; nullptr for none
  } kOrdinals[] = {
      {981, reinterpret_cast<void (*)()>(&DosOpenL)},
      {988, reinterpret_cast<void (*)()>(&DosSetFilePtrL)},
      {989, reinterpret_cast<void (*)()>(&DosSetFileSizeL)},
      {982, nullptr},
  };
  for (const char* withheld : {"0", "1"}) {
    ::setenv(kWithheld, withheld, 1);
    for (const auto& c : kOrdinals) {
      SCOPED_TRACE(std::string(kWithheld) + "=" + withheld + ", ordinal " +
                   std::to_string(c.ordinal));
      PFN address = nullptr;
      APIRET rc = DosQueryProcAddr(doscalls, c.ordinal, nullptr, &address);
      if (c.call != nullptr && std::string(withheld) == "0") {
        EXPECT_EQ(rc, NO_ERROR);
        EXPECT_EQ(reinterpret_cast<void (*)()>(address), c.call);
      } else {
        EXPECT_EQ(rc, 182u);  // ERROR_INVALID_ORDINAL
      }
    }
  }
  ::unsetenv(kWithheld);
  PFN address = nullptr;
  EXPECT_EQ(DosQueryProcAddr(doscalls + 1, 981, nullptr, &address), 6u);  // ERROR_INVALID_HANDLE
}

// A sparse file of 4 GiB and 3 bytes: its end and a byte at 4 GiB are reached through the
// looked-up calls; the 32-bit pointer reaches 2 GiB less a byte and fails at the end.
TEST(Os2StandIn, TheLargeFileCallsReachPastWhereThe32BitFilePointerStops) {
  constexpr int64_t k4GiB = int64_t{1} << 32;
  ::unsetenv(kWithheld);
  auto open = LookUp<DosOpenLCall>(981);
  auto setFilePointer = LookUp<DosSetFilePtrLCall>(988);
  auto setFileSize = LookUp<DosSetFileSizeLCall>(989);
  ASSERT_NE(open, nullptr);
  ASSERT_NE(setFilePointer, nullptr);
  ASSERT_NE(setFileSize, nullptr);

  ScratchFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string path = folder.path + "/large";
  HFILE file = 0;
  ULONG action = 0;
  ASSERT_EQ(open(path.c_str(), &file, &action, 0, FILE_NORMAL,
                 OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                 OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READWRITE, nullptr),
            NO_ERROR);
  EXPECT_EQ(action, FILE_CREATED);
  EXPECT_EQ(setFileSize(file, -1), ERROR_INVALID_PARAMETER);
  ASSERT_EQ(setFileSize(file, k4GiB + 3), NO_ERROR);
  EXPECT_EQ(fs::file_size(path), 4294967299u);

  LONGLONG at = 0;
  ASSERT_EQ(setFilePointer(file, 0, FILE_END, &at), NO_ERROR);
  EXPECT_EQ(at, 4294967299);
  ASSERT_EQ(setFilePointer(file, -3, FILE_CURRENT, &at), NO_ERROR);
  EXPECT_EQ(at, 4294967296);
  ULONG written = 0;
  ASSERT_EQ(DosWrite(file, "abc", 3, &written), NO_ERROR);
  EXPECT_EQ(written, 3u);

  ULONG at32 = 0;
  EXPECT_EQ(DosSetFilePtr(file, 0, FILE_END, &at32), ERROR_INVALID_PARAMETER);
  ASSERT_EQ(DosSetFilePtr(file, INT32_MAX, FILE_BEGIN, &at32), NO_ERROR);
  EXPECT_EQ(at32, 2147483647u);
  EXPECT_EQ(setFilePointer(file, -1, FILE_BEGIN, &at), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(DosClose(file), NO_ERROR);

  std::ifstream in(path, std::ios::binary);
  in.seekg(k4GiB);
  std::string tail(3, '\0');
  in.read(tail.data(), 3);
  EXPECT_EQ(tail, "abc");
}

}  // namespace
}  // namespace skavn::testing
