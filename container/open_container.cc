/*
 * Fills the source, size, load budget, header and block count of a ContainerState. OpenSource has
 * to run before ReadHeader, which counts the blocks from the size recorded there.
 */
#include "container/open_container.h"

#include <memory>

#include "base/fatal.h"
#include "base/messages.h"
#include "base/stream_status.h"
#include "container/block_reader.h"
#include "container/header.h"

namespace skavn {

void OpenSource(ContainerState& state, Platform& platform, const std::string& sourceFile) {
  state.source = std::make_unique<SourceStream>(platform, sourceFile);
  if (state.source->Status() != 0) {
    Fatal(sourceFile + std::string(messages::kNameSeparator) +
          StreamErrorText(state.source->Status()));
  }
  state.fileSize = state.source->Size();
  // Replaces the initial budget, made for a size of 0, now that the real size is known: a 10 MiB
  // source may load 36 MiB.
  state.loadBudget = ByteBudget(state.fileSize);
}

void ReadHeader(ContainerState& state) {
  ReadAt(state, state.header.bytes.data(), 0, kHeaderSize, kHeaderSize);
  CheckSignature(state.header);
  CheckBlockSizes(state.header);
  state.bigBlockCount = ComputeBigBlockCount(state.fileSize, state.header.BlockSize());
}

}  // namespace skavn
