/*
 * Computes a SHA-256 digest over bytes that are all in memory. The whole 64-byte blocks are
 * compressed where they lie; the rest is copied, padded and compressed after them. The eight state
 * words pass from block to block, so the order matters, and end up as hex.
 */
#include "tests/support/sha256.h"

#include <array>
#include <vector>

namespace skavn::testing {

namespace {

constexpr std::array<uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr size_t kBlockBytes = 64;

// `count` must be 1 to 31, since shifting a 32-bit value by 32 is undefined.
uint32_t RotateRight(uint32_t value, int count) { return value >> count | value << (32 - count); }

// Each byte is widened before its shift: as a promoted int, one from 0x80 on would not fit when
// shifted by 24.
uint32_t BigEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

// The first 16 words are the block itself, and each later one mixes four before it: w[16] comes
// from w[0], w[1], w[9] and w[14].
std::array<uint32_t, 64> MessageSchedule(const uint8_t* block) {
  std::array<uint32_t, 64> w{};
  for (size_t i = 0; i < 16; ++i) w[i] = BigEndian32(block + 4 * i);
  for (size_t i = 16; i < 64; ++i) {
    // The last term is a plain shift, not a rotation, and binds before the ^.
    uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ w[i - 15] >> 3;
    uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ w[i - 2] >> 10;
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  return w;
}

void Compress(std::array<uint32_t, 8>& state, const uint8_t* block) {
  std::array<uint32_t, 64> w = MessageSchedule(block);
  std::array<uint32_t, 8> v = state;  // a b c d e f g h
  for (size_t i = 0; i < 64; ++i) {
    uint32_t sum1 = RotateRight(v[4], 6) ^ RotateRight(v[4], 11) ^ RotateRight(v[4], 25);
    uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
    uint32_t t1 = v[7] + sum1 + choice + kRoundConstants[i] + w[i];
    uint32_t sum0 = RotateRight(v[0], 2) ^ RotateRight(v[0], 13) ^ RotateRight(v[0], 22);
    uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
    uint32_t t2 = sum0 + majority;
    // The list is evaluated in full before it is assigned, so each element reads the old v. Words
    // move one place along, and only places 0 and 4 take in new sums.
    v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
  }
  // Added to the earlier state, not stored over it; the sums wrap modulo 2^32.
  for (size_t i = 0; i < 8; ++i) state[i] += v[i];
}

// The message's last partial block with the 0x80 marker, zero fill and the bit length: one
// or two blocks.
std::vector<uint8_t> FinalBlocks(std::span<const uint8_t> tail, uint64_t totalBytes) {
  std::vector<uint8_t> blocks(tail.begin(), tail.end());
  // Added even to an empty tail. A tail of 55 bytes still fits one block, 55 + 1 + 8 = 64; one of
  // 56 needs two.
  blocks.push_back(0x80);
  while (blocks.size() % kBlockBytes != kBlockBytes - 8) blocks.push_back(0);
  uint64_t bits = totalBytes * 8;
  for (int shift = 56; shift >= 0; shift -= 8)
    blocks.push_back(static_cast<uint8_t>(bits >> shift));
  return blocks;
}

std::string HexDigits(const std::array<uint32_t, 8>& state) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint32_t word : state) {
    // Takes the highest four bits first and keeps leading zeros, so each word gives eight digits.
    for (int shift = 28; shift >= 0; shift -= 4) hex += kDigits[word >> shift & 0xF];
  }
  return hex;
}

}  // namespace

std::string Sha256Hex(std::span<const uint8_t> bytes) {
  std::array<uint32_t, 8> state = kInitialState;
  size_t whole = bytes.size() - bytes.size() % kBlockBytes;
  for (size_t offset = 0; offset < whole; offset += kBlockBytes)
    Compress(state, bytes.data() + offset);
  // The tail comes with the length of the whole message, which the padding records: of 150 bytes,
  // 128 are done above and 22 go in here.
  std::vector<uint8_t> last = FinalBlocks(bytes.subspan(whole), bytes.size());
  for (size_t offset = 0; offset < last.size(); offset += kBlockBytes) {
    Compress(state, last.data() + offset);
  }
  return HexDigits(state);
}

std::string Sha256Hex(std::string_view bytes) {
  return Sha256Hex(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace skavn::testing
