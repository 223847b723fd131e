#include "tests/support/entry_tree.h"

#include <utility>

#include "writer/compound_file_writer.h"

namespace skavn::testing {

namespace {

// Adds the items as one right chain below entry `parent`.
void AddChildren(std::vector<EntryDesc>& entries, int32_t parent, const std::vector<Item>& items) {
  std::vector<int32_t> links;
  for (const Item& item : items) {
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
  std::string bytes(4, '\0');
  // Little-endian, all four bytes: a payload of 256 bytes or more needs the higher ones.
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((payload.size() >> (8 * i)) & 0xFF);
  }
  return bytes + payload;
}

std::vector<uint8_t> Container(const std::vector<Item>& items) {
  std::vector<EntryDesc> entries{RootEntry()};
  AddChildren(entries, 0, items);
  return BuildCompoundFile(entries).bytes();
}

}  // namespace skavn::testing
