#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skavn::testing {

// One entry of a tree to build: a stream with its content, or a storage with its children.
struct Item {
  std::u16string name;
  std::string content;
  bool storage = false;
  std::vector<Item> children{};
};

Item Stream(std::u16string name, std::string content);
Item Storage(std::u16string name, std::vector<Item> children);

// An embedded object: a four-byte little-endian prefix that holds the length of what follows,
// then `payload`. As text for the trees below, and as bytes for entries built by hand.
std::string Native(const std::string& payload);
std::vector<uint8_t> Native(const std::vector<uint8_t>& payload);
// The same with a prefix that declares `declaredLength` whatever follows: a stream named as an
// embedded object that is none, or one made to claim more than its chain holds.
std::vector<uint8_t> NativeDeclaring(uint32_t declaredLength, const std::vector<uint8_t>& payload);

// A compound file whose root holds the items, each level as one right chain. `rootTime` is
// the root entry's modification time (a FILETIME), which every item takes, having none of its
// own.
std::vector<uint8_t> Container(const std::vector<Item>& items, uint64_t rootTime = 0);

}  // namespace skavn::testing
