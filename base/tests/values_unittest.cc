/*
 * Exercises the value tree through its public calls: dotted paths, typed reads, removal, copying,
 * iteration order, lists and equality. Most cases build a small DictionaryValue or ListValue,
 * change it, and read it back through typed getters. Several preload an output variable to prove
 * that a failed read leaves it alone.
 */
#include "base/values.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(ValuesTest, DottedPathSetMakesNestedDictionaries) {
  DictionaryValue dict;
  dict.SetString("a.b", "x");
  dict.SetInteger("a.c.d", 5);
  dict.SetString("plain", "y");

  const DictionaryValue* a = nullptr;
  ASSERT_TRUE(dict.GetDictionary("a", &a));
  std::string text;
  EXPECT_TRUE(a->GetString("b", &text));
  EXPECT_EQ("x", text);
  int number = 0;
  EXPECT_TRUE(dict.GetInteger("a.c.d", &number));
  EXPECT_EQ(5, number);
  // HasKey() takes the name literally, so it finds no "a.b"; the top level holds just "a" and
  // "plain".
  EXPECT_FALSE(dict.HasKey("a.b"));
  EXPECT_EQ(2u, dict.size());
}

TEST(ValuesTest, DottedPathSetReplacesANonDictionaryInTheWay) {
  DictionaryValue dict;
  dict.SetString("a", "scalar");
  // The string at "a" is discarded here and a dictionary takes its place, which is why reading "a"
  // as a string fails below.
  dict.SetBoolean("a.b", true);
  bool flag = false;
  EXPECT_TRUE(dict.GetBoolean("a.b", &flag));
  EXPECT_TRUE(flag);
  std::string text = "untouched";
  EXPECT_FALSE(dict.GetString("a", &text));
  EXPECT_EQ("untouched", text);
}

TEST(ValuesTest, DottedPathGetCannotReachANameWithADot) {
  DictionaryValue dict;
  dict.SetWithoutPathExpansion("a.b", std::make_unique<Value>("literal"));
  std::string text;
  // The path form looks for a dictionary "a", and there is none, although a member literally named
  // "a.b" exists.
  EXPECT_FALSE(dict.GetString("a.b", &text));
  const Value* value = nullptr;
  ASSERT_TRUE(dict.GetWithoutPathExpansion("a.b", &value));
  EXPECT_TRUE(value->GetAsString(&text));
  EXPECT_EQ("literal", text);
}

TEST(ValuesTest, TypedGettersRefuseOtherTypes) {
  DictionaryValue dict;
  dict.SetInteger("i", 3);
  dict.SetDouble("d", 2.5);
  dict.SetString("s", "text");
  dict.SetDictionary("o", std::make_unique<DictionaryValue>());

  int i = -1;
  double d = -1;
  std::string s = "keep";
  // A double is not narrowed to an integer, not even when the caller might accept rounding.
  EXPECT_FALSE(dict.GetInteger("d", &i));
  EXPECT_FALSE(dict.GetString("i", &s));
  EXPECT_FALSE(dict.GetString("o", &s));
  EXPECT_FALSE(dict.GetString("missing", &s));
  // A path cannot step through "s", because it holds a string.
  EXPECT_FALSE(dict.GetString("s.x", &s));
  EXPECT_EQ(-1, i);
  EXPECT_EQ("keep", s);
  EXPECT_TRUE(dict.GetDouble("i", &d));  // an integer reads as a double
  EXPECT_EQ(3.0, d);
}

TEST(ValuesTest, RemoveSwapAndDeepCopy) {
  DictionaryValue dict;
  dict.SetString("a.b", "x");
  dict.SetString("a.c", "y");
  std::unique_ptr<DictionaryValue> copy = dict.CreateDeepCopy();
  EXPECT_TRUE(copy->Equals(&dict));

  std::unique_ptr<Value> removed;
  EXPECT_TRUE(dict.Remove("a.b", &removed));
  std::string text;
  EXPECT_TRUE(removed->GetAsString(&text));
  EXPECT_EQ("x", text);
  // The second removal finds "a" still in place, holding "c", but no "b" in it.
  EXPECT_FALSE(dict.Remove("a.b", nullptr));
  EXPECT_FALSE(copy->Equals(&dict));
  EXPECT_TRUE(copy->GetString("a.b", &text));  // the copy is independent

  DictionaryValue other;
  other.SetInteger("z", 1);
  other.Swap(&dict);
  EXPECT_TRUE(dict.HasKey("z"));
  EXPECT_TRUE(other.HasKey("a"));
}

TEST(ValuesTest, IteratorVisitsMembersInByteOrder) {
  DictionaryValue dict;
  for (const char* key : {"b", "9", "10", "B", "a"})
    dict.SetString(key, key);
  std::string order;
  for (DictionaryValue::Iterator it(dict); !it.IsAtEnd(); it.Advance())
    order += it.key() + ",";
  // The first differing byte decides: '1' sorts before '9', so "10" precedes "9", and uppercase
  // 'B' precedes lowercase 'a'.
  EXPECT_EQ("10,9,B,a,b,", order);
}

TEST(ValuesTest, ListOperations) {
  ListValue list;
  list.AppendInteger(1);
  list.AppendString("two");
  list.AppendStrings({"three", "four"});
  list.Append(std::make_unique<DictionaryValue>());
  // Five items occupy indexes 0 to 4, so this pads 5 and 6 with nulls and leaves eight items.
  list.Set(7, std::make_unique<Value>(true));
  EXPECT_EQ(8u, list.GetSize());

  const Value* padded = nullptr;
  ASSERT_TRUE(list.Get(6, &padded));
  EXPECT_TRUE(padded->is_none());
  DictionaryValue* dict = nullptr;
  ASSERT_TRUE(list.GetDictionary(4, &dict));
  // The pointer refers to the dictionary inside the list, so this changes the stored item.
  dict->SetString("k", "v");
  std::string text;
  EXPECT_FALSE(list.GetString(0, &text));
  EXPECT_TRUE(list.GetString(3, &text));
  EXPECT_EQ("four", text);
  EXPECT_FALSE(list.Get(8, &padded));

  EXPECT_TRUE(list.Remove(0, nullptr));
  // Removal moved every later item down by one, so "two" is now at index 0.
  EXPECT_TRUE(list.GetString(0, &text));
  EXPECT_EQ("two", text);

  std::unique_ptr<Value> as_value = list.CreateDeepCopy();
  std::unique_ptr<ListValue> back = ListValue::From(std::move(as_value));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->Equals(&list));
  EXPECT_FALSE(DictionaryValue::From(std::make_unique<ListValue>()));
}

TEST(ValuesTest, EqualityIsDeepAndTyped) {
  // The types are compared before the contents, so integer 1 and double 1.0 differ.
  EXPECT_FALSE(Value(1).Equals(std::make_unique<Value>(1.0).get()));
  EXPECT_TRUE(Value("a").Equals(std::make_unique<Value>(std::string("a")).get()));
  EXPECT_TRUE(Value().Equals(std::make_unique<Value>().get()));
  EXPECT_FALSE(Value().Equals(nullptr));
}

}  // namespace
}  // namespace base
