#pragma once

#include <memory>
#include <string>

#include "container/container.h"
#include "container/dir_entry.h"
#include "extract/walk_state.h"
#include "platform/platform.h"

namespace skavn {

// Copies a stream into `file`, created as `directory` + `name` as the file system holds them
// (nullptr when it could not be),
// writes the companion file of an embedded object beside it, and gives the main file the
// entry's time.
void ExportStream(Container& container, WalkState& walk, const DirEntry& entry, PackedDateTime time,
                  const std::string& directory, const std::string& name,
                  std::unique_ptr<WritableFile> file);

}  // namespace skavn
