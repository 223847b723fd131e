#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace skavn::testing {

// A malformed document, or a value read as a kind it is not.
struct JsonError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One parsed JSON value. Integers keep all their digits: a FILETIME or a 32-bit field stored
// as unsigned reads back exactly, which a double would not guarantee.
class JsonValue {
 public:
  enum class Kind { kNull, kBool, kInteger, kFloat, kString, kArray, kObject };

  JsonValue() = default;
  static JsonValue Null() { return JsonValue(); }
  static JsonValue Bool(bool value);
  // `magnitude` with a sign, so that the whole range of int64 and uint64 fits.
  static JsonValue Integer(bool negative, uint64_t magnitude);
  static JsonValue Float(double value);
  static JsonValue String(std::string value);
  static JsonValue Array(std::vector<JsonValue> items);
  static JsonValue Object(std::vector<std::string> keys, std::vector<JsonValue> values);

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::kNull; }

  bool AsBool() const;
  int64_t AsInt64() const;
  uint64_t AsUint64() const;
  // Integers convert as well, since a writer may drop the fraction of a whole number.
  double AsDouble() const;
  // UTF-8.
  const std::string& AsString() const;
  const std::vector<JsonValue>& AsArray() const;

  // Object members; Find gives nullptr for a missing key, operator[] throws.
  const JsonValue* Find(std::string_view key) const;
  bool Has(std::string_view key) const { return Find(key) != nullptr; }
  const JsonValue& operator[](std::string_view key) const;
  const std::vector<std::string>& Keys() const;

 private:
  explicit JsonValue(Kind kind) : kind_(kind) {}
  void Expect(Kind kind, const char* what) const;

  Kind kind_ = Kind::kNull;
  bool flag_ = false;  // the boolean, or the sign of an integer
  uint64_t magnitude_ = 0;
  double real_ = 0;
  std::string text_;
  std::vector<std::string> keys_;
  // Array items, or object values in the order of keys_.
  std::vector<JsonValue> items_;
};

// Parses one whole document; anything but white space after the value is an error.
JsonValue ParseJson(std::string_view text);

}  // namespace skavn::testing
