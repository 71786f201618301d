// Page values to Variants and back: kinds, the 64-bit rule, callbacks and gaps, nulls, NUL characters.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cefclient/browser/qt/cef_widget.h"

namespace {

using client_zell::Variant;

// Wraps a function that does nothing. The tests need just its kind, which has no counterpart among
// CEF's value types, so the conversions have to leave it out.
Variant Callback() {
  return Variant(Variant::Function([](client_zell::VariantPtr) {}));
}

TEST(CefWidgetValuesTest, MapKeepsEveryKindIntoDictionary) {
  Variant::Map map;
  map["a"] = Variant(true);
  map["b"] = Variant(5L);
  map["c"] = Variant(2.5);
  map["d"] = Variant("x");
  map["e"] = Variant(Variant::Array{Variant(1L), Variant("y")});
  map["f"] = Variant(Variant::Map{{"g", Variant(false)}});
  map["h"] = Callback();
  // Seven entries go in and six come out: the callback under "h" is skipped and leaves no key
  // behind, not even one holding null.
  CefRefPtr<CefDictionaryValue> dict = client_zell::VariantToLDict(Variant(map));

  EXPECT_EQ(dict->GetSize(), 6u);
  EXPECT_EQ(dict->GetType("a"), VTYPE_BOOL);
  EXPECT_TRUE(dict->GetBool("a"));
  EXPECT_EQ(dict->GetType("b"), VTYPE_INT);
  EXPECT_EQ(dict->GetInt("b"), 5);
  EXPECT_EQ(dict->GetDouble("c"), 2.5);
  EXPECT_EQ(dict->GetString("d").ToString(), "x");
  CefRefPtr<CefListValue> e = dict->GetList("e");
  ASSERT_EQ(e->GetSize(), 2u);
  EXPECT_EQ(e->GetInt(0), 1);
  EXPECT_EQ(e->GetString(1).ToString(), "y");
  EXPECT_EQ(dict->GetDictionary("f")->GetType("g"), VTYPE_BOOL);
  EXPECT_FALSE(dict->HasKey("h"));
  // The input is left as it was.
  EXPECT_EQ(map.size(), 7u);
}

// 64-bit values never reach a page cut: beyond 32 bits a double while exact, else decimal text.
TEST(CefWidgetValuesTest, SixtyFourBitIntegersCrossWhole) {
  // Just the field that fits type is compared; the others are fillers. The rows sit near the
  // borders: 4294967298 is 2^32 + 2 and would read 2 if cut to 32 bits, 2147483648 is one past
  // INT32_MAX, 9007199254740992 is 2^53 and still exact as a double, and -9007199254740993 is one
  // step beyond that range, so it travels as text.
  struct Case {
    Variant value;
    CefValueType type;
    int as_int;
    double as_double;
    const char* as_text;
  } cases[] = {
      {Variant(-7L), VTYPE_INT, -7, 0, ""},
      {Variant(static_cast<long>(INT32_MIN)), VTYPE_INT, INT32_MIN, 0, ""},
      {Variant(4294967298L), VTYPE_DOUBLE, 0, 4294967298.0, ""},
      {Variant(2147483648UL), VTYPE_DOUBLE, 0, 2147483648.0, ""},
      {Variant(9007199254740992L), VTYPE_DOUBLE, 0, 9007199254740992.0, ""},
      {Variant(-9007199254740993L), VTYPE_STRING, 0, 0, "-9007199254740993"},
      {Variant(18446744073709551615UL), VTYPE_STRING, 0, 0, "18446744073709551615"},
  };
  for (const Case& c : cases) {
    CefRefPtr<CefListValue> list = client_zell::VariantToList(Variant(Variant::Array{c.value}));
    ASSERT_EQ(list->GetSize(), 1u);
    EXPECT_EQ(list->GetType(0), c.type) << c.as_text;
    if (c.type == VTYPE_INT) {
      EXPECT_EQ(list->GetInt(0), c.as_int);
    } else if (c.type == VTYPE_DOUBLE) {
      EXPECT_EQ(list->GetDouble(0), c.as_double);
    } else {
      EXPECT_EQ(list->GetString(0).ToString(), c.as_text);
    }
  }
}

TEST(CefWidgetValuesTest, CallbackInArrayLeavesGapOrShortensTheEnd) {
  CefRefPtr<CefListValue> middle =
      client_zell::VariantToList(Variant(Variant::Array{Variant(1L), Callback(), Variant(3L)}));
  ASSERT_EQ(middle->GetSize(), 3u);
  // The slot stays and reads as null, so the 3 behind it keeps index 2.
  EXPECT_EQ(middle->GetType(1), VTYPE_NULL);
  EXPECT_EQ(middle->GetInt(2), 3);

  // Nothing behind the callback holds its slot open here, so two elements become a list of size 1.
  CefRefPtr<CefListValue> end = client_zell::VariantToList(Variant(Variant::Array{Variant(1L), Callback()}));
  EXPECT_EQ(end->GetSize(), 1u);

  // Not a map or not an array: empty.
  EXPECT_EQ(client_zell::VariantToLDict(Variant(1L))->GetSize(), 0u);
  EXPECT_EQ(client_zell::VariantToList(Variant(Variant::Map{}))->GetSize(), 0u);
}

TEST(CefWidgetValuesTest, PageValuesBecomeVariantsDroppingNullAndBinary) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetInt(0, 1);
  list->SetNull(1);
  list->SetString(2, "z");
  client_zell::VariantPtr array = client_zell::ListToVariant(list);
  ASSERT_TRUE(array->isArray());
  // In this direction a null leaves no gap: "z" moves from index 2 down to 1, so positions in the
  // list are not kept.
  ASSERT_EQ(array->asConstArray().size(), 2u);
  EXPECT_EQ(array->asConstArray()[0].asInt64(), 1);
  EXPECT_EQ(array->asConstArray()[1].asConstString(), "z");

  CefRefPtr<CefDictionaryValue> empty = CefDictionaryValue::Create();
  empty->SetNull("k");
  const char bytes[] = "ab";
  empty->SetBinary("b", CefBinaryValue::Create(bytes, 2));
  client_zell::VariantPtr none = client_zell::DictToVariant(empty);
  // Losing both entries still yields a map, an empty one, and not some other kind of Variant.
  ASSERT_TRUE(none->isMap());
  EXPECT_TRUE(none->asConstMap().empty());

  CefRefPtr<CefDictionaryValue> nested = CefDictionaryValue::Create();
  nested->SetInt("i", -7);
  nested->SetDouble("d", 3.0);
  nested->SetBool("t", true);
  nested->SetList("l", list);
  client_zell::VariantPtr map = client_zell::DictToVariant(nested);
  ASSERT_EQ(map->asConstMap().size(), 4u);
  // The number kind is kept: an int widens to 64 bits, while 3.0 stays a double although it is
  // whole.
  EXPECT_TRUE(map->at("i").isInt64());
  EXPECT_EQ(map->at("i").asInt64(), -7);
  EXPECT_TRUE(map->at("d").isDouble());
  EXPECT_EQ(map->at("d").asDouble(), 3.0);
  EXPECT_TRUE(map->at("t").asBool());
  // Nested lists follow the same rule: three elements went in and the null is gone.
  EXPECT_EQ(map->at("l").asConstArray().size(), 2u);
  EXPECT_TRUE(map->valid());
  EXPECT_FALSE(map->isFunction());
}

TEST(CefWidgetValuesTest, StringsAndKeysEndAtTheirFirstNul) {
  // The NUL is joined in as a string of length one, because a literal with it inside would end
  // there on its way into std::u16string.
  const std::u16string text = u"ab" + std::u16string(1, u'\0') + u"cd";
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString(CefString(u"k" + std::u16string(1, u'\0') + u"x"), CefString(text));
  client_zell::VariantPtr map = client_zell::DictToVariant(dict);
  ASSERT_TRUE(map->has("k"));
  EXPECT_EQ(map->at("k").asConstString(), "ab");
}

}  // namespace
