// Cloud-disk file messages: the entry lookup on the local gateway, each kind of reply, and the download of the
// entry's file with the keys the entry carries.
#include <string>
#include <vector>

#include "biz/im/im_file_downloader.h"
#include "biz/im/im_file_service.h"
#include "biz/im/im_file_uploader.h"
#include "biz/im/im_message_util.h"
#include "biz/im/tests/files/im_file_fixture.h"
#include "biz/testing/log_file.h"

namespace biz {
namespace file_test {
namespace {

using ostrel::yorb::OVXMessage;

// Used both to set the reply and to check which path the client really asked for.
const char kDentryPath[] = "/api/zelldisk/v1/dentry/info";

// The attachments text goes into the message unparsed, so the tests can pass broken JSON as easily
// as a proper entry.
OVXMessage DiskMessage(const std::string& attachments, const ostrel::yorb::OVXStringMap& extension = {}) {
  OVXMessage msg;
  msg.cid = "1001:1002";
  msg.content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  msg.content.custom_content.type = kMsgContentTypeOnlineSafetyFile;
  msg.content.custom_content.binary_data = attachments;
  msg.extension = extension;
  return msg;
}

// The lookup is made with spaceId and dentryId. The values 88 and d9 are looked for again in the
// request the server receives.
const char kEntry[] = R"({"attachments":[{"extension":{"fileName":"f.txt","spaceId":"88","dentryId":"d9"}}]})";

// What the callbacks of one download reported. The id starts at -1 because 0 is a value that
// failures really report; -1 left over would mean that no final callback ran.
struct Outcome {
  std::vector<long> created;
  bool ok = false;
  long id = -1;
  int code = 0;
  std::string reason;
};

class CloudDiskDownloadTest : public ImFileTest {
 protected:
  // Runs one download to its end and gathers its callbacks. They hold references to locals of this
  // function, so it must not return before the final callback has come.
  Outcome Save(const OVXMessage& msg, const std::string& path) {
    Outcome outcome;
    std::mutex mutex;
    Answer<long> done;
    IMFileDownloader::Instance().DownloadFile(
        msg, path,
        [&](long id) {
          std::lock_guard<std::mutex> lock(mutex);
          outcome.created.push_back(id);
        },
        nullptr,
        [&](long id) {
          {
            // The lock is confined to this block so that it is released before the waiting thread
            // is woken; that thread takes the same mutex next.
            std::lock_guard<std::mutex> lock(mutex);
            outcome.ok = true;
            outcome.id = id;
          }
          done.OnSuccess()(id);
        },
        [&](long id, const ErrorResult& error) {
          {
            std::lock_guard<std::mutex> lock(mutex);
            outcome.id = id;
            outcome.code = error.code();
            outcome.reason = error.reasonA();
          }
          // Failure also goes through OnSuccess: here the Answer only signals that the download
          // has ended, while the ok field says how.
          done.OnSuccess()(id);
        });
    EXPECT_TRUE(done.Wait());
    std::lock_guard<std::mutex> lock(mutex);
    return outcome;
  }

  // Sets the answer for the next entry lookup. The route also has the server check the request as
  // a gateway call, which is what signature_verified reports later.
  void Serve(const std::string& body) {
    server_->Route(kDentryPath, gateway::Check::kGateway, gateway::Reply::Json(body));
  }
};

// Each reply is refused for a different reason, and none leads to a transfer. The service's code
// comes back negated, "404" as -404, and only its leading digits count, so "12ab" gives -12.
// Replies without a usable service code give 0; the gateway's errorCode 9 is not passed on. A
// success given as text does not count as true.
TEST_F(CloudDiskDownloadTest, RepliesThatFindNoEntryFailWithoutADownload) {
  struct Case {
    const char* label;
    std::string body;
    int code;
    std::string reason;
  } cases[] = {
      {"not JSON", "<html>", 0, "json parse error"},
      {"gateway refused", R"({"success":false,"errorCode":9})", 0, "gateway error "},
      {"success as text", R"({"success":"true","content":{"success":true}})", 0, "gateway error "},
      {"service refused",
       R"({"success":true,"content":{"success":false,"responseCode":"404","responseMessage":"gone"}})", -404, "gone"},
      {"service code with letters", R"({"success":true,"content":{"responseCode":"12ab","responseMessage":"x"}})", -12,
       "x"},
  };
  for (const Case& c : cases) {
    Serve(c.body);
    const Outcome outcome = Save(DiskMessage(kEntry), dest("disk.txt"));
    EXPECT_FALSE(outcome.ok) << c.label;
    // No create callback comes, and the failure carries id 0, because no transfer was begun.
    EXPECT_TRUE(outcome.created.empty()) << c.label;
    EXPECT_EQ(0, outcome.id) << c.label;
    EXPECT_EQ(c.code, outcome.code) << c.label;
    EXPECT_EQ(c.reason, outcome.reason) << c.label;
  }
  // The last request stands for all of them, as every case sends the same entry. Note the renamed
  // field: the entry's dentryId is sent as plain "id".
  const std::vector<gateway::ReceivedRequest> requests = server_->requests();
  ASSERT_FALSE(requests.empty());
  const gateway::ReceivedRequest& last = requests.back();
  EXPECT_EQ(kDentryPath, last.path);
  EXPECT_TRUE(last.signature_verified);
  EXPECT_EQ("88", last.field("spaceId"));
  EXPECT_EQ("d9", last.field("id"));
  EXPECT_FALSE(last.field("access_token").empty());
}

// The information log can be uploaded to the server: the entry and the disk's replies name the user's files.
TEST_F(CloudDiskDownloadTest, EntriesAndRepliesStayOutOfTheLog) {
  // An invented word that turns up nowhere else, so finding it in the log can only mean that an
  // entry or a reply was written there.
  const std::string marker = "Quillfeather";
  biz_testing::ScopedLogFile log;
  ASSERT_TRUE(log.opened());
  const std::string entry =
      R"({"attachments":[{"extension":{"fileName":")" + marker + R"(.txt","spaceId":"88","dentryId":"d9"}}]})";
  // One body for each place where a reply can fail: parsing, the gateway and the service. The word
  // sits in the part of each that would be tempting to log.
  const std::string bodies[] = {
      "<html>" + marker,
      R"({"success":false,"errorMessage":")" + marker + R"("})",
      R"({"success":true,"content":{"success":false,"responseCode":"404","responseMessage":")" + marker + R"("}})",
  };
  for (const std::string& body : bodies) {
    Serve(body);
    EXPECT_FALSE(Save(DiskMessage(entry), dest("disk.txt")).ok) << body;
  }
  const std::string text = log.Read();
  // These fixed texts must be present. Otherwise an empty or unopened log would pass the check for
  // the marker below.
  for (const char* line :
       {"DownloadFileForDiskCompatible : ", "json parse error. ", "gateway error. ", "content error. "})
    EXPECT_NE(std::string::npos, text.find(line)) << line;
  EXPECT_EQ(std::string::npos, text.find(marker)) << text;
}

// An entry without a dentryId, an empty list and text that is not JSON all give the same reason.
TEST_F(CloudDiskDownloadTest, MalformedMessagesFailBeforeTheGateway) {
  const char* malformed[] = {
      R"({"attachments":[{"extension":{"spaceId":"88"}}]})",
      R"({"attachments":[]})",
      "not json",
  };
  for (const char* custom : malformed) {
    const Outcome outcome = Save(DiskMessage(custom), dest("disk.txt"));
    EXPECT_EQ(0, outcome.code) << custom;
    EXPECT_EQ("wrong message format", outcome.reason) << custom;
    EXPECT_TRUE(outcome.created.empty()) << custom;
  }
  // Looking at the server's own list proves that the message was refused locally, not after a
  // lookup that failed.
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(CloudDiskDownloadTest, EntryFileIsDecryptedWithTheEntrysTopLevelKeys) {
  ActivateCrypto();
  std::string acl, cwk;
  const std::string id = EncryptedUpload("disk.txt", "a file kept on the cloud disk", &acl, &cwk);

  // params carries only an access list, so the top-level pair is used.
  const std::string extra =
      R"({"encrypted":true,"params":{"acl":"d3Jvbmc="},"acl":")" + acl + R"(","cwk":")" + cwk + R"("})";
  // The entry's extra field is a JSON text stored as a string inside the outer JSON, so its quotes
  // must be escaped. No other character in it needs that: Base64 contains no backslashes.
  std::string escaped;
  for (char c : extra)
    escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
  Serve(R"({"success":true,"content":{"success":true,"responseCode":"0","data":{"mediaId":")" + id + R"(","extra":")" +
        escaped + R"("}}})");
  BeBob();
  // The message only marks the file as encrypted and gives no keys. A readable result therefore
  // proves that the keys came from the entry.
  const Outcome outcome =
      Save(DiskMessage(kEntry, {{"encryptionMetas", R"({"file":{"encrypted":true}})"}}), dest("from-disk.txt"));
  ASSERT_TRUE(outcome.ok) << outcome.reason;
  ASSERT_EQ(1u, outcome.created.size());
  // One create callback, whose id is also the one reported at the end, so a caller can match the
  // two.
  EXPECT_EQ(outcome.created[0], outcome.id);
  EXPECT_EQ("a file kept on the cloud disk", ReadAll(dest("from-disk.txt")));
}

}  // namespace
}  // namespace file_test
}  // namespace biz
