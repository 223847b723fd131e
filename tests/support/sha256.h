#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace skavn::testing {

// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits, the form in which the
// corpus manifests give stream contents.
std::string Sha256Hex(std::span<const uint8_t> bytes);
std::string Sha256Hex(std::string_view bytes);

}  // namespace skavn::testing
