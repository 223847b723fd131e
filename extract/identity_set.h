#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace skavn {

// The identities of what a run has made, kept in one open-addressed table: 16 bytes a slot
// and no allocation per file, at most half the slots in use, so that a run over a million
// small streams keeps a few dozen bytes for each file it writes.
class IdentitySet {
 public:
  void Insert(const FileIdentity& identity) {
    if (IsEmptySlot(identity)) {
      holdsEmptySlotValue_ = true;
      return;
    }
    if (2 * (count_ + 1) > slots_.size()) Grow();
    FileIdentity& slot = slots_[SlotOf(identity)];
    if (IsEmptySlot(slot)) {
      slot = identity;
      ++count_;
    }
  }

  bool Contains(const FileIdentity& identity) const {
    if (IsEmptySlot(identity)) return holdsEmptySlotValue_;
    return !slots_.empty() && slots_[SlotOf(identity)] == identity;
  }

 private:
  // The identity that marks a free slot; a system may still give it, so it is kept apart.
  static bool IsEmptySlot(const FileIdentity& identity) {
    return identity.volume == 0 && identity.file == 0;
  }

  // The slot that holds `identity`, or the free one where it would go.
  size_t SlotOf(const FileIdentity& identity) const {
    size_t mask = slots_.size() - 1;
    size_t at = Mix(identity) & mask;
    while (!IsEmptySlot(slots_[at]) && !(slots_[at] == identity)) at = (at + 1) & mask;
    return at;
  }

  // Inode numbers and file indexes often count up: their bits are spread before they pick
  // a slot.
  static size_t Mix(const FileIdentity& identity) {
    uint64_t x = identity.file * 0x9E3779B97F4A7C15u ^ identity.volume;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 29;
    return static_cast<size_t>(x);
  }

  void Grow() {
    std::vector<FileIdentity> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), FileIdentity{});
    for (const FileIdentity& identity : old) {
      if (!IsEmptySlot(identity)) slots_[SlotOf(identity)] = identity;
    }
  }

  std::vector<FileIdentity> slots_;
  size_t count_ = 0;
  bool holdsEmptySlotValue_ = false;
};

}  // namespace skavn
