/*
 * Turns input bytes into a verdict: it runs the whole program over an in-memory platform, then
 * checks the exit status, the printed listing and the files left behind, in that order, and
 * reports the first broken promise as text. A plain run comes first, and the paths it asked for
 * decide which further modes are run. The global hooks switch the caller's memory count: the entry
 * points pause it for their whole duration, RunChecked resumes it around Run, and the platform
 * wrapper pauses it again while the in-memory disk works.
 */
#include "guarantees/guarantees.h"

#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/run.h"
#include "guarantees/listing_check.h"
#include "guarantees/output_check.h"
#include "platform/memory/memory_platform.h"

namespace skavn::fuzz {

namespace {

// Either pointer may be null, and that call is then skipped. Paused reads them again in its
// destructor, so replacing them while a Paused lives would unbalance the calls.
AccountingHooks hooks;

// Keeps the check's own work out of the caller's memory count while it lasts.
class Paused {
 public:
  Paused() {
    if (hooks.pause) hooks.pause();
  }
  ~Paused() {
    if (hooks.resume) hooks.resume();
  }
  Paused(const Paused&) = delete;
  Paused& operator=(const Paused&) = delete;
};

// The in-memory platform with its bookkeeping left out of the memory count: what the
// in-memory "disk" holds is no memory of the program's.
class UncountedPlatform final : public Platform {
 public:
  explicit UncountedPlatform(MemoryPlatform& inner) : inner_(inner) {}

  std::unique_ptr<RandomAccessFile> OpenSource(const std::string& path) override {
    Paused paused;
    return inner_.OpenSource(path);
  }
  std::unique_ptr<WritableFile> CreateOutput(const std::string& path) override {
    Paused paused;
    return inner_.CreateOutput(path);
  }
  NewOutput CreateNewOutput(const std::string& path) override {
    Paused paused;
    return inner_.CreateNewOutput(path);
  }
  MakeDirResult MakeDirectory(const std::string& path) override {
    Paused paused;
    return inner_.MakeDirectory(path);
  }
  PathLookup IdentifyPath(const std::string& path) override {
    Paused paused;
    return inner_.IdentifyPath(path);
  }
  void SetFileTime(const std::string& path, PackedDateTime time) override {
    Paused paused;
    inner_.SetFileTime(path, time);
  }
  void SetDirTime(const std::string& path, PackedDateTime time) override {
    Paused paused;
    inner_.SetDirTime(path, time);
  }
  bool WriteStandardOutput(std::string_view bytes) override {
    Paused paused;
    return inner_.WriteStandardOutput(bytes);
  }
  void WriteStandardError(std::string_view bytes) override {
    Paused paused;
    inner_.WriteStandardError(bytes);
  }
  // These four calls skip Paused, so whatever they allocate stays in the count.
  char Separator() const override { return inner_.Separator(); }
  bool IsSeparator(char c) const override { return inner_.IsSeparator(c); }
  std::string_view LineEnd() const override { return inner_.LineEnd(); }
  std::string ComparedName(std::string path) const override {
    return inner_.ComparedName(std::move(path));
  }

 private:
  MemoryPlatform& inner_;
};

constexpr char kTarget[] = "out";
constexpr char kSourceBeside[] = "in.cfb";
constexpr char kSourceInTarget[] = "out/in.cfb";

RunPaths PathsFor(RunMode mode) {
  return {mode.sourceInTarget ? kSourceInTarget : kSourceBeside, kTarget};
}

std::string Label(RunMode mode) {
  std::string label = mode.ignoreLetterCase ? "letter case ignored" : "letter case counts";
  return label + (mode.sourceInTarget ? ", the source in the target" : "");
}

struct CheckedRun {
  std::string failure;
  // Every path the run asked to create.
  std::vector<std::string> requested;
};

CheckedRun RunChecked(const std::vector<uint8_t>& source, RunMode mode) {
  const RunPaths paths = PathsFor(mode);
  MemoryPlatform memory;
  if (mode.ignoreLetterCase) memory.IgnoreLetterCase();
  memory.DiscardContents();
  // In this mode the source lies inside the target, so the directory is there before the run
  // starts.
  if (mode.sourceInTarget) memory.AddDirectory(paths.target);
  memory.AddFile(paths.source, source);
  ListingCheck listing;
  memory.SetStandardOutputSink([&listing](std::string_view bytes) { listing.Consume(bytes); });
  UncountedPlatform platform(memory);

  int status;
  {
    // The caller holds a Paused, so the order is reversed here: resume for the program, then pause
    // again for the checks. The two hooks thus alternate strictly and need no nesting count.
    if (hooks.resume) hooks.resume();
    status = Run({paths.source, paths.target}, platform);
    if (hooks.pause) hooks.pause();
  }
  CheckedRun run{"", memory.RequestedPaths()};
  if (status != 0 && status != 99) {
    run.failure = "exit status " + std::to_string(status);
  } else {
    run.failure = listing.Finish(status);
    // The listing's form is settled first, because CheckOutputs matches its streams and its
    // message with the files.
    if (run.failure.empty()) run.failure = CheckOutputs(memory, paths, source, listing, status);
  }
  return run;
}

std::string Folded(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The other modes worth a run of their own after a plain run that asked for `requested`: a
// run goes differently with letter case ignored only where two of its paths differ in case
// alone, and with the source in the target only where it asks for the source's path there.
std::vector<RunMode> ModesThatDiffer(const std::vector<std::string>& requested) {
  std::set<std::string> exact{kTarget, kSourceBeside};
  std::set<std::string> folded{Folded(kTarget), Folded(kSourceBeside)};
  bool caseMatters = false;
  for (const std::string& path : requested) {
    std::string normalized = MemoryPlatform::Normalize(path);
    // A path new in its exact spelling but known when folded clashes by case: after "out/a",
    // "out/A" adds to `exact` but finds "OUT/A" in `folded`. A path repeated in the same spelling
    // stops at the first test and is no clash.
    if (exact.insert(normalized).second && !folded.insert(Folded(normalized)).second) {
      caseMatters = true;
    }
  }
  const bool sourceNamed = exact.contains(kSourceInTarget);
  const bool sourceNamedInSomeCase = folded.contains(Folded(kSourceInTarget));
  std::vector<RunMode> modes;
  if (caseMatters) modes.push_back({true, false});
  if (sourceNamed) modes.push_back({false, true});
  // With the source named exactly and no clash by case, ignoring case would only repeat the mode
  // above. If the run asked for "out/IN.CFB" alone, this is the one extra mode.
  if (sourceNamedInSomeCase && (caseMatters || !sourceNamed)) modes.push_back({true, true});
  return modes;
}

}  // namespace

void SetAccountingHooks(AccountingHooks newHooks) { hooks = newHooks; }

std::string CheckGuarantees(const uint8_t* data, size_t size) {
  Paused paused;
  // Copied after the pause, so that the copy of the input stays out of the count.
  const std::vector<uint8_t> source(data, data + size);
  CheckedRun plain = RunChecked(source, RunMode{});
  if (!plain.failure.empty()) return plain.failure;
  for (RunMode mode : ModesThatDiffer(plain.requested)) {
    std::string failure = RunChecked(source, mode).failure;
    if (!failure.empty()) return Label(mode) + ": " + failure;
  }
  return "";
}

// Labels a failure in the plain mode too, whereas CheckGuarantees returns that one bare.
std::string CheckGuaranteesIn(const uint8_t* data, size_t size, RunMode mode) {
  Paused paused;
  std::string failure = RunChecked(std::vector<uint8_t>(data, data + size), mode).failure;
  return failure.empty() ? "" : Label(mode) + ": " + failure;
}

}  // namespace skavn::fuzz
