// Media fetching over the local media server: copies of messages with their local paths and sizes, list
// fetches with duplicate and failing ids, and the synchronous forms.
#include "biz/im/fetch_message_media_manager.h"

#include <string>
#include <vector>

#include "biz/im/tests/files/im_file_fixture.h"

namespace biz {
namespace file_test {
namespace {

using ostrel::yorb::OVXMessage;
using PathMap = FetchMessageMediaManager::PathMap;

// Fixture for the media fetch tests. The manager is one shared instance, so a wait limit changed
// by a test would carry over into the tests that run after it.
class FetchMessageMediaTest : public ImFileTest {
 protected:
  // Puts the default limit back before the base class tears down. Without this the 200 ms set by
  // the last test could cut short a synchronous fetch elsewhere in the same process.
  void TearDown() override {
    FetchMessageMediaManager::Instance().set_sync_wait_limit(FetchMessageMediaManager::kSyncWaitLimit);
    ImFileTest::TearDown();
  }

  // Builds an id that is well formed but that no test uploads. It gets past the id parsing and
  // fails only at the server, unlike a string such as "bad", which is no media id at all.
  std::string MissingId() {
    MediaId missing;
    missing.media_id_type = IMAGE_PNG;
    missing.sequence = 424242;
    return MediaIdManager::TransferToMediaId(missing);
  }
};

// Image message with nothing but a media id. The extension is where the tests put the picture's
// size, as decimal text.
OVXMessage Image(const std::string& media_id, const ostrel::yorb::OVXStringMap& extension = {}) {
  OVXMessage msg;
  msg.content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  msg.content.image_content.media_id = media_id;
  msg.extension = extension;
  return msg;
}

// Video message with separate ids for the clip and its cover. Either may be an id that cannot be
// fetched, or empty.
OVXMessage Video(const std::string& media_id, const std::string& cover_id,
                 const ostrel::yorb::OVXStringMap& extension = {}) {
  OVXMessage msg;
  msg.content.content_type = ostrel::yorb::CONTENT_TYPE_VIDEO;
  msg.content.video_content.media_id = media_id;
  msg.content.video_content.cover_media_id = cover_id;
  msg.extension = extension;
  return msg;
}

TEST_F(FetchMessageMediaTest, MessagesComeBackWithTheirLocalPathsAndSizes) {
  const std::string picture = PlainUpload("picture.png", "png bytes");
  const std::string clip = PlainUpload("clip.mp4", "mp4 bytes");
  const std::string cover = PlainUpload("cover.jpg", "jpg bytes");
  BeBob();
  FetchMessageMediaManager& fetch = FetchMessageMediaManager::Instance();

  // The size travels as text in the extension and arrives as numbers in the content, "64" and "48"
  // becoming 64 and 48. The fetch writes into the very message it is given.
  OVXMessage image = Image(picture, {{"image_width", "64"}, {"image_height", "48"}});
  ASSERT_TRUE(fetch.FetchMessageMediaSync(image));
  EXPECT_EQ("png bytes", ReadAll(image.content.image_content.local_path));
  // The file lies directly in Bob's own folder, since he is the user logged in when the fetch
  // runs.
  EXPECT_EQ(bob_dir_, std::filesystem::path(image.content.image_content.local_path).parent_path().string());
  EXPECT_EQ(64, image.content.image_content.width);
  EXPECT_EQ(48, image.content.image_content.height);

  // Without size entries an image keeps 0 by 0. Videos differ here: they fall back to a default
  // size.
  OVXMessage unsized = Image(picture);
  ASSERT_TRUE(fetch.FetchMessageMediaSync(unsized));
  EXPECT_EQ(0, unsized.content.image_content.width);
  EXPECT_EQ(0, unsized.content.image_content.height);

  OVXMessage video = Video(clip, cover);
  ASSERT_TRUE(fetch.FetchMessageMediaSync(video));
  EXPECT_EQ("mp4 bytes", ReadAll(video.content.video_content.local_path));
  EXPECT_EQ("jpg bytes", ReadAll(video.content.video_content.cover_local_path));

  // The audio message borrows the id of the uploaded clip: the content type of the message decides
  // which path field is filled, not the kind of file that was uploaded.
  OVXMessage audio;
  audio.content.content_type = ostrel::yorb::CONTENT_TYPE_AUDIO;
  audio.content.audio_content.media_id = clip;
  ASSERT_TRUE(fetch.FetchMessageMediaSync(audio));
  EXPECT_EQ("mp4 bytes", ReadAll(audio.content.audio_content.local_path));

  OVXMessage geo;
  geo.content.content_type = ostrel::yorb::CONTENT_TYPE_GEO;
  geo.content.geo_content.pic_media_id = picture;
  ASSERT_TRUE(fetch.FetchMessageMediaSync(geo));
  EXPECT_EQ("png bytes", ReadAll(geo.content.geo_content.pic_local_path));
}

// A video whose clip is missing and whose cover id is empty still counts as fetched. Its local
// path stays empty, so a true result does not prove that there is a file.
TEST_F(FetchMessageMediaTest, VideosNeverFailAndTakeTheirSizeFromTheExtension) {
  // The default 480 by 360 applies only when neither side has a value, and an empty string counts
  // as no value. With a width of "640" alone the default is not mixed in: the height becomes 0,
  // not 360.
  struct Case {
    ostrel::yorb::OVXStringMap extension;
    int32_t width;
    int32_t height;
  } cases[] = {
      {{}, 480, 360},
      {{{"video_width", ""}, {"video_height", ""}}, 480, 360},
      {{{"video_width", "640"}}, 640, 0},
      {{{"video_width", "1280"}, {"video_height", "720"}}, 1280, 720},
  };
  for (const Case& c : cases) {
    OVXMessage video = Video(MissingId(), "", c.extension);
    ASSERT_TRUE(FetchMessageMediaManager::Instance().FetchMessageMediaSync(video));
    EXPECT_EQ("", video.content.video_content.local_path);
    EXPECT_EQ(c.width, video.content.video_content.width);
    EXPECT_EQ(c.height, video.content.video_content.height);
  }
}

// Images fail where videos do not. An id the server lacks and a text that is no id end in the same
// code and reason, so a caller cannot tell them apart.
TEST_F(FetchMessageMediaTest, OtherMediaFailsWithTheMessageUnchanged) {
  struct Case {
    OVXMessage msg;
    int code;
    std::string reason;
  } cases[] = {{Image(MissingId()), -3, "FetchMedia failed"}, {Image("not a media id"), -3, "FetchMedia failed"}};
  for (Case& c : cases) {
    Answer<OVXMessage> answer;
    FetchMessageMediaManager::Instance().FetchMessageMedia(c.msg, answer.OnSuccess(), answer.OnFailure());
    ASSERT_TRUE(answer.Wait());
    EXPECT_EQ(c.code, answer.error().code());
    EXPECT_EQ(c.reason, answer.error().reasonA());
    // The synchronous form writes into its argument, so it works on a copy. The empty path
    // afterwards shows that a failed fetch leaves no half-filled message.
    OVXMessage copy = c.msg;
    EXPECT_FALSE(FetchMessageMediaManager::Instance().FetchMessageMediaSync(copy));
    EXPECT_EQ("", copy.content.image_content.local_path);
  }
  // A text message has no media to fetch. It gets its own code, -4, and the failure arrives before
  // the call returns, so the count is checked without waiting.
  OVXMessage text;
  text.content.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
  Answer<OVXMessage> refused;
  FetchMessageMediaManager::Instance().FetchMessageMedia(text, refused.OnSuccess(), refused.OnFailure());
  ASSERT_EQ(1, refused.answers());  // at once
  EXPECT_EQ(-4, refused.error().code());
  EXPECT_EQ("not support message type", refused.error().reasonA());
  EXPECT_FALSE(FetchMessageMediaManager::Instance().FetchMessageMediaSync(text));
}

TEST_F(FetchMessageMediaTest, ListsAnswerOnceWithTheIdsThatCameAndEmptyListsAtOnce) {
  const std::string a = PlainUpload("a.txt", "a");
  const std::string b = PlainUpload("b.txt", "b");
  BeBob();
  PathMap paths;
  // Four ids go in and two paths come out: the repeated id shares one entry, and the missing one
  // is left out without spoiling the others.
  FetchMessageMediaManager::Instance().FetchMediaSync(false, {a, MissingId(), b, a}, paths);
  ASSERT_EQ(2u, paths.size());
  EXPECT_EQ("a", ReadAll(paths.at(a)));
  EXPECT_EQ("b", ReadAll(paths.at(b)));

  paths.clear();
  // When every id fails the call still returns, with an empty map. The list form has no failure
  // result, so callers find failed ids by their absence.
  FetchMessageMediaManager::Instance().FetchMediaSync(false, {MissingId(), "bad"}, paths);
  EXPECT_TRUE(paths.empty());

  Answer<PathMap> empty;
  FetchMessageMediaManager::Instance().FetchMedia(false, std::vector<std::string>(), empty.OnSuccess());
  EXPECT_EQ(1, empty.answers());
  EXPECT_TRUE(empty.value().empty());
  // The leftover entry shows that the output map is emptied even for an empty list. A caller may
  // reuse a map without clearing it first.
  paths[a] = "stale";
  FetchMessageMediaManager::Instance().FetchMediaSync(false, {}, paths);
  EXPECT_TRUE(paths.empty());
}

TEST_F(FetchMessageMediaTest, SynchronousWaitEndsAtItsLimitWhenNoAnswerComes) {
  const std::string held = PlainUpload("held.png", "held bytes");
  const std::string other = PlainUpload("other.png", "other bytes");
  BeBob();
  // From here on the server keeps media requests open, so both synchronous calls below can end
  // only through the wait limit.
  hold_media_ = true;
  // Short enough to keep the test quick. The limit applies to each call, so the two waits together
  // take about 400 ms.
  FetchMessageMediaManager::Instance().set_sync_wait_limit(std::chrono::milliseconds(200));
  OVXMessage image = Image(held);
  EXPECT_FALSE(FetchMessageMediaManager::Instance().FetchMessageMediaSync(image));
  EXPECT_EQ("", image.content.image_content.local_path);
  // A different file from the one above, so this request cannot be answered from, or joined to,
  // the fetch still under way.
  PathMap paths;
  FetchMessageMediaManager::Instance().FetchMediaSync(false, {other}, paths);
  EXPECT_TRUE(paths.empty());
  // The late answers find nothing of the finished calls to touch. A request that reaches the server only now
  // (a slow machine) is answered at once rather than held.
  hold_media_ = false;
  // The flag has to be cleared before this call. In the reverse order a request arriving between
  // the two steps would be held with nobody left to release it.
  server_->ReleaseAll();
  // Giving up on the wait does not cancel the fetch: both files still end up among the stored
  // media. Waiting for them also keeps the test from tearing down the server while the downloads
  // are running.
  ASSERT_TRUE(biz_testing::WaitUntil([&] {
    return MediaIdManager::Instance().HasMediaFile(held, "origin") &&
           MediaIdManager::Instance().HasMediaFile(other, "origin");
  }));
}

}  // namespace
}  // namespace file_test
}  // namespace biz
