/*
 * Pins down the basic CEF types that other code builds on: reference counting with deletion on a
 * chosen thread, locks, time and rectangle values, stream readers, process messages and images.
 * Each test makes its own objects and shares no state with the others. The threading test holds a
 * worker back with a gate to fix which thread drops the last reference. The image test builds
 * minimal file headers in memory, enough for the sizes to be read from them.
 */
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "include/base/cef_lock.h"
#include "include/base/cef_ref_counted.h"
#include "include/cef_image.h"
#include "include/cef_process_message.h"
#include "include/cef_stream.h"
#include "include/internal/cef_linux.h"
#include "include/wrapper/cef_byte_read_handler.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/cef_value_json.h"
#include "platform/cef/tests/test_gate.h"

namespace {

// Records the thread it is deleted on.
class UiOwned : public cef_base::RefCountedThreadSafe<UiOwned, CefDeleteOnUIThread> {
 public:
  explicit UiOwned(std::atomic<int>* deleted_on_ui) : deleted_on_ui_(deleted_on_ui) {}

 private:
  // The destructor is private, so a stray delete does not compile; the deletion trait needs
  // friendship to reach it.
  friend struct CefDeleteOnThread<TID_UI>;
  ~UiOwned() { *deleted_on_ui_ = CefCurrentlyOn(TID_UI) ? 1 : 2; }

  std::atomic<int>* deleted_on_ui_;
};

TEST(CefBaseTypesTest, LastReleaseOnAWorkerDeletesOnTheUiThread) {
  std::atomic<int> deleted{0};  // 1: on the UI thread, 2: elsewhere
  cef_base::scoped_refptr<UiOwned> owned = new UiOwned(&deleted);
  TestGate gate;
  // The task's copy is released on the worker, after ours.
  ASSERT_TRUE(CefPostTask(TID_FILE, [held = owned, &gate] { gate.Wait(); }));
  // The worker still waits at the gate with its own copy, so this release cannot be the last one.
  // Opening the gate first would leave it to chance which thread deletes.
  owned = nullptr;
  gate.Open();
  // Once the worker's queue is flushed, the task has ended and its copy is gone. This also keeps
  // `gate`, captured by reference, alive for as long as the task uses it.
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE));
  EXPECT_EQ(0, deleted.load());  // posted to the UI thread, which has not run yet
  ASSERT_TRUE(cef_testing::RunUIUntil([&deleted] { return deleted != 0; }));
  EXPECT_EQ(1, deleted.load());

  // Released last on the UI thread itself: deleted at once.
  std::atomic<int> at_once{0};
  cef_base::scoped_refptr<UiOwned> local = new UiOwned(&at_once);
  local = nullptr;
  EXPECT_EQ(1, at_once.load());
}

TEST(CefBaseTypesTest, LockExcludesAndAutoUnlockReleases) {
  cef_base::Lock lock;
  // A plain int on purpose: without mutual exclusion, increments from the two threads would get
  // lost and the sum would fall short of 200000.
  int counter = 0;
  std::thread other([&] {
    for (int i = 0; i < 100000; ++i) {
      cef_base::AutoLock hold(lock);
      ++counter;
    }
  });
  for (int i = 0; i < 100000; ++i) {
    cef_base::AutoLock hold(lock);
    ++counter;
  }
  other.join();
  EXPECT_EQ(200000, counter);
  cef_base::AutoLock hold(lock);
  lock.AssertAcquired();
  {
    cef_base::AutoUnlock unlock(lock);
    // Try succeeds only if AutoUnlock really let go of the lock. The Release after it is needed
    // because AutoUnlock takes the lock again at the end of the block, and the lock is not
    // recursive.
    EXPECT_TRUE(lock.Try());
    lock.Release();
  }
  lock.AssertAcquired();
}

TEST(CefBaseTypesTest, TimeRectAndWindowInfo) {
  CefTime time;
  // In UTC this is 2023-11-14 22:13:20, and the fraction .25 becomes 250 milliseconds. The value
  // survives the way back exactly, since .25 has an exact binary form.
  time.SetDoubleT(1700000000.25);
  EXPECT_EQ(2023, time.year);
  EXPECT_EQ(11, time.month);
  EXPECT_EQ(14, time.day_of_month);
  EXPECT_EQ(22, time.hour);
  EXPECT_EQ(13, time.minute);
  EXPECT_EQ(20, time.second);
  EXPECT_EQ(250, time.millisecond);
  EXPECT_DOUBLE_EQ(1700000000.25, time.GetDoubleT());

  CefRect rect(10, 20, 300, 200);
  EXPECT_TRUE(rect.Contains(10, 20));
  // The right edge is outside: x runs from 10 up to 309, as 10 + 300 = 310.
  EXPECT_FALSE(rect.Contains(310, 20));
  EXPECT_TRUE(CefRect(0, 0, 0, 5).IsEmpty());
  CefWindowInfo info;
  info.SetAsChild(0x4a00007, rect);
  EXPECT_EQ(0x4a00007u, info.parent_window);
  EXPECT_EQ(300u, info.width);
  EXPECT_EQ(20u, info.y);
}

TEST(CefStreamTest, FileDataAndHandlerReaders) {
  char path[] = "/tmp/cef_stream_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(path, std::ios::binary) << "0123456789";
  CefRefPtr<CefStreamReader> file = CefStreamReader::CreateForFile(path);
  // The name is gone before the first read, so the reader must not need the path again.
  unlink(path);
  ASSERT_TRUE(file);
  EXPECT_FALSE(CefStreamReader::CreateForFile("/nonexistent/file"));

  std::string bytes = "0123456789";
  CefRefPtr<CefStreamReader> data = CefStreamReader::CreateForData(&bytes[0], bytes.size());
  bytes = "changed!!!";  // the data reader copied
  ASSERT_TRUE(data);

  for (CefRefPtr<CefStreamReader> reader : {file, data}) {
    char buffer[16] = {};
    EXPECT_EQ(2u, reader->Read(buffer, 4, 2));  // two whole items of 4
    EXPECT_EQ("01234567", std::string(buffer, 8));
    EXPECT_EQ(8, reader->Tell());
    EXPECT_FALSE(reader->Eof());
    // Three before the end of ten bytes is offset 7. Asking for 16 items then gives the three that
    // are left and sets end of file, which reading exactly up to offset 8 above did not.
    EXPECT_EQ(0, reader->Seek(-3, SEEK_END));
    EXPECT_EQ(3u, reader->Read(buffer, 1, 16));
    EXPECT_EQ("789", std::string(buffer, 3));
    EXPECT_TRUE(reader->Eof());
    EXPECT_EQ(0, reader->Seek(2, SEEK_SET));
    EXPECT_EQ(1u, reader->Read(buffer, 1, 1));
    EXPECT_EQ('2', buffer[0]);
  }
  // The byte handler refuses seeks outside its bytes and keeps its source alive.
  class Source : public CefBaseRefCounted {
   public:
    explicit Source(bool* gone) : gone_(gone) {}
    ~Source() override { *gone_ = true; }
    const unsigned char bytes[3] = {'a', 'b', 'c'};

   private:
    bool* gone_;
    IMPLEMENT_REFCOUNTING(Source);
  };
  bool gone = false;
  CefRefPtr<Source> source = new Source(&gone);
  CefRefPtr<CefStreamReader> handler_reader =
      CefStreamReader::CreateForHandler(new CefByteReadHandler(source->bytes, 3, source.get()));
  // From here on the handler's reference alone keeps the source, and so the bytes, alive.
  source = nullptr;
  EXPECT_FALSE(gone);
  // Offset 4 lies beyond the three bytes and -1 before them; both refused seeks leave the position
  // at 0.
  EXPECT_EQ(-1, handler_reader->Seek(4, SEEK_SET));
  EXPECT_EQ(-1, handler_reader->Seek(-1, SEEK_CUR));
  EXPECT_EQ(0, handler_reader->Tell());
  char buffer[4];
  EXPECT_EQ(3u, handler_reader->Read(buffer, 1, 4));
  handler_reader = nullptr;
  EXPECT_TRUE(gone);
}

TEST(CefProcessMessageTest, CopyIsDeep) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("vonmir_jsapi_rpc_msg_id");
  message->GetArgumentList()->SetInt(0, 7);
  message->GetArgumentList()->SetList(1, CefListValue::Create());
  CefRefPtr<CefProcessMessage> copy = message->Copy();
  // Changes the nested list after the copy; a shallow copy would show "later" inside the inner
  // brackets.
  message->GetArgumentList()->GetList(1)->SetString(0, "later");
  EXPECT_EQ("vonmir_jsapi_rpc_msg_id", copy->GetName().ToString());
  EXPECT_EQ("[7,[]]", cef_testing::ToJson(copy->GetArgumentList()));
}

TEST(CefImageTest, SizesFromPngAndJpegHeaders) {
  // A PNG signature and IHDR of 40 x 30 pixels, and one of 80 x 60 for scale 2.
  auto png = [](unsigned width, unsigned height) {
    // The length is given because the literal contains zero bytes, at which a plain conversion
    // would stop.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores sizes with the highest byte first, so 40 becomes 00 00 00 28 in hex.
    for (unsigned value : {width, height})
      for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    bytes += std::string("\x08\x06\0\0\0", 5);
    return bytes;
  };
  CefRefPtr<CefImage> image = CefImage::CreateImage();
  EXPECT_TRUE(image->IsEmpty());
  // Sizes count after division by the scale: 80 x 60 at scale 2 is 40 x 30 and fits, while 81 x 60
  // at scale 3 is 27 x 20 and does not.
  std::string one = png(40, 30), two = png(80, 60), odd = png(81, 60);
  EXPECT_TRUE(image->AddPNG(1.0f, one.data(), one.size()));
  EXPECT_TRUE(image->AddPNG(2.0f, two.data(), two.size()));
  EXPECT_FALSE(image->AddPNG(3.0f, odd.data(), odd.size()));  // another size at scale 1
  EXPECT_FALSE(image->AddPNG(1.0f, "not a png", 9));
  EXPECT_EQ(40u, image->GetWidth());
  EXPECT_EQ(30u, image->GetHeight());
  EXPECT_TRUE(image->HasRepresentation(2.0f));
  int width = 0, height = 0;
  // No representation has scale 1.8; the one for scale 2 is chosen, and the size comes back in its
  // pixels, 80 wide.
  CefRefPtr<CefBinaryValue> best = image->GetAsPNG(1.8f, true, width, height);
  ASSERT_TRUE(best);
  EXPECT_EQ(80, width);
  EXPECT_EQ(two.size(), best->GetSize());

  // A baseline JPEG: SOI, an APP0 segment, then SOF0 with height 16 and width 24.
  const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF,
                                0xC0, 0x00, 0x0B, 0x08, 0x00, 0x10, 0x00, 0x18, 0x01};
  // The APP0 length of 4 includes its own two bytes, so a parser that steps over it correctly
  // lands on FF C0. There 00 10 is the height and 00 18 the width.
  CefRefPtr<CefImage> photo = CefImage::CreateImage();
  EXPECT_TRUE(photo->AddJPEG(1.0f, jpeg, sizeof jpeg));
  EXPECT_EQ(24u, photo->GetWidth());
  EXPECT_EQ(16u, photo->GetHeight());
  // The image holds a JPEG representation alone, and it is not offered as PNG.
  EXPECT_FALSE(photo->GetAsPNG(1.0f, true, width, height));
}

}  // namespace
