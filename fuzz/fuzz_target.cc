// libFuzzer entry: the whole program on each input, over the in-memory platform, with every
// promise checked and the memory the program holds counted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "guarantees/guarantees.h"

namespace {

// Each block carries its size and whether it was counted, so frees match their allocation.
struct alignas(16) BlockHeader {
  size_t size;
  bool counted;
};

bool tracking = false;
int pauses = 0;
int64_t live = 0;
int64_t peak = 0;

void* Allocate(size_t size) {
  auto* header = static_cast<BlockHeader*>(std::malloc(size + sizeof(BlockHeader)));
  if (header == nullptr) return nullptr;
  header->size = size;
  header->counted = tracking && pauses == 0;
  if (header->counted) {
    live += static_cast<int64_t>(size);
    if (live > peak) peak = live;
  }
  return header + 1;
}

void Release(void* pointer) {
  if (pointer == nullptr) return;
  BlockHeader* header = static_cast<BlockHeader*>(pointer) - 1;
  if (header->counted) live -= static_cast<int64_t>(header->size);
  std::free(header);
}

// The program may hold a few multiples of its input (tables, the small blocks, the directory)
// and a constant: block-sized buffers of at most 1 MiB, two output buffers, the console's.
constexpr size_t kMemoryConstant = 16u << 20;
constexpr size_t kMemoryFactor = 3;

}  // namespace

void* operator new(size_t size) {
  void* pointer = Allocate(size);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, size_t) noexcept { Release(pointer); }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  skavn::fuzz::SetAccountingHooks({[] { ++pauses; }, [] { --pauses; }});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  live = 0;
  peak = 0;
  pauses = 0;
  tracking = true;
  std::string failure = skavn::fuzz::CheckGuarantees(data, size);
  tracking = false;
  if (!failure.empty()) {
    std::fprintf(stderr, "broken guarantee: %s\n", failure.c_str());
    std::abort();
  }
  if (peak > static_cast<int64_t>(kMemoryFactor * size + kMemoryConstant)) {
    std::fprintf(stderr, "memory: %lld bytes held for an input of %zu bytes\n",
                 static_cast<long long>(peak), size);
    std::abort();
  }
  return 0;
}
