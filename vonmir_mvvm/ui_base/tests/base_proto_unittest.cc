/*
 * Pins down how a request built from a schema behaves: what a new one holds, which typed writes it
 * takes, what a read gives for another kind, and how a dotted path is walked. Most tests make a
 * value with ProtoFactory::create and hand the same schema and pointer to a ProtoWriter and a
 * ProtoReader, so a write through one shows up in the other and in the value itself. The
 * conversation tests use the schema swtich_conversation; the factory tests write small schemas of
 * their own to reach the kinds it lacks. The last test checks the path splitter alone.
 */
#include "vonmir_mvvm/ui_base/base_proto.h"

#include <deque>
#include <string>

#include <gtest/gtest.h>

#include "vonmir_mvvm/ui_base/base_proto_define.h"

namespace client_zell {
namespace {

using proto_define::swtich_conversation;

// The dump comes out in name order and shows 19 members: 11 empty strings, 7 flags and uid. A
// field added to the schema changes the dump, one of the counts below and the 19 that other tests
// expect.
TEST(SwitchConversationTest, ANewRequestHoldsEveryFieldAtItsDefault) {
  VariantPtr request = ProtoFactory::create(swtich_conversation);
  ASSERT_TRUE(request->isMap());
  EXPECT_EQ(
      "{at_all_permission:false; avatar_media_id:; cid:; created_at:; draft:; is_multi_conv:false; "
      "is_multi_sub_conv:false; is_mute_all:false; last_draft:; last_mid:; mid:; next:false; open_setting:false; "
      "orgline:; parent_cid:; scroll:false; title:; type:; uid:0; }",
      request->dump());
  // The dump does not show kinds: a flag that is false and the text "false" print alike. Counting
  // by kind closes that gap.
  int strings = 0;
  int flags = 0;
  for (const auto& member : request->asConstMap()) {
    strings += member.second.isString() && member.second.asConstString().empty();
    flags += member.second.isBool() && !member.second.asBool();
    EXPECT_FALSE(member.second.isFunction()) << member.first;
  }
  EXPECT_EQ(11, strings);
  EXPECT_EQ(7, flags);
  EXPECT_TRUE(request->at(std::string("uid")).isInt64());
  EXPECT_TRUE(ProtoFactory::check(swtich_conversation, request));
}

// A write is stored only if its kind is exactly the one the schema declares. Nothing is converted,
// even where the value would fit: 7 as uint64 and 7.0 as double are both refused for the int64
// field uid.
TEST(SwitchConversationTest, WritesAreCheckedAgainstTheFieldKind) {
  VariantPtr request = ProtoFactory::create(swtich_conversation);
  ProtoWriter writer(swtich_conversation, request);
  ProtoReader reader(swtich_conversation, request);
  struct Case {
    const char* what;
    bool stored;
    // The lambdas hold the writer by reference and run only in the loop below, in table order, so
    // accepted and refused writes act on one shared request.
    std::function<bool()> write;
  };
  const Case cases[] = {
      {"cid as string", true, [&] { return writer.set_string("cid", "1:2"); }},
      {"cid as int64", false, [&] { return writer.set_int64("cid", 5); }},
      {"uid as int64", true, [&] { return writer.set_int64("uid", -7); }},
      {"uid as uint64", false, [&] { return writer.set_uint64("uid", 7); }},
      {"uid as double", false, [&] { return writer.set_double("uid", 7.0); }},
      {"open_setting as string", false, [&] { return writer.set_string("open_setting", "true"); }},
      {"open_setting as bool", true, [&] { return writer.set_bool("open_setting", true); }},
      {"scroll as map", false, [&] { return writer.set_proto("scroll", Variant(Variant::Map{})); }},
      {"title as array", false, [&] { return writer.set_arr("title", Variant(Variant::Array{})); }},
      {"unknown name", false, [&] { return writer.set_bool("no_such_field", true); }},
      {"empty path", false, [&] { return writer.set_string("", "x"); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.stored, c.write()) << c.what;
  }
  // A refused write leaves the field as it was: uid was set to -7 and then refused 7 and 7.0, so
  // it still reads -7.
  EXPECT_EQ("1:2", reader.get_string("cid"));
  EXPECT_EQ(-7, reader.get_int64("uid"));
  EXPECT_TRUE(reader.get_bool("open_setting"));
  EXPECT_FALSE(reader.get_bool("scroll"));
  EXPECT_EQ("", reader.get_string("title"));
  EXPECT_FALSE(request->has(std::string("no_such_field")));
  // Still the 19 members of the schema: neither the unknown name nor the empty path added one.
  EXPECT_EQ(19u, request->asConstMap().size());
}

TEST(SwitchConversationTest, ReadsFallBackForAnotherKind) {
  VariantPtr request = ProtoFactory::create(swtich_conversation);
  ProtoReader reader(swtich_conversation, request);
  // Another kind stored than the reader asks for reads as the fixed fallback, not the schema's default.
  EXPECT_EQ(0, reader.get_int64("cid"));
  EXPECT_EQ(0u, reader.get_uint64("uid"));
  EXPECT_EQ(0.0, reader.get_double("uid"));
  EXPECT_EQ("", reader.get_string("uid"));
  EXPECT_FALSE(reader.get_bool("cid"));
  // The fallback of an array read is a value holding an empty string, not an empty array;
  // asConstString would throw for an array.
  EXPECT_EQ("", reader.get_arr("cid").asConstString());

  // An unknown name reads as the fallback; the array and map reads give the whole root.
  EXPECT_FALSE(reader.get_bool("no_such_field"));
  // The walk stops at the root when the schema does not know the name, so a caller of get_proto
  // cannot tell a misspelt field from the whole request by a null or an exception.
  EXPECT_EQ(request->dump(), reader.get_proto("no_such_field").dump());
  EXPECT_EQ(19u, request->asConstMap().size());
}

// The schema knows "cid" but the map lacks it, so even a read changes the request. The inserted
// false is no string, hence the empty fallback; the later write still succeeds because it is
// checked against the schema and not against the kind stored at the time.
TEST(SwitchConversationTest, AMissingMemberIsInsertedAsFalseOnRead) {
  // A map not built from the schema.
  auto request = std::make_shared<Variant>(Variant::Map{});
  ProtoReader reader(swtich_conversation, request);
  ProtoWriter writer(swtich_conversation, request);
  EXPECT_EQ("", reader.get_string("cid"));
  EXPECT_EQ("{cid:false; }", request->dump());
  EXPECT_FALSE(reader.get_bool("cid"));
  EXPECT_TRUE(writer.set_string("cid", "text"));
  EXPECT_EQ("text", reader.get_string("cid"));
}

TEST(SwitchConversationTest, APathThroughAValueThatIsNoMapThrows) {
  VariantPtr request = ProtoFactory::create(swtich_conversation);
  ProtoReader reader(swtich_conversation, request);
  ProtoWriter writer(swtich_conversation, request);
  // "cid" holds a string; a missing "draft" member becomes false first: neither can be stepped through.
  EXPECT_THROW(reader.get_string("cid.mid"), bad_variant_access);
  EXPECT_THROW(writer.set_string("cid.mid", "x"), bad_variant_access);
  (*request).asMap().erase("draft");
  EXPECT_THROW(writer.set_string("draft.mid", "x"), bad_variant_access);
  // The throwing write is not rolled back: the false inserted for "draft" on the way stays in the
  // request.
  EXPECT_TRUE(request->at(std::string("draft")).isBool());
  // An unknown first name stops the walk at the root, where the second is never looked at.
  EXPECT_EQ(request->dump(), reader.get_proto("unknown.cid").dump());
}

// The writer is a temporary and there is no commit step: the write lands in the pointed-to value
// at once, for every holder of the pointer.
TEST(SwitchConversationTest, WritesGoIntoTheSharedValue) {
  VariantPtr request = ProtoFactory::create(swtich_conversation);
  VariantPtr other_holder = request;
  ProtoWriter(swtich_conversation, request).set_string("mid", "m1");
  EXPECT_EQ("m1", other_holder->at(std::string("mid")).asConstString());
}

// Creation takes the default of a plain field, builds a map field from its child fields while
// ignoring its default, and gives false for kind None and for an unknown kind such as 42. The
// suffixes matter: 9UL makes an unsigned value and -9L a signed one, as their fields require.
TEST(ProtoFactoryTest, CreationByKind) {
  Proto proto = {{
      {"b", {ProtoFieldType_Bool, Variant(true), {}}},
      {"s", {ProtoFieldType_Str, Variant("x"), {}}},
      {"u", {ProtoFieldType_Uint64, Variant(9UL), {}}},
      {"i", {ProtoFieldType_Int64, Variant(-9L), {}}},
      {"d", {ProtoFieldType_Double, Variant(0.5), {}}},
      {"a", {ProtoFieldType_Arr, Variant(Variant::Array{Variant(1L), Variant("e")}), {}}},
      {"m", {ProtoFieldType_Map, Variant("ignored"), {{"n", {ProtoFieldType_Str, Variant("in"), {}}}}}},
      {"none", {ProtoFieldType_None, Variant("ignored"), {}}},
      {"other", {42, Variant("ignored"), {}}},
  }};
  VariantPtr value = ProtoFactory::create(proto);
  EXPECT_EQ("{a:[1, e, ]; b:true; d:0.500000; i:-9; m:{n:in; }; none:false; other:false; s:x; u:9; }", value->dump());

  ProtoWriter writer(proto, value);
  ProtoReader reader(proto, value);
  // The fields "none" and "other" hold false, yet refuse writes, a bool included for "none": the
  // declared kind decides, not the stored value.
  EXPECT_FALSE(writer.set_bool("none", true));
  EXPECT_FALSE(writer.set_string("other", "x"));
  EXPECT_TRUE(writer.set_uint64("u", 10));
  EXPECT_FALSE(writer.set_int64("u", 10));
  EXPECT_EQ(10u, reader.get_uint64("u"));
  EXPECT_TRUE(writer.set_double("d", 1.25));
  EXPECT_EQ(1.25, reader.get_double("d"));
  EXPECT_TRUE(writer.set_arr("a", Variant(Variant::Array{})));
  EXPECT_FALSE(writer.set_arr("m", Variant(Variant::Array{})));
  // The new map replaces the old one whole and is not compared with the child fields: the declared
  // "n" is gone and the undeclared "any" is kept.
  EXPECT_TRUE(writer.set_proto("m", Variant(Variant::Map{{"any", Variant(1L)}})));
  EXPECT_EQ("{any:1; }", reader.get_proto("m").dump());

  // A default of another kind than its field is a schema error that creation reports.
  Proto broken = {{{"s", {ProtoFieldType_Str, Variant(1L), {}}}}};
  // Building the schema itself does not fail; the mismatch shows only when a value is created from
  // it.
  EXPECT_THROW(ProtoFactory::create(broken), bad_variant_access);
}

// A callback nested in a written map must arrive as a callback, so the write has to carry over
// more than the plain payload.
TEST(ProtoFactoryTest, WriteAssignsPayloadFlagsAndCallback) {
  Proto proto = {{{"m", {ProtoFieldType_Map, Variant(), {}}}}};
  VariantPtr value = ProtoFactory::create(proto);
  Variant replacement(Variant::Map{{"f", Variant(Variant::Function([](VariantPtr) {}))}});
  ASSERT_TRUE(ProtoWriter(proto, value).set_proto("m", replacement));
  EXPECT_TRUE(value->at(std::string("m")).at(std::string("f")).isFunction());
}

// A leading or doubled delimiter gives an empty part, but a trailing one does not: "cid." names
// the same path as "cid". An empty text or an empty delimiter gives no parts at all.
TEST(SplitStringTest, PathNames) {
  struct Case {
    const char* text;
    const char* delim;
    std::deque<std::string> parts;
  };
  const Case cases[] = {
      {"cid", ".", {"cid"}},  {"a.b", ".", {"a", "b"}}, {"a..b", ".", {"a", "", "b"}},
      {".a", ".", {"", "a"}}, {"cid.", ".", {"cid"}},   {"", ".", {}},
      {"cid", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.parts, splitString_(c.text, c.delim)) << c.text;
  }
}

}  // namespace
}  // namespace client_zell
