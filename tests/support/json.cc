/*
 * Turns JSON text into a tree of JsonValue by recursive descent. Parser keeps one offset into the
 * text and moves it past whatever has been consumed; Value looks at one character to choose a
 * method, and the object and array methods call it again one level deeper. The first error throws
 * JsonError with the offset reached, so a caller gets a complete tree or none. The accessors of
 * JsonValue then throw when the stored kind does not fit the one asked for.
 */
#include "tests/support/json.h"

#include <charconv>
#include <limits>
#include <utility>

namespace skavn::testing {

namespace {

// Deep enough for any manifest, shallow enough that a hostile document cannot exhaust the
// call stack.
constexpr int kMaxDepth = 256;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The lead byte takes the top bits and each further byte six more: 0xE9 becomes 0xC3 0xA9. The
// shifts bind before the |.
void AppendUtf8(std::string& out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | codePoint >> 6);
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | codePoint >> 12);
    out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | codePoint >> 18);
    out += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// Holds only a view, so the text has to outlive the parser.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  JsonValue Document() {
    JsonValue value = Value(0);
    SkipSpace();
    if (pos_ != text_.size()) Fail("unexpected text after the value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw JsonError("JSON: " + what + " at offset " + std::to_string(pos_));
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  // The '\0' at the end lets callers compare without a bounds check. It matches no token, so
  // running out of text ends in one of their errors.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

  // Unlike Peek, treats the end as an error, which is what ends the loop in StringText when the
  // closing quote is absent.
  char Next() {
    if (AtEnd()) Fail("unexpected end of text");
    return text_[pos_++];
  }

  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
      ++pos_;
    }
  }

  // Checks the word alone: "truex" passes here and fails in the caller, which finds the x where it
  // expects the end or a separator.
  void ExpectWord(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) Fail("unknown literal");
    pos_ += word.size();
  }

  // `depth` counts the arrays and objects around the value. The outermost has 0, one inside 256 of
  // them is still read, and one level more fails.
  JsonValue Value(int depth) {
    if (depth > kMaxDepth) Fail("nesting too deep");
    SkipSpace();
    switch (Peek()) {
      case '{':
        return ObjectValue(depth);
      case '[':
        return ArrayValue(depth);
      case '"':
        return JsonValue::String(StringText());
      case 't':
        ExpectWord("true");
        return JsonValue::Bool(true);
      case 'f':
        ExpectWord("false");
        return JsonValue::Bool(false);
      case 'n':
        ExpectWord("null");
        return JsonValue::Null();
      // The end of the text lands here too; Number fails unless a digit comes first or right after
      // a minus sign.
      default:
        return Number();
    }
  }

  JsonValue ObjectValue(int depth) {
    ++pos_;  // '{'
    std::vector<std::string> keys;
    std::vector<JsonValue> values;
    SkipSpace();
    // The empty object is settled before the loop, which demands a name on each pass and so
    // rejects a comma before the closing brace.
    if (Peek() == '}') {
      ++pos_;
      return JsonValue::Object(std::move(keys), std::move(values));
    }
    while (true) {
      SkipSpace();
      if (Peek() != '"') Fail("expected a member name");
      // A repeated name is stored again rather than rejected; Find then returns the first.
      keys.push_back(StringText());
      SkipSpace();
      if (Next() != ':') Fail("expected ':'");
      values.push_back(Value(depth + 1));
      SkipSpace();
      char c = Next();
      if (c == '}') break;
      if (c != ',') Fail("expected ',' or '}'");
    }
    return JsonValue::Object(std::move(keys), std::move(values));
  }

  JsonValue ArrayValue(int depth) {
    ++pos_;  // '['
    std::vector<JsonValue> items;
    SkipSpace();
    // Looked for only before the first item, so "[1,]" fails: after the comma the bracket is taken
    // for a value.
    if (Peek() == ']') {
      ++pos_;
      return JsonValue::Array(std::move(items));
    }
    while (true) {
      items.push_back(Value(depth + 1));
      SkipSpace();
      char c = Next();
      if (c == ']') break;
      if (c != ',') Fail("expected ',' or ']'");
    }
    return JsonValue::Array(std::move(items));
  }

  uint32_t HexUnit() {
    uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      char c = Next();
      int digit;
      if (IsDigit(c)) {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        Fail("bad \\u escape");
      }
      unit = unit * 16 + static_cast<uint32_t>(digit);
    }
    return unit;
  }

  // A surrogate pair becomes one code point; a lone surrogate is kept as its own three bytes
  // rather than rejected, since a writer may escape any 16-bit unit.
  uint32_t EscapedCodePoint() {
    uint32_t unit = HexUnit();
    bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (high && text_.substr(pos_, 2) == "\\u") {
      size_t mark = pos_;
      pos_ += 2;
      uint32_t low = HexUnit();
      // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      if (low >= 0xDC00 && low <= 0xDFFF) return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      // The second escape was not a low surrogate. Going back to its backslash lets StringText
      // read it as a character of its own.
      pos_ = mark;
    }
    return unit;
  }

  std::string StringText() {
    ++pos_;  // opening quote
    std::string out;
    while (true) {
      char c = Next();
      if (c == '"') return out;
      // Without the cast, bytes from 0x80 on would be negative where char is signed, and UTF-8
      // text would be rejected as control characters.
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      switch (Next()) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          AppendUtf8(out, EscapedCodePoint());
          break;
        default:
          Fail("unknown escape");
      }
    }
  }

  void SkipDigits() {
    if (!IsDigit(Peek())) Fail("expected a digit");
    while (IsDigit(Peek())) ++pos_;
  }

  // Walks the literal by JSON's grammar before converting it, because from_chars alone would also
  // take forms that JSON forbids, such as "1." or "inf".
  JsonValue Number() {
    size_t start = pos_;
    bool negative = Peek() == '-';
    if (negative) ++pos_;
    size_t digitsStart = pos_;
    // A leading zero stands alone: "012" ends after the 0, and the caller then meets the 1 as
    // unexpected text.
    if (Peek() == '0') {
      ++pos_;
    } else {
      SkipDigits();
    }
    size_t digitsEnd = pos_;
    // The spelling decides, not the value: 1.0 and 1e3 become floats, which AsInt64 refuses.
    bool isFloat = false;
    if (Peek() == '.') {
      ++pos_;
      SkipDigits();
      isFloat = true;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++pos_;
      if (Peek() == '+' || Peek() == '-') ++pos_;
      SkipDigits();
      isFloat = true;
    }
    // pos_ is already past the literal, so an error in the conversion reports the offset of its
    // end.
    if (isFloat) return FloatFrom(text_.substr(start, pos_ - start));
    return IntegerFrom(negative, text_.substr(digitsStart, digitsEnd - digitsStart));
  }

  // `digits` comes without the sign, so that the magnitude can use all 64 bits. Above 2^64 - 1
  // from_chars reports an error.
  JsonValue IntegerFrom(bool negative, std::string_view digits) {
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size()) {
      Fail("integer out of range");
    }
    constexpr uint64_t kLargestNegative = uint64_t{1} << 63;
    // The lowest integer accepted is -2^63, the least that int64 holds.
    if (negative && magnitude > kLargestNegative) Fail("integer out of range");
    return JsonValue::Integer(negative, magnitude);
  }

  JsonValue FloatFrom(std::string_view literal) {
    double value = 0;
    auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    // A literal too large for a double, such as 1e999, is an error here and does not become
    // infinity.
    if (error != std::errc() || end != literal.data() + literal.size()) Fail("bad number");
    return JsonValue::Float(value);
  }

  std::string_view text_;
  // Moves on only over characters already seen, so it never exceeds text_.size() and
  // text_.substr(pos_, ...) cannot throw.
  size_t pos_ = 0;
};

const char* KindName(JsonValue::Kind kind) {
  switch (kind) {
    case JsonValue::Kind::kNull:
      return "null";
    case JsonValue::Kind::kBool:
      return "a boolean";
    case JsonValue::Kind::kInteger:
      return "an integer";
    case JsonValue::Kind::kFloat:
      return "a float";
    case JsonValue::Kind::kString:
      return "a string";
    case JsonValue::Kind::kArray:
      return "an array";
    case JsonValue::Kind::kObject:
      return "an object";
  }
  return "?";
}

}  // namespace

JsonValue JsonValue::Bool(bool value) {
  JsonValue v(Kind::kBool);
  v.flag_ = value;
  return v;
}

// A negative magnitude must be at most 2^63, which IntegerFrom ensures and AsInt64 relies on. "-0"
// comes out without a sign, so AsUint64 accepts it.
JsonValue JsonValue::Integer(bool negative, uint64_t magnitude) {
  JsonValue v(Kind::kInteger);
  // Keeps a single form of zero.
  v.flag_ = negative && magnitude != 0;
  v.magnitude_ = magnitude;
  return v;
}

JsonValue JsonValue::Float(double value) {
  JsonValue v(Kind::kFloat);
  v.real_ = value;
  return v;
}

JsonValue JsonValue::String(std::string value) {
  JsonValue v(Kind::kString);
  v.text_ = std::move(value);
  return v;
}

JsonValue JsonValue::Array(std::vector<JsonValue> items) {
  JsonValue v(Kind::kArray);
  v.items_ = std::move(items);
  return v;
}

// Both vectors must have the same length: Find uses a key's position as the index of its value.
JsonValue JsonValue::Object(std::vector<std::string> keys, std::vector<JsonValue> values) {
  JsonValue v(Kind::kObject);
  v.keys_ = std::move(keys);
  v.items_ = std::move(values);
  return v;
}

void JsonValue::Expect(Kind kind, const char* what) const {
  if (kind_ != kind) {
    throw JsonError(std::string("JSON: expected ") + what + ", found " + KindName(kind_));
  }
}

bool JsonValue::AsBool() const {
  Expect(Kind::kBool, "a boolean");
  return flag_;
}

int64_t JsonValue::AsInt64() const {
  Expect(Kind::kInteger, "an integer");
  constexpr uint64_t kLargestPositive = std::numeric_limits<int64_t>::max();
  if (!flag_) {
    if (magnitude_ > kLargestPositive) throw JsonError("JSON: integer beyond int64");
    return static_cast<int64_t>(magnitude_);
  }
  // -(magnitude - 1) - 1 stays inside int64 even for its most negative value.
  return -static_cast<int64_t>(magnitude_ - 1) - 1;
}

uint64_t JsonValue::AsUint64() const {
  Expect(Kind::kInteger, "an integer");
  if (flag_) throw JsonError("JSON: negative integer read as unsigned");
  return magnitude_;
}

// Integers are converted before the kind check, which would refuse them. Above 2^53 the result may
// be rounded.
double JsonValue::AsDouble() const {
  if (kind_ == Kind::kInteger) {
    double value = static_cast<double>(magnitude_);
    return flag_ ? -value : value;
  }
  Expect(Kind::kFloat, "a number");
  return real_;
}

// The reference points into this value and must not be used after it is gone.
const std::string& JsonValue::AsString() const {
  Expect(Kind::kString, "a string");
  return text_;
}

const std::vector<JsonValue>& JsonValue::AsArray() const {
  Expect(Kind::kArray, "an array");
  return items_;
}

// Searches from the front. A value that is not an object throws, so nullptr means only that the
// key is absent.
const JsonValue* JsonValue::Find(std::string_view key) const {
  Expect(Kind::kObject, "an object");
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) return &items_[i];
  }
  return nullptr;
}

const JsonValue& JsonValue::operator[](std::string_view key) const {
  const JsonValue* value = Find(key);
  if (value == nullptr) throw JsonError("JSON: no member \"" + std::string(key) + "\"");
  return *value;
}

const std::vector<std::string>& JsonValue::Keys() const {
  Expect(Kind::kObject, "an object");
  return keys_;
}

// The result holds its own copies of the strings, so `text` need not outlive the call.
JsonValue ParseJson(std::string_view text) { return Parser(text).Document(); }

}  // namespace skavn::testing
