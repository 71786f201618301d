/*
 * Pins the item layout of the lists that the bridge's two processes exchange, by writing each with
 * the add_ functions, comparing the whole list as JSON and reading it back with the get_
 * functions. Queries, replies and cancels begin with a pair of context id and request id, while an
 * event begins with its name. The last test feeds the readers malformed lists, to separate those
 * they refuse from those they accept with default values. Both ends depend on these positions, so
 * a changed expectation here means changing writer and reader together.
 */
#include "cef_jsapi/cef_jsapi_protocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cef_jsapi/cef_message_router_config.h"
#include "cef_jsapi/tests/script_test_support.h"
#include "include/cef_process_message.h"
#include "platform/cef/testing/cef_value_json.h"

namespace client_zell {
namespace {

using cef_testing::ToJson;

// The names are spelled out as literals, so a change to the config's strings shows up here instead
// of as messages that no longer match at the other end.
TEST(BridgeConfigTest, NamesAreTheBridgesOwn) {
  CefMessageRouterConfig config = MakeVonmirMessageRouterConfig();
  EXPECT_EQ(config.jsapi_rpc_message_id.ToString(), "vonmir_jsapi_rpc_msg_id");
  EXPECT_EQ(config.jsapi_rpc_message_cancel_id.ToString(), "vonmir_jsapi_rpc_msg_cancel_id");
  EXPECT_EQ(config.jsapi_event_message_id.ToString(), "vonmir_jsapi_event_msg_id");
}

// Needs an entered script context because the arguments are real script values, functions
// included; the plain TEST cases below handle lists alone.
class BridgeLayoutTest : public jsapi_testing::ScriptTest {};

// Each layout written in the routers' order, dumped whole, then read back.
TEST_F(BridgeLayoutTest, QueryWithCallbackLeavesTheCallbackOut) {
  // With has_callback set, a trailing function is dropped from the sent arguments: ['x', function]
  // goes out as ["x"], and a lone function as []. The flag on an empty argument list must also
  // give [], with nothing there to drop.
  struct Case {
    std::string arguments;  // script array literal
    bool has_callback;
    std::string expected;
  } cases[] = {
      {"['x', function() {}]", true, R"([[5,9],["message","listMessage"],["x"]])"},
      {"[function() {}]", true, R"([[5,9],["message","listMessage"],[]])"},
      {"[]", false, R"([[5,9],["message","listMessage"],[]])"},
      {"[]", true, R"([[5,9],["message","listMessage"],[]])"},
      {"[1, 2.5, {a: [true, null]}]", false, R"([[5,9],["message","listMessage"],[1,2.5,{"a":[true,null]}]])"},
  };
  for (const Case& c : cases) {
    CefRefPtr<CefV8Value> array = Eval(c.arguments);
    CefV8ValueList arguments;
    // Unpacks the script array into the list form in which a native handler receives a call's
    // arguments.
    for (int i = 0; i < array->GetArrayLength(); ++i)
      arguments.push_back(array->GetValue(i));
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("vonmir_jsapi_rpc_msg_id");
    CefRefPtr<CefListValue> items = message->GetArgumentList();
    // Three writers fill three positions: the ids at item 0, the sdk and api names at item 1, the
    // arguments at item 2.
    add_cef_protocol_values(items, 5, 9);
    add_render_vonmir_protocol_values(items, "message", "listMessage");
    add_render_argument_values(items, arguments, c.has_callback);
    EXPECT_EQ(ToJson(items), c.expected) << c.arguments;

    int context_id = 0, request_id = 0;
    CefString sdk, api;
    ASSERT_TRUE(get_cef_protocol_values(items, context_id, request_id));
    ASSERT_TRUE(get_render_vonmir_protocol_values(items, sdk, api));
    EXPECT_EQ(context_id, 5);
    EXPECT_EQ(request_id, 9);
    EXPECT_EQ(sdk.ToString(), "message");
    EXPECT_EQ(api.ToString(), "listMessage");
    // The reader must hand back item 2 as it stands, so the two dumps are compared with each other
    // and not with a literal.
    EXPECT_EQ(ToJson(get_render_argument_values(items)), ToJson(items->GetList(2)));
  }
}

TEST(BridgeLayoutsTest, RepliesCancelAndEventRoundTrip) {
  CefRefPtr<CefListValue> result = CefListValue::Create();
  result->SetNull(0);
  result->SetString(1, "v");
  CefRefPtr<CefListValue> success = CefListValue::Create();
  add_cef_protocol_values(success, 3, 4);
  // Success and failure share one shape, ids then flag then list. The flag alone tells a result
  // list from an error pair of code and text.
  add_browser_vonmir_protocol_values(success, true, result);
  EXPECT_EQ(ToJson(success), R"([[3,4],true,[null,"v"]])");

  CefRefPtr<CefListValue> error = CefListValue::Create();
  error->SetInt(0, -1);
  error->SetString(1, "The query has been canceled");
  CefRefPtr<CefListValue> failure = CefListValue::Create();
  add_cef_protocol_values(failure, 3, 4);
  add_browser_vonmir_protocol_values(failure, false, error);
  EXPECT_EQ(ToJson(failure), R"([[3,4],false,[-1,"The query has been canceled"]])");

  // Starts true so that reading the failure has to overwrite it; reading the success afterwards
  // has to turn it back.
  bool ok = true;
  CefRefPtr<CefListValue> read;
  ASSERT_TRUE(get_browser_vonmir_protocol_values(failure, ok, read));
  EXPECT_FALSE(ok);
  EXPECT_EQ(ToJson(read), R"([-1,"The query has been canceled"])");
  ASSERT_TRUE(get_browser_vonmir_protocol_values(success, ok, read));
  EXPECT_TRUE(ok);
  EXPECT_EQ(ToJson(read), R"([null,"v"])");

  // An empty result list is a valid success reply.
  CefRefPtr<CefListValue> empty = CefListValue::Create();
  add_cef_protocol_values(empty, 1, 1);
  add_browser_vonmir_protocol_values(empty, true, CefListValue::Create());
  EXPECT_EQ(ToJson(empty), "[[1,1],true,[]]");

  CefRefPtr<CefListValue> cancel = CefListValue::Create();
  // A cancel is the id pair and nothing more. A request id of 0 is written like any other number.
  add_cef_protocol_values(cancel, 7, 0);
  EXPECT_EQ(ToJson(cancel), "[[7,0]]");
  // Item 0 is replaced, not pushed along.
  add_cef_protocol_values(cancel, 8, 2);
  EXPECT_EQ(ToJson(cancel), "[[8,2]]");

  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetInt(0, 1);
  CefRefPtr<CefListValue> event = CefListValue::Create();
  // An event carries no ids: the name is item 0 and the argument list item 1, so the id reader
  // does not apply to it.
  add_browser_event_protocol_values(event, "im.message.sendStatusChange", arguments);
  EXPECT_EQ(ToJson(event), R"(["im.message.sendStatusChange",[1]])");
  CefString name;
  CefRefPtr<CefListValue> read_arguments;
  ASSERT_TRUE(get_browser_event_protocol_values(event, name, read_arguments));
  EXPECT_EQ(name.ToString(), "im.message.sendStatusChange");
  EXPECT_EQ(ToJson(read_arguments), "[1]");
}

// A stored list is a copy: what the writer's caller changes afterwards never reaches the message.
TEST(BridgeLayoutsTest, ListChangedAfterWritingLeavesTheMessage) {
  CefRefPtr<CefListValue> result = CefListValue::Create();
  result->SetString(0, "before");
  CefRefPtr<CefListValue> reply = CefListValue::Create();
  add_cef_protocol_values(reply, 1, 2);
  add_browser_vonmir_protocol_values(reply, true, result);
  result->SetString(0, "after");
  // If the message shared this list, the reply would end in ["after",2] instead of ["before"].
  result->SetInt(1, 2);

  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetString(0, "before");
  CefRefPtr<CefListValue> event = CefListValue::Create();
  add_browser_event_protocol_values(event, "e", arguments);
  // The same check by emptying: a shared list would leave the event as ["e",[]].
  arguments->Clear();

  EXPECT_EQ(ToJson(reply), R"([[1,2],true,["before"]])");
  EXPECT_EQ(ToJson(event), R"(["e",["before"]])");
}

TEST(BridgeLayoutsTest, ReadersRefuseWhatTheyCannotRead) {
  // Builds a list in place from a filling function, so each malformed layout sits beside the call
  // that reads it.
  auto list_of = [](std::function<void(CefRefPtr<CefListValue>)> fill) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    fill(list);
    return list;
  };
  // Starts at 99, a value none of the lists contain, so the zeros expected below prove that the
  // reader wrote them.
  int context_id = 99, request_id = 99;
  EXPECT_FALSE(get_cef_protocol_values(CefListValue::Create(), context_id, request_id));
  // Item 0 exists here but is a string; the id reader needs a list in that place.
  EXPECT_FALSE(get_cef_protocol_values(list_of([](auto l) { l->SetString(0, "x"); }), context_id, request_id));
  // A one-item id pair reads request id 0; a non-int item reads 0 too.
  ASSERT_TRUE(get_cef_protocol_values(list_of([](auto l) {
                                        CefRefPtr<CefListValue> ids = CefListValue::Create();
                                        ids->SetInt(0, 6);
                                        l->SetList(0, ids);
                                      }),
                                      context_id, request_id));
  EXPECT_EQ(context_id, 6);
  EXPECT_EQ(request_id, 0);
  ASSERT_TRUE(get_cef_protocol_values(list_of([](auto l) {
                                        CefRefPtr<CefListValue> ids = CefListValue::Create();
                                        // Nothing is converted: the string "6" and the double 2.0
                                        // both read as 0, and the reader still returns true.
                                        ids->SetString(0, "6");
                                        ids->SetDouble(1, 2.0);
                                        l->SetList(0, ids);
                                      }),
                                      context_id, request_id));
  EXPECT_EQ(context_id, 0);
  EXPECT_EQ(request_id, 0);

  // Preset so that the empty names checked below cannot come from untouched variables.
  CefString sdk = "old", api = "old";
  EXPECT_FALSE(get_render_vonmir_protocol_values(list_of([](auto l) { l->SetNull(0); }), sdk, api));
  // Two refusals: first item 1 is absent, then it is a bare string where the list of names
  // belongs.
  EXPECT_FALSE(get_render_vonmir_protocol_values(list_of([](auto l) {
                                                   l->SetNull(0);
                                                   l->SetString(1, "message");
                                                 }),
                                                 sdk, api));
  // Missing or non-string names read empty.
  ASSERT_TRUE(get_render_vonmir_protocol_values(list_of([](auto l) {
                                                  CefRefPtr<CefListValue> names = CefListValue::Create();
                                                  // One item covers both defaults: the sdk name is a
                                                  // number and the api name is absent.
                                                  names->SetInt(0, 1);
                                                  l->SetNull(0);
                                                  l->SetList(1, names);
                                                }),
                                                sdk, api));
  EXPECT_EQ(sdk.ToString(), "");
  EXPECT_EQ(api.ToString(), "");

  // The argument list is never missing.
  for (auto list : {CefListValue::Create(), list_of([](auto l) { l->SetSize(2); }),
                    list_of([](auto l) { l->SetString(2, "not a list"); })}) {
    // Tried with no items, with two items and with a string at item 2; each gives an empty list,
    // so callers can use the result without a null check.
    CefRefPtr<CefListValue> arguments = get_render_argument_values(list);
    ASSERT_TRUE(arguments);
    EXPECT_EQ(arguments->GetSize(), 0u);
  }

  bool success = true;
  CefRefPtr<CefListValue> result;
  // Two items are too few for a reply. The reader refuses and also clears the flag, which was
  // preset to true.
  EXPECT_FALSE(get_browser_vonmir_protocol_values(list_of([](auto l) { l->SetSize(2); }), success, result));
  EXPECT_FALSE(success);
  // Set again so that the next check does not pass on the value left by the refusal.
  success = true;
  ASSERT_TRUE(get_browser_vonmir_protocol_values(list_of([](auto l) {
                                                   l->SetNull(0);
                                                   // With three items present the reader accepts, but
                                                   // the int 1 does not count as true and the string
                                                   // gives a null list. A true return therefore does
                                                   // not promise a result list.
                                                   l->SetInt(1, 1);
                                                   l->SetString(2, "x");
                                                 }),
                                                 success, result));
  EXPECT_FALSE(success);
  EXPECT_FALSE(result);

  CefString name = "old";
  CefRefPtr<CefListValue> arguments;
  EXPECT_FALSE(get_browser_event_protocol_values(list_of([](auto l) { l->SetString(0, "e"); }), name, arguments));
  // Two null items are enough for an event: the name reads empty and the arguments null, unlike a
  // query's arguments, which fall back to an empty list.
  ASSERT_TRUE(get_browser_event_protocol_values(list_of([](auto l) { l->SetSize(2); }), name, arguments));
  EXPECT_EQ(name.ToString(), "");
  EXPECT_FALSE(arguments);
}

}  // namespace
}  // namespace client_zell
