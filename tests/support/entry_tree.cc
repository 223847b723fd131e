#include "tests/support/entry_tree.h"

#include <utility>

#include "writer/compound_file_writer.h"

namespace skavn::testing {

namespace {

// Adds the items as one right chain below entry `parent`.
void AddChildren(std::vector<EntryDesc>& entries, int32_t parent, const std::vector<Item>& items) {
  std::vector<int32_t> links;
  for (const Item& item : items) {
    // The index is taken before the push, and a storage's descendants follow it at once, so
    // sibling indexes can have gaps: a storage at 1 with two streams puts its next sibling at 4.
    links.push_back(static_cast<int32_t>(entries.size()));
    entries.push_back(item.storage ? StorageEntry(item.name)
                                   : StreamEntry(item.name, TextBytes(item.content)));
    if (item.storage) AddChildren(entries, links.back(), item.children);
  }
  LinkAsRightChain(entries, parent, links);
}

}  // namespace

Item Stream(std::u16string name, std::string content) {
  return {std::move(name), std::move(content)};
}

Item Storage(std::u16string name, std::vector<Item> children) {
  return {std::move(name), "", true, std::move(children)};
}

std::string Native(const std::string& payload) {
  std::vector<uint8_t> bytes = Native(TextBytes(payload));
  return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> Native(const std::vector<uint8_t>& payload) {
  return NativeDeclaring(static_cast<uint32_t>(payload.size()), payload);
}

std::vector<uint8_t> NativeDeclaring(uint32_t declaredLength, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> bytes(4);
  // Little-endian, all four bytes: a payload of 256 bytes or more needs the higher ones.
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(declaredLength >> (8 * i));
  }
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

std::vector<uint8_t> Container(const std::vector<Item>& items, uint64_t rootTime) {
  std::vector<EntryDesc> entries{RootEntry()};
  entries[0].modificationTime = rootTime;
  AddChildren(entries, 0, items);
  return BuildCompoundFile(entries).bytes();
}

}  // namespace skavn::testing
