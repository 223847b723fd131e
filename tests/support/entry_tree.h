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

// An embedded object whose four-byte prefix holds the length of what follows.
std::string Native(const std::string& payload);

// A compound file whose root holds the items, each level as one right chain.
std::vector<uint8_t> Container(const std::vector<Item>& items);

}  // namespace skavn::testing
