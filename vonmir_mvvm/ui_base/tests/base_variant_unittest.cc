/*
 * Pins down the variant value that carries view-model data: its eight kinds, the exceptions for a
 * wrong kind, a missing key or a bad index, its text dump, and what copying and moving do. A table
 * with one or more makers per kind drives the accessor checks; the other tests build the values
 * they need in place. The expected exception texts and number formats include those of the
 * standard library, so they tie the tests to its implementation. The callback slot is the
 * exception among the accessors: it answers for every kind and may be empty.
 */
#include "vonmir_mvvm/ui_base/base_variant.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace client_zell {
namespace {

// Used only to compare a row with the accessor under test; the order has no meaning.
enum Kind { kBool, kDouble, kUint64, kInt64, kString, kArray, kMap, kFunction };

// Pairs a maker with the kind its value must report. `name` labels failures, since several makers
// share a kind.
struct KindCase {
  const char* name;
  std::function<Variant()> make;
  Kind kind;
};

// A default value counts as a bool, because it holds a valid false. The literals choose the
// constructor: 5UL gives uint64 and 5L gives int64. The map has the key "a" and the array an
// element 0, which the lookups in the accessor test rely on.
std::vector<KindCase> KindCases() {
  return {
      {"default", [] { return Variant(); }, kBool},
      {"bool", [] { return Variant(true); }, kBool},
      {"double", [] { return Variant(1.5); }, kDouble},
      {"uint64", [] { return Variant(5UL); }, kUint64},
      {"int64", [] { return Variant(5L); }, kInt64},
      {"c string", [] { return Variant("text"); }, kString},
      {"string", [] { return Variant(std::string("text")); }, kString},
      {"array", [] { return Variant(Variant::Array{Variant(1L)}); }, kArray},
      {"map",
       [] {
         return Variant(Variant::Map{{"a", Variant(1L)}});
       },
       kMap},
      {"function", [] { return Variant(Variant::Function([](VariantPtr) {})); }, kFunction},
  };
}

// Runs `access` and reports whether it threw the bad-access exception, checking its message and base.
bool ThrowsBadAccess(const std::function<void()>& access) {
  // An out_of_range is a logic_error too and would be caught here, which is why message and type
  // are both checked. An exception of another family passes through and fails the test.
  try {
    access();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ("bad_variant_access", e.what());
    EXPECT_NE(nullptr, dynamic_cast<const bad_variant_access*>(&e));
    return true;
  }
  return false;
}

TEST(VariantTest, EveryAccessorReadsOnlyItsOwnKind) {
  for (const KindCase& c : KindCases()) {
    SCOPED_TRACE(c.name);
    Variant value = c.make();
    EXPECT_TRUE(value.valid());
    EXPECT_EQ(c.kind == kBool, value.isBool());
    EXPECT_EQ(c.kind == kDouble, value.isDouble());
    EXPECT_EQ(c.kind == kUint64, value.isUint64());
    EXPECT_EQ(c.kind == kInt64, value.isInt64());
    EXPECT_EQ(c.kind == kString, value.isString());
    EXPECT_EQ(c.kind == kArray, value.isArray());
    EXPECT_EQ(c.kind == kMap, value.isMap());
    EXPECT_EQ(c.kind == kFunction, value.isFunction());

    // Each line expects a throw exactly when the row is of another kind, so one table covers the
    // matching and the mismatching pairs. There is no conversion, not even between int64 and
    // uint64.
    EXPECT_EQ(c.kind != kBool, ThrowsBadAccess([&] { value.asBool(); }));
    EXPECT_EQ(c.kind != kDouble, ThrowsBadAccess([&] { value.asDouble(); }));
    EXPECT_EQ(c.kind != kUint64, ThrowsBadAccess([&] { value.asUint64(); }));
    EXPECT_EQ(c.kind != kInt64, ThrowsBadAccess([&] { value.asInt64(); }));
    EXPECT_EQ(c.kind != kString, ThrowsBadAccess([&] { value.asString(); }));
    EXPECT_EQ(c.kind != kString, ThrowsBadAccess([&] { value.asConstString(); }));
    EXPECT_EQ(c.kind != kArray, ThrowsBadAccess([&] { value.asArray(); }));
    EXPECT_EQ(c.kind != kArray, ThrowsBadAccess([&] { value.asConstArray(); }));
    EXPECT_EQ(c.kind != kMap, ThrowsBadAccess([&] { value.asMap(); }));
    EXPECT_EQ(c.kind != kMap, ThrowsBadAccess([&] { value.asConstMap(); }));
    // The callback slot never throws; it is empty for every value but a callback.
    EXPECT_EQ(c.kind == kFunction, static_cast<bool>(value.asFunction()));
    EXPECT_EQ(c.kind == kFunction, static_cast<bool>(value.asConstFunction()));

    // Member and element lookups belong to maps and arrays alone.
    EXPECT_EQ(c.kind != kMap, ThrowsBadAccess([&] { value.has(std::string("a")); }));
    EXPECT_EQ(c.kind != kMap, ThrowsBadAccess([&] { value.at(std::string("a")); }));
    EXPECT_EQ(c.kind != kMap, ThrowsBadAccess([&] { value["a"]; }));
    EXPECT_EQ(c.kind != kArray, ThrowsBadAccess([&] { value.has(0); }));
    EXPECT_EQ(c.kind != kArray, ThrowsBadAccess([&] { value.at(0L); }));
    EXPECT_EQ(c.kind != kArray, ThrowsBadAccess([&] { value[0]; }));
  }
}

TEST(VariantTest, ValuesAreReadBackUnconverted) {
  EXPECT_FALSE(Variant().asBool());
  EXPECT_TRUE(Variant(true).asBool());
  EXPECT_EQ(-0.25, Variant(-0.25).asDouble());
  // The largest unsigned and smallest signed values would not both survive a shared signed,
  // unsigned or double representation.
  EXPECT_EQ(std::numeric_limits<uint64_t>::max(), Variant(std::numeric_limits<unsigned long>::max()).asUint64());
  EXPECT_EQ(std::numeric_limits<int64_t>::min(), Variant(std::numeric_limits<long>::min()).asInt64());
  // A writable buffer gives a char pointer, which C++ would also turn into a bool; it has to end
  // up as text.
  char buffer[] = "mutable";
  EXPECT_EQ("mutable", Variant(buffer).asConstString());
  std::string text = "a string";
  EXPECT_EQ("a string", Variant(text).asConstString());

  int calls = 0;
  VariantPtr seen;
  Variant callback(Variant::Function([&](VariantPtr arg) {
    ++calls;
    seen = arg;
  }));
  auto arg = std::make_shared<Variant>(7L);
  callback.asFunction()(arg);
  EXPECT_EQ(1, calls);
  // The callback gets the very pointer it was called with, not a copy.
  EXPECT_EQ(arg, seen);
}

TEST(VariantTest, MapMembers) {
  Variant map(Variant::Map{});
  EXPECT_FALSE(map.has(std::string("x")));
  try {
    // Unlike the subscript below, at() does not insert a missing key; the map is still empty
    // afterwards.
    map.at(std::string("x"));
    FAIL() << "at() of a missing key returned";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ("map::at", e.what());
  }
  EXPECT_TRUE(map.asConstMap().empty());

  // A missing key is inserted as a valid false before it is returned.
  Variant& inserted = map["x"];
  EXPECT_TRUE(inserted.isBool());
  EXPECT_FALSE(inserted.asBool());
  EXPECT_TRUE(map.has(std::string("x")));
  EXPECT_EQ("{x:false; }", map.dump());

  map["x"] = Variant("set");
  EXPECT_EQ("set", map.at(std::string("x")).asConstString());

  // A failed member access leaves a string as it was.
  Variant text("unchanged");
  EXPECT_THROW(text["x"], bad_variant_access);
  EXPECT_EQ("unchanged", text.asConstString());
}

// Runs each index through both the int and the long overload, just inside and just outside the
// array on either side. Index 0 must read 10 and index 1 must read 20.
TEST(VariantTest, ArrayElements) {
  Variant array(Variant::Array{Variant(10L), Variant(20L)});
  struct Case {
    long index;
    bool present;
  };
  for (const Case& c : std::vector<Case>{{-1, false}, {0, true}, {1, true}, {2, false}}) {
    SCOPED_TRACE(c.index);
    int as_int = static_cast<int>(c.index);
    EXPECT_EQ(c.present, array.has(as_int));
    EXPECT_EQ(c.present, array.has(c.index));
    if (c.present) {
      EXPECT_EQ((c.index + 1) * 10, array.at(as_int).asInt64());
      EXPECT_EQ((c.index + 1) * 10, array.at(c.index).asInt64());
      continue;
    }
    // The index is converted to size_t before the range check, so -1 appears in the message as
    // 18446744073709551615 where size_t has 64 bits. The wording is that of the GNU standard
    // library.
    std::string expected = "vector::_M_range_check: __n (which is " + std::to_string(static_cast<size_t>(c.index)) +
                           ") >= this->size() (which is 2)";
    for (int overload = 0; overload < 2; ++overload) {
      try {
        overload == 0 ? array.at(as_int) : array.at(c.index);
        FAIL() << "at() outside the array returned";
      } catch (const std::out_of_range& e) {
        EXPECT_EQ(expected, e.what());
      }
    }
  }
  // The subscript returns a reference, so an assignment may change the kind of an element as well:
  // 20 becomes a text.
  array[1L] = Variant("changed");
  EXPECT_EQ("changed", array.at(1).asConstString());
}

// The dump is for reading, not for parsing: strings are neither quoted nor escaped, and each
// element is followed by its separator, the last one included. Map members come in key order, so b
// before a in the source prints as "{a:x; b:1; }".
TEST(VariantTest, DumpText) {
  Variant map_ba(Variant::Map{{"b", Variant(1L)}, {"a", Variant("x")}});
  Variant nested(Variant::Map{{"list", Variant(Variant::Array{Variant(true), Variant(1.5)})}});
  struct Case {
    Variant value;
    const char* text;
  };
  std::vector<Case> cases = {
      {Variant(Variant::Array{}), "[]"},
      {Variant(Variant::Map{}), "{}"},
      {Variant(Variant::Array{Variant(1L), Variant(2L)}), "[1, 2, ]"},
      {map_ba, "{a:x; b:1; }"},
      {nested, "{list:[true, 1.500000, ]; }"},
      {Variant(2.5), "2.500000"},
      {Variant(-0.0001), "-0.000100"},
      {Variant(1e7), "10000000.000000"},
      {Variant(0.1), "0.100000"},
      {Variant(std::numeric_limits<long>::min()), "-9223372036854775808"},
      {Variant(std::numeric_limits<unsigned long>::max()), "18446744073709551615"},
      {Variant("say \"x\"; a:b"), "say \"x\"; a:b"},
      {Variant(), "false"},
      {Variant(Variant::Function([](VariantPtr) {})), "function"},
      {Variant(Variant::Map{{"f", Variant(Variant::Function([](VariantPtr) {}))}, {"s", Variant("")}}),
       "{f:function; s:; }"},
  };
  for (Case& c : cases) {
    EXPECT_EQ(c.text, c.value.dump());
  }

  // The text is appended to what the string already holds, for another value when one is given.
  std::string out = "prefix ";
  Variant other(3L);
  Variant self("self");
  // Another value is given, so its 3 is written and not the text of `self`; with null the object
  // writes itself. Neither call clears the string first.
  self.convertInnerToJson(out, &other);
  self.convertInnerToJson(out, nullptr);
  EXPECT_EQ("prefix 3self", out);
}

// Doubles are written as the C library's "%f" writes them; the shell's printf is an outside witness.
TEST(VariantTest, DumpDoublesMatchPrintf) {
  const std::vector<std::string> inputs = {"2.5", "-0.0001", "1e7", "0.1", "123456789.987654321", "1e300", "-1e-7"};
  // The doubled backslash leaves \n for the shell's printf, which applies the one format to each
  // argument in turn and so prints one number per line.
  std::string command = "printf '%f\\n'";
  for (const std::string& input : inputs)
    command += " " + input;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::string printed;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    printed.append(buffer, n);
  // The exit status is checked before the text is used, so a command that failed is not taken for
  // a difference in the dump.
  ASSERT_EQ(0, pclose(pipe));

  std::string dumped;
  // Starts from the same texts the command got and adds the same line end, so the two outputs can
  // be compared whole.
  for (const std::string& input : inputs)
    dumped += Variant(std::stod(input)).dump() + "\n";
  EXPECT_EQ(printed, dumped);
  EXPECT_EQ("inf", Variant(std::numeric_limits<double>::infinity()).dump());
  // The sign of a NaN is printed too.
  EXPECT_EQ("-nan", Variant(-std::nan("")).dump());
}

// Copies are deep: changing a member, growing a nested array or adding a key in the copy does not
// show in the original, whether it was copied by construction or by assignment.
TEST(VariantTest, CopiesAreIndependent) {
  int calls = 0;
  Variant original(Variant::Map{{"k", Variant("v")},
                                {"list", Variant(Variant::Array{Variant(1L)})},
                                {"f", Variant(Variant::Function([&](VariantPtr) { ++calls; }))}});
  Variant copy(original);
  copy["k"] = Variant("changed");
  copy["list"].asArray().push_back(Variant(2L));
  copy["new"] = Variant(true);
  EXPECT_EQ("{f:function; k:v; list:[1, ]; }", original.dump());

  Variant assigned;
  assigned = original;
  assigned["k"].asString() = "again";
  EXPECT_EQ("v", original.at(std::string("k")).asConstString());

  // The callback object is copied with the value.
  copy["f"].asFunction()(nullptr);
  original["f"].asFunction()(nullptr);
  // Both callbacks captured the same counter by reference, so one call through each value makes 2.
  // Copying a callback does not separate what it refers to.
  EXPECT_EQ(2, calls);
  EXPECT_TRUE(copy.at(std::string("f")).isFunction());
}

// A value that was moved from still reports its kind and stays valid, but its content is not
// checked here and should not be relied on.
TEST(VariantTest, MoveKeepsTheKind) {
  Variant text("payload");
  Variant moved(std::move(text));
  EXPECT_EQ("payload", moved.asConstString());
  EXPECT_TRUE(text.isString());
  EXPECT_TRUE(text.valid());

  Variant map(Variant::Map{{"a", Variant(1L)}});
  Variant target(5L);
  // The target held an int64 before; the move replaces kind and content together.
  target = std::move(map);
  EXPECT_TRUE(target.isMap());
  EXPECT_TRUE(target.has(std::string("a")));
  EXPECT_TRUE(map.isMap());

  // A moved callback value keeps its flag; its callback slot is left empty.
  Variant callback(Variant::Function([](VariantPtr) {}));
  Variant moved_callback(std::move(callback));
  EXPECT_TRUE(static_cast<bool>(moved_callback.asFunction()));
  EXPECT_TRUE(callback.isFunction());
  // Flag and slot disagree here: isFunction() is true although there is nothing to call. Code that
  // may see a moved value has to test the slot itself.
  EXPECT_FALSE(static_cast<bool>(callback.asFunction()));

  // Assignment replaces kind, flags and callback alike.
  Variant replaced(Variant::Function([](VariantPtr) {}));
  // Nothing of the former callback may remain, or a plain number would still be reported as a
  // function.
  replaced = Variant(3L);
  EXPECT_FALSE(replaced.isFunction());
  EXPECT_FALSE(static_cast<bool>(replaced.asFunction()));
  EXPECT_EQ(3, replaced.asInt64());
}

}  // namespace
}  // namespace client_zell
