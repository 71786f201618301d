// What every handler answers a page with: the result event, moved to the UI thread and dropped for a closed
// page; the error dictionary with its negated code form; the list reader; the digest; the value log.
#include <string>
#include <vector>

#include "biz/scheme/open_service/open_service_answer.h"
#include "biz/scheme/tests/open_service_test_support.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {
namespace open_service_test {
namespace {

using AnswerTest = OpenServiceTest;

// Checks the helpers that turn a handler's result into what a page or the log receives. OpenPage
// gives a recording host under a browser number, PrivateFireJsEvent sends to that number, and the
// tests read host->events once the threads involved have been flushed. The error, list, digest and
// log helpers are called directly and compared with complete expected values, so a changed key
// order or an extra token also fails.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  // The unsigned type keeps both table indexes within 0 to 15. Byte 0xd4 gives 13 and 4, so "d4";
  // as a negative char, c >> 4 would index before the table.
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

TEST_F(AnswerTest, ResultEventFromAWorkerReachesThePageOnceOnTheUiThreadWithItsKeysOverwritten) {
  CefRefPtr<RecordingHost> host = OpenPage(4);
  // The answer is preset with wrong values under the three keys the event owns, so the expected
  // text shows that they are replaced while "value" is kept.
  CefPostTask(TID_FILE_BACKGROUND, [] {
    CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
    answer->SetString("type", "request");
    answer->SetString("success", "yes");
    answer->SetInt("msgId", 1);
    answer->SetInt("value", 5);
    CefRefPtr<CefValue> msg_id = CefValue::Create();
    msg_id->SetString("m-7");
    PrivateFireJsEvent(4, msg_id, answer, false, true);
    // A page that is not open (any more) gets nothing.
    PrivateFireJsEvent(5, msg_id, answer, true, true);
  });
  ASSERT_TRUE(biz_testing::FlushFileThread());
  // The worker has finished by now, so an empty list shows that it only queued the event; the
  // flush of the UI thread below delivers it.
  EXPECT_TRUE(host->events.empty());
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  ASSERT_EQ(host->events, std::vector<std::string>{
                              R"(openapi.event.emit [{"msgId":"m-7","success":false,"type":"response","value":5}])"});
  EXPECT_TRUE(host->events_on_ui[0]);

  // On the UI thread it fires at once; a message id of any kind goes back as it came.
  CefRefPtr<CefValue> msg_id = CefValue::Create();
  CefRefPtr<CefDictionaryValue> id = CefDictionaryValue::Create();
  id->SetInt("n", 3);
  msg_id->SetDictionary(id);
  PrivateFireJsEvent(4, msg_id, nullptr, true, true);
  ASSERT_EQ(host->events.size(), 2u);
  EXPECT_EQ(host->events[1], R"(openapi.event.emit [{"msgId":{"n":3},"success":true,"type":"response"}])");
  ClosePage(4);
  PrivateFireJsEvent(4, msg_id, nullptr, true, true);
  EXPECT_EQ(host->events.size(), 2u);
}

TEST_F(AnswerTest, ErrorDictionariesCarryTheCodeAsTextAndTheCodeAndMessageFormNegates) {
  // The code-and-message form flips the sign, so 3 becomes "-3" and -1 becomes "1". The
  // ErrorResult form keeps its code, so 22 stays "22", and an object given only a wide reason
  // reports "-1".
  ErrorResult closed;
  closed.setResult(22, "Close");
  ErrorResult wide;
  wide.setWideReason(L"API NOT EXIST");
  const struct {
    CefRefPtr<CefDictionaryValue> error;
    const char* json;
  } cases[] = {
      {MakeJsEventError(3, "Unknown Error"), R"({"body":{"errorCode":"-3","errorMessage":"Unknown Error"}})"},
      {MakeJsEventError(-1, "not ready"), R"({"body":{"errorCode":"1","errorMessage":"not ready"}})"},
      {MakeJsEventError(5, "失败"), R"({"body":{"errorCode":"-5","errorMessage":"失败"}})"},
      {MakeJsEventError(closed), R"({"body":{"errorCode":"22","errorMessage":"Close"}})"},
      {MakeJsEventError(wide), R"({"body":{"errorCode":"-1","errorMessage":"API NOT EXIST"}})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cef_testing::ToJson(c.error), c.json);
}

TEST_F(AnswerTest, ArrayParameterReadsTextItemsOfAListOnly) {
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetString(0, "a");
  // A number is not converted to text; it leaves an empty string at its index, so later items keep
  // their positions.
  list->SetInt(1, 2);
  list->SetString(2, "c");
  params->SetList("list", list);
  params->SetString("text", "a");
  EXPECT_EQ(GetArrayParameter(params, "list"), (std::vector<std::string>{"a", "", "c"}));
  EXPECT_TRUE(GetArrayParameter(params, "text").empty());
  EXPECT_TRUE(GetArrayParameter(params, "missing").empty());
  EXPECT_TRUE(GetArrayParameter(nullptr, "list").empty());
}

TEST_F(AnswerTest, Md5StringIsTheStandardDigestInRawBytes) {
  const struct {
    std::string text;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
  };
  for (const auto& c : cases) {
    const std::string digest = MD5String(c.text);
    // The size is checked on the raw digest: 16 bytes here, which Hex then doubles to 32 digits.
    EXPECT_EQ(digest.size(), 16u);
    EXPECT_EQ(Hex(digest), c.hex);
  }
  // A block-sized input, where a home-made variant would differ from the standard one.
  EXPECT_EQ(Hex(MD5String(std::string(64, 'x'))), "c1bb4f81d892b2d57947682aeb252456");
}

TEST_F(AnswerTest, ValueTreesAreLoggedOneTokenPerLine) {
  CefRefPtr<CefDictionaryValue> inner = CefDictionaryValue::Create();
  inner->SetDouble("d", 1.5);
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetBool(0, true);
  list->SetString(1, "x");
  list->SetDictionary(2, inner);
  const char bytes[] = "ab";
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  dictionary->SetInt("a", 1);
  dictionary->SetList("b", list);
  // Binary is a kind the logger has no text for, so a placeholder token is expected. A comma
  // follows each element, the last one included, which is why one stands before each closing
  // bracket.
  dictionary->SetBinary("c", CefBinaryValue::Create(bytes, 2));
  LogLines logs;
  KTPrintValue(dictionary);
  EXPECT_EQ(
      logs.Take("print_value.cc"),
      (std::vector<std::string>{"{", "a: ", "1", ",", "b: ", "[",   "true",          ",", "x", ",", "{", "d: ", "1.5",
                                ",", "}",   ",", "]", ",",   "c: ", "unknow-------", ",", "}"}));
}

}  // namespace
}  // namespace open_service_test
}  // namespace biz
