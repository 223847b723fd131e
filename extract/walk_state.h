#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "container/byte_budget.h"
#include "extract/run_outputs.h"
#include "platform/console.h"
#include "platform/output_buffer.h"
#include "platform/platform.h"

namespace skavn {

// The state that every level of the directory walk shares.
struct WalkState {
  WalkState(Platform& platform, Console& console, std::string targetDirectory, int64_t fileSize,
            std::optional<FileIdentity> source)
      : platform(platform),
        console(console),
        targetDirectory(std::move(targetDirectory)),
        outputs(platform, std::move(source)),
        writeBudget(fileSize) {}

  Platform& platform;
  Console& console;
  // Never empty and ends with a separator character.
  const std::string targetDirectory;
  // The storage being walked, relative to the target directory; each named storage adds its
  // name and a separator.
  std::string path;
  // The name of the entry being handled, as listed and as written.
  std::string name;
  // The file of the stream being handled, created when its name was settled; nullptr when
  // it could not be.
  std::unique_ptr<WritableFile> mainFile;
  // One block of either kind; receives stream heads and every piece that is copied.
  std::vector<uint8_t> copyBuffer;
  // The buffers lent to the main and the companion output of each export, made once.
  OutputBuffer mainBuffer;
  OutputBuffer companionBuffer;
  // Scratch for building one listing line.
  std::string line;
  // What the run has written, so that no output replaces another or the source.
  RunOutputs outputs;
  // What all output files together may receive.
  ByteBudget writeBudget;
};

}  // namespace skavn
