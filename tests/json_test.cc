/*
 * Checks the JSON reader that the tests use, by parsing short texts and reading the values back
 * through typed accessors. Malformed text and a value read as the wrong kind must both end in a
 * JsonError, so a bad document cannot pass for an empty or zero value.
 */
#include "tests/support/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace skavn::testing {
namespace {

TEST(Json, ReadsObjectsArraysAndLiteralsInOrder) {
  JsonValue value = ParseJson(R"( {"b": [1, true, false, null], "a": {"x": "y"}} )");
  ASSERT_EQ(value.Keys().size(), 2u);
  // Keys keep the order of the text, so "b" comes before "a"; a sorted container would fail here.
  EXPECT_EQ(value.Keys()[0], "b");
  const auto& items = value["b"].AsArray();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].AsInt64(), 1);
  EXPECT_TRUE(items[1].AsBool());
  EXPECT_FALSE(items[2].AsBool());
  EXPECT_TRUE(items[3].IsNull());
  EXPECT_EQ(value["a"]["x"].AsString(), "y");
  // Find answers a missing key with null, whereas operator[] throws.
  EXPECT_EQ(value.Find("missing"), nullptr);
  EXPECT_THROW(value["missing"], JsonError);
}

// FILETIMEs and unsigned 32-bit fields must survive exactly, beyond a double's 53 bits.
TEST(Json, KeepsLargeIntegersExact) {
  // Near this value doubles lie 16 apart, so a detour through double would lose the final 1.
  EXPECT_EQ(ParseJson("132900421420000001").AsUint64(), 132900421420000001u);
  EXPECT_EQ(ParseJson("18446744073709551615").AsUint64(), UINT64_MAX);
  EXPECT_EQ(ParseJson("-9223372036854775808").AsInt64(), INT64_MIN);
  EXPECT_EQ(ParseJson("9223372036854775807").AsInt64(), INT64_MAX);
  EXPECT_EQ(ParseJson("4294967295").AsInt64(), 4294967295);
  // 2^64 fits no 64-bit type and is refused. 2^63 on the next line is within uint64_t but one past
  // INT64_MAX, so it cannot be read as signed.
  EXPECT_THROW(ParseJson("18446744073709551616"), JsonError);
  EXPECT_THROW(ParseJson("9223372036854775808").AsInt64(), JsonError);
  EXPECT_THROW(ParseJson("-1").AsUint64(), JsonError);
  EXPECT_EQ(ParseJson("-0").AsInt64(), 0);
}

TEST(Json, ReadsFloats) {
  EXPECT_DOUBLE_EQ(ParseJson("1.5").AsDouble(), 1.5);
  EXPECT_DOUBLE_EQ(ParseJson("-2e3").AsDouble(), -2000.0);
  EXPECT_DOUBLE_EQ(ParseJson("7").AsDouble(), 7.0);
  EXPECT_THROW(ParseJson("1.5").AsInt64(), JsonError);
}

TEST(Json, DecodesEscapesToUtf8) {
  EXPECT_EQ(ParseJson(R"("a\"b\\c\/d\b\f\n\r\t")").AsString(), "a\"b\\c/d\b\f\n\r\t");
  EXPECT_EQ(ParseJson(R"("\u0001\u00e9\u20AC")").AsString(), "\x01\xC3\xA9\xE2\x82\xAC");
  // A surrogate pair must become one character: 0x10000 + (0x3D << 10) + 0x200 is U+1F600, four
  // bytes in UTF-8.
  EXPECT_EQ(ParseJson(R"("\ud83d\ude00")").AsString(), "\xF0\x9F\x98\x80");
  // The string is built by length, because a "\0" literal would compare as empty.
  EXPECT_EQ(ParseJson(R"("\u0000")").AsString(), std::string(1, '\0'));
}

TEST(Json, RejectsMalformedDocuments) {
  // The last text holds a real tab, as the C++ compiler resolves that escape; JSON allows control
  // characters in strings only when escaped.
  for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "01", "1.", "tru", "\"abc", "\"\\x\"",
                           "\"\\u12\"", "[1] 2", "{\"a\":1,}", "\"tab\there\""}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseJson(text), JsonError);
  }
}

TEST(Json, ReportsAValueReadAsTheWrongKind) {
  JsonValue value = ParseJson(R"({"s": "text"})");
  EXPECT_THROW(value["s"].AsInt64(), JsonError);
  EXPECT_THROW(value["s"].AsArray(), JsonError);
  EXPECT_THROW(value.AsString(), JsonError);
}

}  // namespace
}  // namespace skavn::testing
