// Every JSAPI family's dispatch, called as a page calls it: each input is a few calls of `vonmir.<sdk>.<api>`
// over every name a family's table describes or dispatches, with argument lists of any count, kind and nesting
// that the render process makes of a page's values (whole 32-bit numbers as ints, every other number a double,
// texts, lists, dictionaries, nulls). The calls come from the renderer of a hosted page of the client's own
// content in the signed-in client of the family tests: A (10001) signed in on the engine stand-in and the local
// gateway, B (10002), their single chat and a group, messages in the chat.
//
// Nothing leaves the machine or the scratch folder: the hosting view records its events and calls (dialogs
// among them) and answers each call with "closed" at the end of the input, the desktop's opener is a seam that
// starts nothing, every address but 127.0.0.1 goes through a proxy that does not exist, and HOME and TMPDIR
// are the scratch folder. Answers that come later than a short flush are not waited for: the page's queries
// are cancelled at the end of each input, so that no answer reaches a later one. A fresh group replaces one an
// input named, and the whole signed-in client starts anew every kInputsPerClient inputs, so that what one
// input changes (a group left, a chat hidden) bears on few others.
//
// FUZZ_JSAPI_SEEDS=DIR writes seeds (each name with a few typical argument lists) to DIR and ends;
// FUZZ_JSAPI_TRACE keeps the families' trace lines on standard output.
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "biz/application/app_context.h"
#include "biz/biz_others/local_file_url.h"
#include "biz/biz_others/media_id_manager.h"
#include "utility/process_seam.h"
#include "vonmir_jsapi_handlers/browser/platform_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_todo_handler.h"
#include "vonmir_jsapi_handlers/browser/tests/message_page_test_support.h"
#include "vonmir_jsapi_handlers/browser/vonmir_runner.h"

namespace {

using client_zell::vonmir_runner::RegisteredApiNames;

constexpr size_t kMaxCalls = 4;
constexpr size_t kMaxArguments = 8;
constexpr size_t kMaxMembers = 8;
constexpr int kMaxDepth = 4;
constexpr size_t kMaxValues = 96;
constexpr int kContext = 7;
constexpr int kInputsPerClient = 2000;

// ---------------------------------------------------------------------------------------------------------------
// Reading the input front to back; past its end every byte is 0.

class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint64_t Bytes(int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
      value |= static_cast<uint64_t>(Byte()) << (8 * i);
    return value;
  }
  std::string Text() {
    const size_t length = std::min<size_t>(Byte(), size_ - std::min(at_, size_));
    std::string text(reinterpret_cast<const char*>(data_ + std::min(at_, size_)), length);
    at_ += length;
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// The values a page sends. Texts starting with '\1' stand for ids of this run (see Environment::Resolve).

// kMany: a long list of one value without members of its own (a page may send ten times longer ones; each
// element costs the bridge about 20 microseconds here).
enum Kind : uint8_t {
  kNull,
  kBool,
  kIntOf,
  kIntRaw,
  kDoubleOf,
  kDoubleRaw,
  kTextOf,
  kTextRaw,
  kList,
  kDictionary,
  kMany
};
constexpr uint8_t kKinds = 11;
const size_t kManyCounts[] = {100, 1000, 10000};
// The characters of one long list's texts together: the stand-ins copy a call's values several times on their
// way to the handler, so a thousand copies of the longest text cost seconds there and nothing in the client.
constexpr size_t kManyTextLength = 1 << 20;

const int32_t kInts[] = {0,          1,
                         -1,         2,
                         3,          4,
                         5,          10,
                         20,         100,
                         501,        1000,
                         65535,      65536,
                         100000,     1000000,
                         10001,      10002,
                         20001,      1 << 30,
                         -2,         -100000,
                         1 << 24,    2147483647,
                         2147483646, -2147483647 - 1,
                         -2147483647};

const double kDoubles[] = {std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(),
                           -0.0,
                           0.5,
                           -0.5,
                           1.5,
                           -1.5,
                           2147483647.5,
                           2147483648.0,
                           -2147483649.0,
                           4294967295.0,
                           4294967296.0,
                           1e10,
                           9007199254740993.0,
                           9223372036854775807.0,
                           -9223372036854775808.0,
                           18446744073709551616.0,
                           1e19,
                           1e300,
                           -1e300,
                           3.25};

const char* const kTexts[] = {"",
                              "0",
                              "1",
                              "-1",
                              "2",
                              "10",
                              "100",
                              "10001",
                              "10002",
                              "10003",
                              "20001",
                              "0000010002",
                              "+10002",
                              " 10002",
                              "10002 ",
                              "10002abc",
                              "1.5",
                              "1e3",
                              "1e309",
                              "-1e309",
                              "NaN",
                              "Infinity",
                              "0x10",
                              "2147483647",
                              "2147483648",
                              "-2147483649",
                              "4294967296",
                              "9223372036854775807",
                              "9223372036854775808",
                              "-9223372036854775808",
                              "-9223372036854775809",
                              "18446744073709551616",
                              "99999999999999999999999999",
                              "true",
                              "false",
                              "null",
                              "{}",
                              "[]",
                              R"({"accountId":"10002"})",
                              R"({"accountId":10002,"tenantId":20001})",
                              R"({"a":[1,2,3],"b":{"c":null}})",
                              R"(["10001","10002"])",
                              R"({"pageSize":1e309,"offset":-1})",
                              R"({"x":-0.0,"y":1.7976931348623157e308})",
                              R"({"k":"\u0000v","":[]})",
                              R"({"isVideoConference":true})",
                              R"({"meetingCode":"123456","inviterId":10002})",
                              R"({"accountIds":["10002",10002,1e400,null,{}],"tenantId":"20001"})",
                              "{\"a\":",
                              "[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]",
                              "\1single",
                              "\1group",
                              "\1text",
                              "\1own",
                              "\1image",
                              "\1video",
                              "\1media",
                              "\1media_huge",
                              "\1media_negative",
                              "\1shown",
                              "\1shown_url",
                              "\1picked",
                              "\1scratch",
                              "10001:10002",
                              "10002:10001",
                              "1:2",
                              "cid",
                              "$:LWCP_v1:$abc",
                              "app://desktop.vonmir/web_content/index.html",
                              "https://outside.example/page.html",
                              "https://outside.example/page.html?token=secret#frag",
                              "http://127.0.0.1:1/x",
                              "javascript:alert(1)",
                              "file:///etc/passwd",
                              "data:text/html,x",
                              "vonmir://open?x=1",
                              "//outside.example/x",
                              "http://",
                              "https://[::1]:99999/",
                              "/etc/passwd",
                              "../../x",
                              "/tmp",
                              "C:\\x\\y.txt",
                              "a/b\\c.txt",
                              "origin",
                              "thumb",
                              "auto",
                              "title",
                              "\xe2\x80\xae\xe6\xb5\x8b\xe8\xaf\x95",
                              "\xf0\x9f\x98\x80",
                              "\xff\xfe\x80",
                              "\1nul",
                              "\1long"};

const char* const kKeys[] = {"cid",
                             "conversationId",
                             "messageId",
                             "mid",
                             "width",
                             "height",
                             "url",
                             "src",
                             "path",
                             "fileName",
                             "title",
                             "spaceId",
                             "orgId",
                             "encrypt",
                             "isFolder",
                             "fileId",
                             "cookie",
                             "dentryVersion",
                             "isVideoConference",
                             "meetingCode",
                             "inviterId",
                             "listAll",
                             "forceLocalData",
                             "isFirstPull",
                             "startTime",
                             "endTime",
                             "startCreatedAt",
                             "conversationIds",
                             "senderIds",
                             "supportMsgTypeList",
                             "baseMessage",
                             "isNeedInputMessage",
                             "code",
                             "result",
                             "files",
                             "array_string",
                             "uid",
                             "accountId",
                             "tenantId",
                             "keyword",
                             "createdAt",
                             "pageSize",
                             "offset",
                             "count",
                             "type",
                             "status",
                             "name",
                             "",
                             "a.b",
                             "identifier",
                             "origin",
                             "msgId",
                             "instanceId",
                             "x",
                             "y"};

template <typename T, size_t N>
constexpr size_t CountOf(const T (&)[N]) {
  return N;
}

// What the render process makes of a number: a whole number within 32 bits (signed or not) becomes an int,
// read as signed; -0 and every other number stay a double.
void SetNumber(CefRefPtr<CefValue> value, double number) {
  if (std::isfinite(number) && number == std::trunc(number) && !(number == 0 && std::signbit(number)) &&
      number >= -2147483648.0 && number <= 4294967295.0) {
    value->SetInt(static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(number))));
    return;
  }
  value->SetDouble(number);
}

class ValueReader {
 public:
  ValueReader(InputReader& in, std::function<std::string(const std::string&)> resolve)
      : in_(in), resolve_(std::move(resolve)) {}

  CefRefPtr<CefValue> Read(int depth) {
    CefRefPtr<CefValue> value = CefValue::Create();
    if (++count_ > kMaxValues) {
      value->SetNull();
      return value;
    }
    switch (in_.Byte() % kKinds) {
      case kNull:
        value->SetNull();
        break;
      case kBool:
        value->SetBool(in_.Byte() & 1);
        break;
      case kIntOf:
        value->SetInt(kInts[in_.Byte() % CountOf(kInts)]);
        break;
      case kIntRaw:
        value->SetInt(static_cast<int32_t>(in_.Bytes(4)));
        break;
      case kDoubleOf:
        SetNumber(value, kDoubles[in_.Byte() % CountOf(kDoubles)]);
        break;
      case kDoubleRaw: {
        const uint64_t bits = in_.Bytes(8);
        double number;
        std::memcpy(&number, &bits, sizeof(number));
        SetNumber(value, number);
        break;
      }
      case kTextOf:
        value->SetString(resolve_(TextOf(in_.Byte())));
        break;
      case kTextRaw:
        value->SetString(in_.Text());
        break;
      case kList: {
        CefRefPtr<CefListValue> list = CefListValue::Create();
        if (depth < kMaxDepth) {
          const size_t count = in_.Byte() % (kMaxMembers + 1);
          for (size_t i = 0; i < count; ++i)
            list->SetValue(i, Read(depth + 1));
        }
        value->SetList(list);
        break;
      }
      case kMany: {
        // One per call, within the 100000 values a page's conversion takes on per call.
        size_t count = many_taken_ ? 0 : kManyCounts[in_.Byte() % CountOf(kManyCounts)];
        many_taken_ = true;
        CefRefPtr<CefValue> element = Read(kMaxDepth);
        if (element->GetType() == VTYPE_STRING && !element->GetString().empty())
          count = std::min(count, kManyTextLength / element->GetString().size());
        CefRefPtr<CefListValue> list = CefListValue::Create();
        list->SetSize(count);
        for (size_t i = 0; i < count; ++i)
          list->SetValue(i, element);
        value->SetList(list);
        break;
      }
      case kDictionary: {
        CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
        if (depth < kMaxDepth) {
          const size_t count = in_.Byte() % (kMaxMembers + 1);
          for (size_t i = 0; i < count; ++i) {
            const uint8_t key = in_.Byte();
            dictionary->SetValue(key < 0xF0 ? kKeys[key % CountOf(kKeys)] : in_.Text(), Read(depth + 1));
          }
        }
        value->SetDictionary(dictionary);
        break;
      }
    }
    return value;
  }

  static std::string TextOf(uint8_t index) { return kTexts[index % CountOf(kTexts)]; }
  void NextCall() { many_taken_ = false; }

 private:
  InputReader& in_;
  std::function<std::string(const std::string&)> resolve_;
  size_t count_ = 0;
  bool many_taken_ = false;
};

// ---------------------------------------------------------------------------------------------------------------
// The seams: the desktop's opener starts nothing, and only the scratch folder's picked file counts as picked.

class NoStartSeam : public utility::ProcessSeam {
 public:
  explicit NoStartSeam(std::string dir) : dir_(std::move(dir)) {}
  std::string ExecutablePath() override { return dir_ + "/bin/vonmirgov"; }
  bool StartDetached(const std::vector<std::string>&) override { return true; }
  void KillSelf() override {
    std::fprintf(stderr, "a page made the client end itself\n");
    abort();
  }
  void Sleep(std::chrono::milliseconds duration) override { utility::RealProcessSeam().Sleep(duration); }

 private:
  std::string dir_;
};

// ---------------------------------------------------------------------------------------------------------------
// The signed-in client of the message family's tests with one hosted page.

// The checks of the fixtures that failed so far (outside a test they collect in the ad hoc result), each written
// to standard error when `show`.
int FailedChecks(bool show) {
  const testing::TestResult& result = testing::UnitTest::GetInstance()->ad_hoc_test_result();
  int failed = 0;
  for (int i = 0; i < result.total_part_count(); ++i) {
    if (!result.GetTestPartResult(i).failed())
      continue;
    ++failed;
    if (show)
      std::fprintf(stderr, "%s\n", result.GetTestPartResult(i).message());
  }
  return failed;
}

class Environment : public family_testing::MessageFamilyTest {
 public:
  explicit Environment(std::string scratch) : scratch_(std::move(scratch)), seam_(scratch_) {}
  void TestBody() override {}

  // False, with the failed checks on standard error, when the client did not come up.
  bool Start() {
    const int failed_before = FailedChecks(false);
    MessageFamilyTest::SetUp();
    if (FailedChecks(false) != failed_before) {
      FailedChecks(true);
      return false;
    }
    previous_seam_ = utility::SetProcessSeamForTesting(&seam_);
    ServeMedia();
    // The open platform is a reader of its own: its entry only records, so the family's part runs whole.
    client_zell::jsapi_handler::PlatformHandler::SetOpenServiceGate(
        {[](const std::string&, CefRefPtr<CefDictionaryValue>,
            client_zell::jsapi_handler::PlatformHandler::OpenApiFailure) {},
         [](CefRefPtr<CefDictionaryValue>, const biz::ErrorResult&) {}});
    page_ = OpenHostedPage();
    pivot_ = std::make_unique<family_testing::RecordingPivot>(page_->GetIdentifier(),
                                                              family_testing::RecordingPivot::Answer::kFailure);
    text_mid_ = Sent(*user_b_, "hello from B").mid;
    own_mid_ = Sent(*user_a_, "hello from A").mid;
    image_mid_ = SentMedia(ostrel::yorb::CONTENT_TYPE_IMAGE).mid;
    video_mid_ = SentMedia(ostrel::yorb::CONTENT_TYPE_VIDEO).mid;
    NewGroup();
    if (FailedChecks(false) != failed_before) {
      FailedChecks(true);
      return false;
    }
    return !group_.empty() && !text_mid_.empty() && !own_mid_.empty() && !image_mid_.empty() && !video_mid_.empty();
  }

  void Stop() {
    pivot_.reset();
    page_ = nullptr;
    client_zell::jsapi_handler::PlatformHandler::SetOpenServiceGate({});
    utility::SetProcessSeamForTesting(previous_seam_);
    biz::MediaIdManager::Instance().ClearMediaFiles();
    MessageFamilyTest::TearDown();
  }

  // One input: its calls, a short flush, then every dialog closed and every query still open cancelled.
  void Run(const uint8_t* data, size_t size,
           const std::vector<std::pair<std::string, std::vector<std::string>>>& apis) {
    InputReader in(data, size);
    named_group_ = false;
    ValueReader values(in, [this](const std::string& text) { return Resolve(text); });
    const size_t calls = 1 + in.Byte() % kMaxCalls;
    for (size_t call = 0; call < calls; ++call) {
      const auto& family = apis[in.Byte() % apis.size()];
      const std::string& api = family.second[in.Bytes(2) % family.second.size()];
      CefRefPtr<CefListValue> arguments = CefListValue::Create();
      values.NextCall();
      const size_t count = in.Byte() % (kMaxArguments + 1);
      for (size_t i = 0; i < count; ++i)
        arguments->SetValue(i, values.Read(0));
      Query(page_->GetMainFrame(), kContext, ++request_, family.first.c_str(), api.c_str(), arguments);
    }
    Quiet(1);
    CefRefPtr<family_testing::RecordingPageHost> page_host = host(page_);
    for (int round = 0; round < 3 && !page_host->replies.empty(); ++round) {
      std::vector<client_zell::jsapi_handler::PageHost::Reply> replies;
      replies.swap(page_host->replies);
      for (const auto& reply : replies)
        reply(nullptr);
      Settle();
    }
    router_->CancelPending(page_, nullptr);
    Settle();
    page_host->replies.clear();
    page_host->calls.clear();
    page_host->events.clear();
    pivot_->events.clear();
    page_renderer_->TakeReceived();
    renderer_->Take();
    client_->console.clear();
    client_->unhandled.clear();
    client_->unhandled_items.clear();
    logs_->Take();
    // A group an input could have left, disbanded or renamed is not the next input's.
    if (named_group_)
      NewGroup();
  }

  // Texts of this run for the stand-ins of the text table.
  std::string Resolve(const std::string& text) {
    if (text.empty() || text[0] != '\1')
      return text;
    const std::string name = text.substr(1);
    if (name == "single")
      return cid_;
    if (name == "group") {
      named_group_ = true;
      return group_;
    }
    if (name == "text")
      return text_mid_;
    if (name == "own")
      return own_mid_;
    if (name == "image")
      return image_mid_;
    if (name == "video")
      return video_mid_;
    if (name == "media")
      return MediaIdOf(640, 480);
    if (name == "media_huge")
      return MediaIdOf(100000, 100000);
    if (name == "media_negative")
      return MediaIdOf(-320, -2147483647 - 1);
    if (name == "shown")
      return shown_;
    if (name == "shown_url")
      return biz::LocalFileUrl(shown_);
    if (name == "picked")
      return picked_;
    if (name == "scratch")
      return scratch_;
    if (name == "long")
      return std::string(65536, 'x');
    if (name == "nul")
      return std::string("text\0with NUL", 13);
    return text;
  }

  void PrepareFiles() {
    shown_ = scratch_ + "/shown.txt";
    picked_ = scratch_ + "/picked.txt";
    std::ofstream(shown_) << "a file a page was shown";
    std::ofstream(picked_) << "a file the user picked";
    std::filesystem::create_directories(scratch_ + "/bin");
  }
  void AllowFiles() {
    biz::ShowLocalFile(shown_);
    const std::string picked = picked_;
    client_zell::jsapi_handler::PzTodoHandler::SetPickedFileCheck(
        [picked](const std::string& path) { return path == picked; });
  }

 private:
  // Media come from the local gateway, as the configured file server, into the scratch folder.
  void ServeMedia() {
    const std::string ini = scratch_ + "/media.ini";
    std::ofstream(ini) << "[com]\nenv=0\n[svr0]\norvo=" << gateway_->host()
                       << "\norvoprot=443\ngateway=" << gateway_->host() << "\ngatewayak=" << biz::pvnet_test::kApiKey
                       << "\ngatewaysk=" << biz::pvnet_test::kSecret << "\nfilesvr=" << gateway_->host()
                       << "\nfileport=443\n";
    biz::AppContext::Instance().server_information().InitByConfigFile(ini, biz::DISTRIBUTION);
    std::filesystem::create_directories(scratch_ + "/media-user");
    biz::AppContext::Instance().set_app_current_user_data_path(base::FilePath(scratch_ + "/media-user"));
    gateway_->RoutePrefix("/xvmedia/", gateway::Check::kNone,
                          [](const gateway::ReceivedRequest&) { return gateway::Reply::Bytes("media bytes"); });
  }

  // A picture or a video from B whose media id claims huge sides.
  ostrel::yorb::OVXMessage SentMedia(ostrel::yorb::OVXMsgContentType type) {
    ostrel::yorb::OVXMsgSendMessage record;
    record.cid = cid_;
    record.content.content_type = type;
    if (type == ostrel::yorb::CONTENT_TYPE_IMAGE) {
      record.content.image_content.media_id = MediaIdOf(100000, 100000);
      record.content.image_content.file_name = "picture.png";
    } else {
      record.content.video_content.media_id = MediaIdOf(1920, 1080);
      record.content.video_content.file_name = "clip.mp4";
    }
    return SentRecord(*user_b_, record);
  }

  void NewGroup() {
    group_ = GroupOfAAndB("fuzzed group").cid;
    named_group_ = false;
  }
  static std::string MediaIdOf(int32_t width, int32_t height) {
    biz::MediaId id;
    id.media_id_type = biz::IMAGE_PNG;
    id.sequence = 10002;
    id.width = width;
    id.height = height;
    return biz::MediaIdManager::TransferToMediaId(id);
  }

  std::string scratch_;
  NoStartSeam seam_;
  utility::ProcessSeam* previous_seam_ = nullptr;
  CefRefPtr<CefBrowser> page_;
  std::unique_ptr<family_testing::RecordingPivot> pivot_;
  std::string group_;
  std::string text_mid_;
  std::string own_mid_;
  std::string image_mid_;
  std::string video_mid_;
  std::string shown_;
  std::string picked_;
  bool named_group_ = false;
  int request_ = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Seeds: each name with a few typical argument lists, written in the input's own form.

class SeedWriter {
 public:
  // `calls` calls follow, each written by Call.
  explicit SeedWriter(size_t calls) : bytes_{static_cast<uint8_t>(calls - 1)} {}
  void Call(uint8_t family, uint16_t api, const std::vector<std::vector<uint8_t>>& arguments) {
    bytes_.insert(bytes_.end(), {family, static_cast<uint8_t>(api), static_cast<uint8_t>(api >> 8),
                                 static_cast<uint8_t>(arguments.size())});
    for (const auto& argument : arguments)
      bytes_.insert(bytes_.end(), argument.begin(), argument.end());
  }
  bool Write(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    return static_cast<bool>(out);
  }

  static std::vector<uint8_t> Text(const char* text) {
    for (size_t i = 0; i < CountOf(kTexts); ++i) {
      if (std::strcmp(kTexts[i], text) == 0)
        return {kTextOf, static_cast<uint8_t>(i)};
    }
    abort();
  }
  static std::vector<uint8_t> Int(int32_t value) {
    for (size_t i = 0; i < CountOf(kInts); ++i) {
      if (kInts[i] == value)
        return {kIntOf, static_cast<uint8_t>(i)};
    }
    abort();
  }
  static std::vector<uint8_t> Bool(bool value) { return {kBool, value}; }
  static std::vector<uint8_t> Null() { return {kNull}; }
  static std::vector<uint8_t> Double(double value) {
    for (size_t i = 0; i < CountOf(kDoubles); ++i) {
      if (kDoubles[i] == value)
        return {kDoubleOf, static_cast<uint8_t>(i)};
    }
    abort();
  }
  static std::vector<uint8_t> Dictionary(const std::vector<std::pair<const char*, std::vector<uint8_t>>>& members) {
    std::vector<uint8_t> bytes = {kDictionary, static_cast<uint8_t>(members.size())};
    for (const auto& member : members) {
      size_t key = 0;
      while (std::strcmp(kKeys[key], member.first) != 0)
        ++key;
      bytes.push_back(static_cast<uint8_t>(key));
      bytes.insert(bytes.end(), member.second.begin(), member.second.end());
    }
    return bytes;
  }
  // The longest list the input makes, of one element.
  static std::vector<uint8_t> Longest(const std::vector<uint8_t>& element) {
    std::vector<uint8_t> bytes = {kMany, static_cast<uint8_t>(CountOf(kManyCounts) - 1)};
    bytes.insert(bytes.end(), element.begin(), element.end());
    return bytes;
  }
  static std::vector<uint8_t> List(const std::vector<std::vector<uint8_t>>& elements) {
    std::vector<uint8_t> bytes = {kList, static_cast<uint8_t>(elements.size())};
    for (const auto& element : elements)
      bytes.insert(bytes.end(), element.begin(), element.end());
    return bytes;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// Argument lists as deep and wide as the input makes them: a page's request of several members holding lists and
// dictionaries down to the deepest level read (kMaxDepth), and the longest list.
std::vector<std::vector<uint8_t>> NestedArguments(const char* conversation) {
  using S = SeedWriter;
  const auto file = [](const char* path, const char* name) {
    return S::Dictionary(
        {{"path", S::Text(path)},
         {"fileName", S::Text(name)},
         {"array_string", S::List({S::Text("10002"), S::Int(65536), S::Text(R"({"a":[1,2,3],"b":{"c":null}})")})}});
  };
  return {
      S::Text(conversation),
      S::Dictionary(
          {{"cid", S::Text(conversation)},
           {"messageId", S::Text("\1own")},
           {"files", S::List({file("/tmp", "a/b\\c.txt"), file("\1picked", "title"), file("../../x", "\1long")})},
           {"conversationIds", S::List({S::Text("\1single"), S::Text("\1group"), S::Text("10001:10002")})},
           {"baseMessage",
            S::Dictionary(
                {{"type", S::Int(1)},
                 {"result", S::Dictionary({{"code", S::Int(-1)}, {"x", S::Double(1e300)}, {"y", S::Null()}})}})},
           {"pageSize", S::Double(2147483648.0)},
           {"isFirstPull", S::Bool(true)},
           {"url", S::Text("https://outside.example/page.html?token=secret#frag")}}),
      S::List({S::Int(2147483647), S::Text("\1image"), S::Dictionary({{"width", S::Int(100000)}}),
               S::List({S::Text("\1media_huge"), S::Double(-0.0)})}),
      S::Longest(S::Text("\1text")),
  };
}

int WriteSeeds(const std::string& dir) {
  using S = SeedWriter;
  const std::vector<std::vector<std::vector<uint8_t>>> shapes = {
      {},
      {S::Text("\1single")},
      {S::Text("\1single"), S::Text("\1text")},
      {S::Text("\1group"), S::Int(0), S::Int(20)},
      {S::Text("\1group"), S::Bool(true)},
      {S::Text("{\"accountId\":\"10002\"}")},
      {S::Dictionary({{"cid", S::Text("\1single")}, {"messageId", S::Text("\1own")}})},
      {S::Text("title"), S::Text("https://outside.example/page.html"),
       S::Dictionary({{"width", S::Int(100)}, {"height", S::Int(100)}})},
      {S::List({S::Text("10002")}), S::Dictionary({})},
      {S::Text("\1single"), S::Text("\1own"), S::Text("\1shown"), S::Int(1)},
      {S::Text("\1single"), S::Text("\1image")},
      {S::Text("\1single"), S::Text("\1video"), S::Text("title"), S::Text("{}"),
       S::Dictionary({{"src", S::Text("https://outside.example/page.html")}})},
      {S::Text("\1single"), S::Text("0"), S::Int(2147483647), S::Bool(false),
       S::Dictionary({{"isFirstPull", S::Bool(true)}})},
      {S::Text("\1group"), S::Int(-2147483647 - 1), S::Int(2147483647)},
      {S::Longest(S::Text("10002")), S::Dictionary({})},
      {S::Text("\1single"), S::Longest(S::Text("\1text"))},
      NestedArguments("\1single"),
      NestedArguments("\1group"),
  };
  std::filesystem::create_directories(dir);
  const auto apis = RegisteredApiNames();
  size_t written = 0;
  for (size_t family = 0; family < apis.size(); ++family) {
    for (size_t api = 0; api < apis[family].second.size(); ++api) {
      for (size_t shape = 0; shape < shapes.size(); ++shape) {
        SeedWriter seed(1);
        seed.Call(static_cast<uint8_t>(family), static_cast<uint16_t>(api), shapes[shape]);
        const std::string name = apis[family].first + "." + apis[family].second[api] + "." + std::to_string(shape);
        if (!seed.Write(dir + "/" + name))
          return 1;
        ++written;
      }
    }
    // Long inputs: as many calls as an input makes, the family's names in turn, each with the nested lists.
    for (size_t first = 0; first < apis[family].second.size(); first += kMaxCalls) {
      SeedWriter seed(kMaxCalls);
      for (size_t call = 0; call < kMaxCalls; ++call) {
        const size_t api = (first + call) % apis[family].second.size();
        seed.Call(static_cast<uint8_t>(family), static_cast<uint16_t>(api),
                  NestedArguments(call % 2 ? "\1group" : "\1single"));
      }
      if (!seed.Write(dir + "/" + apis[family].first + ".calls-from-" + std::to_string(first)))
        return 1;
      ++written;
    }
  }
  std::printf("%s: %zu seeds\n", dir.c_str(), written);
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------

std::string g_scratch;
Environment* g_environment = nullptr;
std::vector<std::pair<std::string, std::vector<std::string>>>* g_apis = nullptr;
int g_inputs = 0;

void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(g_scratch, ignored);
}

void StopClient() {
  if (!g_environment)
    return;
  g_environment->Stop();
  delete g_environment;
  g_environment = nullptr;
}

bool StartClient() {
  g_environment = new Environment(g_scratch);
  g_environment->PrepareFiles();
  if (!g_environment->Start())
    return false;
  g_environment->AllowFiles();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (const char* seeds = getenv("FUZZ_JSAPI_SEEDS"))
    exit(WriteSeeds(seeds));
  char scratch[] = "/tmp/fuzz_jsapi_XXXXXX";
  if (!mkdtemp(scratch)) {
    std::perror("mkdtemp");
    exit(1);
  }
  g_scratch = scratch;
  atexit(RemoveScratch);
  // Everything the client writes on its own lands in the scratch folder; no address but the local gateway's
  // is reached (curl sends the rest to a proxy port where nothing listens).
  for (const char* name : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
    setenv(name, scratch, 1);
  setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
  setenv("all_proxy", "http://127.0.0.1:9", 1);
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  unsetenv("DISPLAY");

  g_apis = new std::vector<std::pair<std::string, std::vector<std::string>>>(RegisteredApiNames());
  if (!StartClient()) {
    std::fprintf(stderr, "the signed-in client did not start\n");
    exit(1);
  }
  // Pages' script engines keep their strings in heaps the leak check cannot read: the client ends before it
  // looks, so that what it finds is what the client lost.
  atexit(StopClient);
  // The families' trace lines go to standard output; libFuzzer reports on standard error. FUZZ_JSAPI_TRACE keeps
  // them, to see what a finding's calls did.
  const int null_output = getenv("FUZZ_JSAPI_TRACE") ? -1 : open("/dev/null", O_WRONLY);
  if (null_output >= 0) {
    std::fflush(stdout);
    dup2(null_output, STDOUT_FILENO);
    close(null_output);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_environment->Run(data, size, *g_apis);
  if (++g_inputs % kInputsPerClient == 0) {
    StopClient();
    if (!StartClient()) {
      std::fprintf(stderr, "the signed-in client did not start again\n");
      abort();
    }
  }
  return 0;
}
