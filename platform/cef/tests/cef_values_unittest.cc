/*
 * Pins down how strings convert between UTF-8, UTF-16 and wide text and how they compare, and how
 * values, lists and dictionaries store, copy and hand back their content. Most container checks
 * dump the whole tree with ToJson, so a single expected string covers order, kinds and nesting
 * together. The container tests edit the same objects step by step, so each expectation depends on
 * the edits before it. The rule behind many of them is that storing into a container copies, while
 * reading a child gives access to the stored one.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "include/cef_values.h"
#include "platform/cef/testing/cef_value_json.h"

namespace {

using cef_testing::ToJson;

TEST(CefStringTest, Utf8InAndOutThroughUtf16) {
  struct Case {
    const char* name;
    // A std::string, because a plain literal would be cut at the embedded nul.
    std::string utf8;
    std::u16string utf16;
    std::string back;  // what ToString gives
  };
  // Malformed input gives one U+FFFD for each longest piece that could still begin a character,
  // else one for each byte. E4 B8 at the end is a good start and gives one. C0 can begin nothing,
  // so C0 AF gives two, and A0 may not follow ED, so ED A0 80 gives three.
  const Case cases[] = {
      {"ascii", "abc", u"abc", "abc"},
      {"two and three bytes", "\xC3\xA9\xE4\xB8\xAD", u"\u00E9\u4E2D", "\xC3\xA9\xE4\xB8\xAD"},
      {"astral becomes a surrogate pair", "\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {"embedded nul kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {"stray continuation", "a\x80z", u"a\uFFFDz", "a\xEF\xBF\xBDz"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"truncated tail", "ok\xE4\xB8", u"ok\uFFFD", "ok\xEF\xBF\xBD"},
      {"bad byte starts anew", "\xE4\x41", u"\uFFFDA",
       "\xEF\xBF\xBD"
       "A"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CefString s(c.utf8);
    EXPECT_EQ(c.utf16, s.ToString16());
    // The length counts UTF-16 code units: the emoji is four bytes in UTF-8, one character, and
    // has length 2.
    EXPECT_EQ(c.utf16.size(), s.length());
    EXPECT_EQ(c.back, s.ToString());
    // The implicit conversion has to replace bad input just as ToString does.
    std::string implicit = s;
    EXPECT_EQ(c.back, implicit);
  }
  // A lone surrogate cannot go out as UTF-8 or as a wide character.
  CefString lone(std::u16string{u'x', 0xDC00});
  // 0xDC00 is the second half of a pair with no first half before it, so it becomes U+FFFD while
  // the x stays.
  EXPECT_EQ("x\xEF\xBF\xBD", lone.ToString());
  EXPECT_EQ(L"x\uFFFD", lone.ToWString());
  // On Linux the wide literal is a single 32-bit unit, which has to be split into the pair D83D
  // DE00.
  EXPECT_EQ(u"\U0001F600", CefString(L"\U0001F600").ToString16());
  CefString ascii;
  // One byte above 0x7F refuses the whole input; the valid start "caf" is not kept.
  EXPECT_FALSE(ascii.FromASCII("caf\xC3\xA9"));
  EXPECT_TRUE(ascii.empty());
}

TEST(CefStringTest, ComparesByCodeUnit) {
  // In UTF-16 code units U+10000 (0xD800 0xDC00) sorts before U+FFFF; in UTF-8 bytes it sorts after.
  CefString astral("\xF0\x90\x80\x80");
  CefString bmp_last("\xEF\xBF\xBF");
  // The first units decide: 0xD800 is less than 0xFFFF. A comparison of the UTF-8 bytes would see
  // F0 against EF and answer the other way round.
  EXPECT_TRUE(astral < bmp_last);
  EXPECT_FALSE(bmp_last < astral);
  EXPECT_TRUE(CefString("a") == "a");
  EXPECT_TRUE(CefString("a") != CefString("A"));
  EXPECT_TRUE(CefString("A") < CefString("a"));
  EXPECT_TRUE(CefString() == CefString(""));
}

TEST(CefValueTest, TypedReadsOfAnotherKindGiveTheDefault) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetNull("null");
  dict->SetBool("bool", true);
  dict->SetInt("int", 7);
  dict->SetDouble("double", 2.5);
  dict->SetString("string", "text");
  dict->SetDictionary("dict", CefDictionaryValue::Create());
  dict->SetList("list", CefListValue::Create());
  const char kBytes[] = {1, 2, 3};
  dict->SetBinary("binary", CefBinaryValue::Create(kBytes, sizeof kBytes));

  // One row holds what each typed read must give for one key. The dictionary and the list are both
  // checked against it, so the two cannot differ in their defaults.
  struct Case {
    const char* key;
    CefValueType type;
    bool as_bool;
    int as_int;
    double as_double;
    const char* as_string;
    bool has_dict, has_list, has_binary;
  };
  const Case cases[] = {
      {"null", VTYPE_NULL, false, 0, 0, "", false, false, false},
      {"bool", VTYPE_BOOL, true, 0, 0, "", false, false, false},
      // A double read of a whole number succeeds; an int read of a double does not.
      {"int", VTYPE_INT, false, 7, 7.0, "", false, false, false},
      {"double", VTYPE_DOUBLE, false, 0, 2.5, "", false, false, false},
      {"string", VTYPE_STRING, false, 0, 0, "text", false, false, false},
      {"dict", VTYPE_DICTIONARY, false, 0, 0, "", true, false, false},
      {"list", VTYPE_LIST, false, 0, 0, "", false, true, false},
      {"binary", VTYPE_BINARY, false, 0, 0, "", false, false, true},
      {"missing", VTYPE_INVALID, false, 0, 0, "", false, false, false},
  };
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    // List positions equal row numbers. The "missing" row is skipped and has to stay last: the
    // eight rows before it fill 0 to 7, so index 8 lies past the end. A row after it would fill
    // index 8 with a null, and its type would no longer be VTYPE_INVALID.
    if (cases[i].type != VTYPE_INVALID)
      list->SetValue(i, dict->GetValue(cases[i].key));
  }
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.type, dict->GetType(c.key));
    EXPECT_EQ(c.as_bool, dict->GetBool(c.key));
    EXPECT_EQ(c.as_int, dict->GetInt(c.key));
    EXPECT_EQ(c.as_double, dict->GetDouble(c.key));
    EXPECT_EQ(c.as_string, dict->GetString(c.key).ToString());
    // A typed read of another kind gives null for containers and binaries, so callers must test
    // the result before using it.
    EXPECT_EQ(c.has_dict, dict->GetDictionary(c.key) != nullptr);
    EXPECT_EQ(c.has_list, dict->GetList(c.key) != nullptr);
    EXPECT_EQ(c.has_binary, dict->GetBinary(c.key) != nullptr);
    // The same through a list, past its end included.
    EXPECT_EQ(c.type, list->GetType(i));
    EXPECT_EQ(c.as_bool, list->GetBool(i));
    EXPECT_EQ(c.as_int, list->GetInt(i));
    EXPECT_EQ(c.as_double, list->GetDouble(i));
    EXPECT_EQ(c.as_string, list->GetString(i).ToString());
    EXPECT_EQ(c.has_dict, list->GetDictionary(i) != nullptr);
    EXPECT_EQ(c.has_list, list->GetList(i) != nullptr);
    EXPECT_EQ(c.has_binary, list->GetBinary(i) != nullptr);
  }
}

TEST(CefListValueTest, SettingPastTheEndFillsWithNulls) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  // Setting index 3 of an empty list makes its size 4, with nulls at 0 to 2.
  EXPECT_TRUE(list->SetInt(3, 9));
  EXPECT_EQ("[null,null,null,9]", ToJson(list));
  EXPECT_TRUE(list->SetSize(6));
  EXPECT_EQ("[null,null,null,9,null,null]", ToJson(list));
  // Shrinking drops entries from the end, the 9 among them.
  EXPECT_TRUE(list->SetSize(2));
  EXPECT_EQ("[null,null]", ToJson(list));
  list->SetString(1, "b");
  EXPECT_TRUE(list->Remove(0));
  // The removal before this moved "b" from 1 to 0 and left one entry, so index 1 is out of range.
  EXPECT_FALSE(list->Remove(1));
  EXPECT_EQ("[\"b\"]", ToJson(list));
  EXPECT_FALSE(list->SetValue(0, nullptr));
  // A refused null must not grow the list either: index 5 would have made the size 6, but it stays
  // 1.
  EXPECT_FALSE(list->SetDictionary(5, nullptr));
  EXPECT_EQ(1u, list->GetSize());
}

TEST(CefValueTest, StoringCopiesAndReadingGivesTheStoredChild) {
  CefRefPtr<CefDictionaryValue> inner = CefDictionaryValue::Create();
  inner->SetInt("n", 1);
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetDictionary(0, inner);
  CefRefPtr<CefDictionaryValue> outer = CefDictionaryValue::Create();
  outer->SetList("items", list);

  // Changing what was stored changes nothing inside.
  inner->SetInt("n", 2);
  list->SetBool(1, true);
  EXPECT_EQ("{\"items\":[{\"n\":1}]}", ToJson(outer));

  // The child read back is the stored one: changes through it show in the parent.
  outer->GetList("items")->GetDictionary(0)->SetString("s", "x");
  EXPECT_EQ("{\"items\":[{\"n\":1,\"s\":\"x\"}]}", ToJson(outer));

  // A container stored into itself stores its old content.
  outer->SetDictionary("self", outer);
  // If the reference itself were kept, the dictionary would contain itself and this dump would
  // have no end.
  EXPECT_EQ("{\"items\":[{\"n\":1,\"s\":\"x\"}],\"self\":{\"items\":[{\"n\":1,\"s\":\"x\"}]}}", ToJson(outer));

  // A copy is deep.
  CefRefPtr<CefDictionaryValue> copy = outer->Copy(false);
  // IsEqual compares content, while IsSame asks whether both refer to the same underlying data; a
  // fresh copy is equal but not the same.
  EXPECT_TRUE(copy->IsEqual(outer));
  EXPECT_FALSE(copy->IsSame(outer));
  // The edit lies two levels down, so it would show in outer if the copy shared any container on
  // that path.
  copy->GetDictionary("self")->GetList("items")->SetInt(0, 5);
  EXPECT_FALSE(copy->IsEqual(outer));
  EXPECT_EQ("[{\"n\":1,\"s\":\"x\"}]", ToJson(outer->GetDictionary("self")->GetList("items")));

  CefRefPtr<CefListValue> list_copy = list->Copy();
  EXPECT_TRUE(list_copy->IsEqual(list));
  list_copy->GetDictionary(0)->SetInt("n", 3);
  EXPECT_EQ(1, list->GetDictionary(0)->GetInt("n"));
}

TEST(CefDictionaryValueTest, KeysCopiesAndRemoval) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetInt("b", 1);
  dict->SetInt("a", 2);
  dict->SetInt("\xE4\xB8\xAD", 3);
  dict->SetInt("B", 4);
  dict->SetString("b", "again");  // replaces
  // Starts with an entry to show that GetKeys appends to the list instead of clearing it.
  CefDictionaryValue::KeyList keys{"kept"};
  EXPECT_TRUE(dict->GetKeys(keys));
  std::string joined;
  for (const CefString& key : keys)
    joined += key.ToString() + ";";
  // Keys come in code unit order, not in the order they were set: B is 0x42, a is 0x61, b is 0x62
  // and the last one is 0x4E2D.
  EXPECT_EQ("kept;B;a;b;\xE4\xB8\xAD;", joined);
  EXPECT_EQ(4u, dict->GetSize());
  EXPECT_TRUE(dict->HasKey("a"));
  EXPECT_TRUE(dict->Remove("a"));
  EXPECT_FALSE(dict->Remove("a"));
  EXPECT_FALSE(dict->HasKey("a"));

  dict->SetDictionary("empty_dict", CefDictionaryValue::Create());
  dict->SetList("empty_list", CefListValue::Create());
  CefRefPtr<CefDictionaryValue> nested = CefDictionaryValue::Create();
  nested->SetDictionary("only_empty", CefDictionaryValue::Create());
  nested->SetList("full", CefListValue::Create());
  // Works on the stored list, since nested already holds it. The null counts as content and keeps
  // "full" from being empty.
  nested->GetList("full")->SetNull(0);
  dict->SetDictionary("nested", nested);
  // Copy(true) leaves out empty containers at each depth: both top-level ones go, and so does
  // "only_empty" inside "nested".
  EXPECT_EQ("{\"B\":4,\"b\":\"again\",\"nested\":{\"full\":[null]},\"\xE4\xB8\xAD\":3}", ToJson(dict->Copy(true)));
  // The plain copy keeps them: three simple keys, two empty containers and "nested" make 6.
  EXPECT_EQ(6u, dict->Copy(false)->GetSize());
  EXPECT_TRUE(dict->Clear());
  EXPECT_EQ("{}", ToJson(dict));
}

TEST(CefValueTest, RoundTripThroughListsAndDictionaries) {
  CefRefPtr<CefValue> value = CefValue::Create();
  EXPECT_EQ(VTYPE_NULL, value->GetType());
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString("name", "\xE5\xBC\xA0\xE4\xB8\x89 \"q\"\n");
  dict->SetInt("min", std::numeric_limits<int>::min());
  // A whole number set as a double stays a double, so the dump below shows 5.0 and not 5.
  dict->SetDouble("whole", 5);
  dict->SetDouble("ms", 1700000000123.0);
  dict->SetDouble("nan", std::nan(""));
  dict->SetBool("no", false);
  const unsigned char bytes[] = {0x00, 0xff, 0x10};
  dict->SetBinary("bin", CefBinaryValue::Create(bytes, sizeof bytes));
  value->SetDictionary(dict);
  EXPECT_TRUE(value->GetDictionary()->IsSame(dict));  // a value keeps the reference it is given

  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetValue(1, value);
  CefRefPtr<CefValue> back = list->GetValue(1);
  // The tree holds a NaN, which == never finds equal to itself, so IsEqual has to treat two NaN
  // entries as equal for this to pass.
  EXPECT_TRUE(back->IsEqual(value));
  // The value kept its reference to dict, but storing that value in the list copied the content.
  EXPECT_FALSE(back->GetDictionary()->IsSame(dict));
  EXPECT_EQ(
      "[null,{\"bin\":{\"$binary\":\"00ff10\"},\"min\":-2147483648,\"ms\":1700000000123.0,\"name\":"
      "\"\xE5\xBC\xA0\xE4\xB8\x89 "
      "\\\"q\\\"\\n\",\"nan\":NaN,\"no\":false,\"whole\":5.0}]",
      ToJson(list));
  EXPECT_EQ(1700000000123.0, list->GetDictionary(1)->GetDouble("ms"));
  unsigned char read[8] = {};
  // Reading starts at offset 1 of three bytes, so two are left although the buffer has room for
  // eight; the first of them is 0xff.
  EXPECT_EQ(2u, list->GetDictionary(1)->GetBinary("bin")->GetData(read, sizeof read, 1));
  EXPECT_EQ(0xff, read[0]);
  EXPECT_EQ(nullptr, CefBinaryValue::Create(bytes, 0));

  // The value read back shares the entry's dictionary, but setting it anew leaves the entry alone.
  back->GetDictionary()->SetInt("added", 1);
  // This changes what the handle holds, not the dictionary it held before, so the entry keeps its
  // type and the "added" key.
  back->SetInt(3);
  EXPECT_EQ(VTYPE_DICTIONARY, list->GetType(1));
  EXPECT_EQ(1, list->GetDictionary(1)->GetInt("added"));
}

}  // namespace
