// The media metadata service over the engine stand-in's request channel: what it sends, and how each kind of
// reply ends.
#include "biz/im/im_file_service.h"

#include <map>
#include <string>
#include <vector>

#include "biz/biz_others/msgpack_helper.h"
#include "biz/im/im_file_records.h"
#include "biz/im/tests/files/im_file_fixture.h"

namespace biz {
namespace file_test {
namespace {

using Meta = IMFileService::MetaMap;

// What a read answered.
struct Got {
  // Filled only after both engines' barriers in Get, so a callback that fires twice shows up as 2
  // here.
  int answers = 0;
  bool ok = false;
  Meta meta;
  ErrorResult error;
  bool on_file_thread = false;
};

// The helpers turn the asynchronous calls into blocking ones, so each test reads as a request
// followed by checks. Which user a call goes out as depends on the last BeAlice or BeBob; SetUp
// leaves Alice in place.
class IMFileServiceTest : public ImFileTest {
 protected:
  // The callbacks capture the local answer by reference, so the wait and the barriers have to
  // finish before it goes out of scope. A refusal is returned in the result and fails nothing
  // here; only a missing answer does.
  Got Get(const std::string& media_id, const std::vector<std::string>& keys) {
    Answer<Meta> answer;
    IMFileService::getMeta(media_id, keys, answer.OnSuccess(),
                           [&answer](ErrorResult error) { answer.OnFailure()(error); });
    EXPECT_TRUE(answer.Wait());
    // A second answer would come from the same engine thread, before its queue runs dry.
    alice_->Barrier();
    bob_->Barrier();
    Got got;
    got.answers = answer.answers();
    got.ok = answer.succeeded();
    got.meta = answer.value();
    got.error = answer.error();
    got.on_file_thread = answer.on_file_thread();
    return got;
  }

  // True when the write succeeded. The error itself is dropped, so a test that needs its code has
  // to call setMeta directly.
  bool Set(const std::string& media_id, const Meta& meta) {
    Answer<im_test::Done> answer;
    IMFileService::setMeta(media_id, meta, im_test::OnDone(answer),
                           [&answer](ErrorResult error) { answer.OnFailure()(error); });
    EXPECT_TRUE(answer.Wait());
    return answer.succeeded();
  }

  // The getMeta server answers `body` as it is.
  void Reply(const std::string& body) {
    // The body is captured by value because the handler runs after Reply has returned. It ignores
    // the request, so any media id gets this answer, and a later Reply puts its own body in place.
    davidi_testing::SetRpcHandler("/r/File/getMeta",
                                  [body](const std::vector<unsigned char>&, ostrel::yorb::OVXStringMap*,
                                         std::vector<unsigned char>* response, ostrel::yorb::OVXError*) {
                                    response->assign(body.begin(), body.end());
                                    return true;
                                  });
  }
};

// Takes ints because values above 0x7F would be a narrowing error in a list of signed chars.
// Building the string byte by byte also keeps zero bytes, which a C string literal would end at.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes)
    out.push_back(static_cast<char>(b));
  return out;
}

// Entries the uploader wrote are read by another user who holds the file's id; the server knows no "m1", but the
// request for it is the documented one.
TEST_F(IMFileServiceTest, EntriesWrittenByOneUserAreReadByAnotherWithTheFixedRequest) {
  const std::string id = PlainUpload("entries.txt", "a file with entries");
  // Taken after the upload, so whatever requests that made stay out of the slice checked below.
  const size_t before = davidi_testing::RpcRequests().size();
  // The third entry is never asked for: the read below must return exactly the two named keys.
  ASSERT_TRUE(Set(id, {{"cwk", "Y3dr"}, {"acl", "YWNs"}, {"other", "x"}}));
  BeBob();
  Got answer = Get(id, {"cwk", "acl"});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ((Meta{{"acl", "YWNs"}, {"cwk", "Y3dr"}}), answer.meta);
  EXPECT_FALSE(answer.on_file_thread);
  EXPECT_FALSE(Get("m1", {"cwk", "acl"}).ok) << "no such file";

  const std::vector<davidi_testing::RpcRequest> all = davidi_testing::RpcRequests();
  // The slice relies on the log only growing; a log shorter than the offset would put the start
  // past the end.
  const std::vector<davidi_testing::RpcRequest> requests(all.begin() + before, all.end());
  // One write and two reads, the second being the failed one for "m1". Fatal, because the checks
  // below index up to requests[2].
  ASSERT_EQ(3u, requests.size());
  EXPECT_EQ("/r/File/setMeta", requests[0].path);
  EXPECT_EQ("1001", requests[0].uid);
  EXPECT_EQ("/r/File/getMeta", requests[1].path);
  EXPECT_EQ("1002", requests[1].uid);
  for (const davidi_testing::RpcRequest& request : requests) {
    EXPECT_EQ(ostrel::yorb::RPC_DATA_TYPE_MSGPACK, request.header.data_type);
    EXPECT_FALSE(request.header.enable_retry);
    EXPECT_EQ(40000, request.header.timeout_ms);
    EXPECT_EQ((ostrel::yorb::OVXStringMap{{"vx", "p"}}), request.header.kv_params);
  }
  // The documented 25 bytes of getMeta("m1", {cwk, acl}).
  const std::string body(requests[2].body.begin(), requests[2].body.end());
  EXPECT_EQ(Bytes({0x83, 0x01, 0xA2, 0x6D, 0x31, 0x02, 0x92, 0xA3, 0x63, 0x77, 0x6B, 0xA3, 0x61,
                   0x63, 0x6C, 0x03, 0xA8, 0x63, 0x61, 0x6C, 0x65, 0x6E, 0x64, 0x61, 0x72}),
            body);

  // Not const, since unpackb takes a pointer to a mutable string.
  std::string set_body(requests[0].body.begin(), requests[0].body.end());
  SetMetaRequest sent;
  ASSERT_TRUE(sent.unpackb(&set_body));
  EXPECT_EQ(id, sent.mediaId());
  EXPECT_EQ("calendar", sent.bizType());
  EXPECT_FALSE(sent.has_bizEntity());
}

TEST_F(IMFileServiceTest, EmptyKeyListIsSentAsAnEmptyArray) {
  const std::string id = PlainUpload("no-keys.txt", "a file");
  const size_t before = davidi_testing::RpcRequests().size();
  Got answer = Get(id, {});
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(answer.meta.empty());
  const std::vector<davidi_testing::RpcRequest> all = davidi_testing::RpcRequests();
  const std::vector<davidi_testing::RpcRequest> requests(all.begin() + before, all.end());
  ASSERT_EQ(1u, requests.size());
  const std::string body(requests[0].body.begin(), requests[0].body.end());
  // Looks for the pair anywhere in the body, so the test does not depend on the length of the
  // media id before it.
  EXPECT_NE(std::string::npos, body.find(Bytes({0x02, 0x90})));
}

TEST_F(IMFileServiceTest, RepliesDecideByThePresenceOfTheEntries) {
  // A failing case leaves its meta empty and is held to the fixed error instead. In the
  // "\xC1garbage" body the hex escape stops at 'g', which is not a hex digit, so the first byte is
  // 0xC1 and the text follows.
  struct Case {
    const char* label;
    std::string body;
    bool ok;
    Meta meta;
  } cases[] = {
      {"empty body", "", false, {}},
      {"not MessagePack", "\xC1garbage", false, {}},
      {"entries present but empty", Bytes({0x81, 0x02, 0x80}), true, {}},
      {"nil value keeps the entries absent", Bytes({0x81, 0x02, 0x81, 0xA1, 'a', 0xC0}), false, {}},
      {"cut off after the entries", Bytes({0x83, 0x02, 0x81, 0xA1, 'a', 0xA1, 'b', 0x01}), true, {{"a", "b"}}},
      {"nil record", Bytes({0xC0}), false, {}},
  };
  for (const Case& c : cases) {
    Reply(c.body);
    Got answer = Get("m3", {"a"});
    // A reply that breaks off partway must still end in a single callback, not a success followed
    // by a failure.
    EXPECT_EQ(1, answer.answers) << c.label;
    EXPECT_EQ(c.ok, answer.ok) << c.label;
    if (c.ok) {
      EXPECT_EQ(c.meta, answer.meta) << c.label;
    } else {
      EXPECT_EQ(-1, answer.error.code()) << c.label;
      EXPECT_EQ("no metaInfo", answer.error.reasonA()) << c.label;
    }
  }
}

TEST_F(IMFileServiceTest, EngineFailuresCarryTheCodeNegated) {
  ostrel::yorb::OVXError error;
  error.code = 504;
  error.reason = "server busy";
  error.domain = ostrel::yorb::OVX_ERR_DOMAIN_SERVER;
  // The engine's 504 must reach the caller as -504, with the reason text unchanged.
  davidi_testing::FailNextCall("OVXRpcService::Request", error);
  Got answer = Get("m4", {"cwk"});
  ASSERT_TRUE(!answer.ok);
  EXPECT_EQ(-504, answer.error.code());
  EXPECT_EQ("server busy", answer.error.reasonA());

  // The write reports a refusal to callers that listen.
  davidi_testing::FailNextCall("OVXRpcService::Request", error);
  EXPECT_FALSE(Set("m4", {{"cwk", "x"}}));
}

TEST_F(IMFileServiceTest, WithoutAnIMManagerTheReadStillAnswers) {
  // Only the service loses its manager; the fixture still owns both users, so the barriers in Get
  // keep working.
  IMService::Instance().SetOVXManager(nullptr);
  Got answer = Get("m5", {"cwk"});
  ASSERT_TRUE(!answer.ok);
  EXPECT_EQ(-1, answer.error.code());
  // The whole log is checked, with no offset, because this test uploads nothing first: the read
  // has to fail before any request goes out.
  EXPECT_TRUE(davidi_testing::RpcRequests().empty());
}

}  // namespace
}  // namespace file_test
}  // namespace biz
