// The client's picture decoders, each a real process of the program the build puts beside the tests: pictures come
// back as the reader decides them, fitted, their pixels read where the decoder wrote them; a decoder killed in the
// middle of a decode, one past its memory limit or its time limit, and one taken over by its picture (a decoder of
// the tests' own that lies) each cost only that picture, which is not handed to a decoder again, even after a
// restart, while the next picture decodes; a decoder starts with the first picture, serves in its box, holds no
// descriptor of the client's but its channel, ends with its channel and is never left behind; no received picture
// takes it past 300 MB, and its copies carry pixels alone. Slow pictures, however many, do not keep an ordinary one
// waiting, and each comes in its turn; rows of one picture share its one decode; one given up is not decoded again
// in the sign-in. A FIFO in a file's place is refused without waiting for a writer. A slow decode is one that the
// tests' stalling decoder holds as long as the test says, never a picture that happens to take long here.
#include "utility/picture_decoders.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

#include "gtest/gtest.h"
#include "picture_decoder/decoder_sandbox.h"
#include "platform/cef/tests/test_gate.h"
#include "testing/claimed_pictures.h"
#include "testing/crafted_pictures.h"
#include "testing/peak_memory.h"
#include "testing/stalled_pictures.h"
#include "utility/fatal_pictures.h"
#include "utility/picture_decode_lanes.h"
#include "utility/picture_decoder_process.h"
#include "utility/picture_decoder_wire.h"
#include "utility/picture_file.h"
#include "utility/sanitized_build.h"

namespace utility {
namespace {

using picture_testing::GifOfFrames;
using picture_testing::PngClaiming;
using picture_testing::PngColour;
using picture_testing::PngOfZeros;
using picture_testing::StallingDecoders;
using picture_testing::Written;

// Far above a loaded machine.
constexpr auto kPatience = std::chrono::seconds(60);
const QSize kScreen(1920, 1080);

// A file of `bytes` in the test's folder.
class Pictures {
 public:
  std::string Put(const QByteArray& bytes) {
    const QString path = dir_.filePath("picture-" + QString::number(++count_));
    return picture_testing::WriteFile(path, bytes) ? path.toStdString() : std::string();
  }
  QString Path(const char* name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
  int count_ = 0;
};

std::future<DecodedPicture> AskedInLane(DecodeLane lane, const std::string& path, const QSize& fit);

// `path` decoded in `lane`, on the lane's thread as the screens ask.
DecodedPicture DecodedInLane(DecodeLane lane, const std::string& path, const QSize& fit) {
  return AskedInLane(lane, path, fit).get();
}

long StatusKb(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0)
      return std::stol(line.substr(key.size() + 1));
  }
  return 0;
}

// Where each of a process's descriptors leads.
std::map<int, std::string> Descriptors(pid_t pid) {
  std::map<int, std::string> found;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return found;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    char target[512] = {};
    const ssize_t length = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof(target) - 1);
    found[std::stoi(entry->d_name)] = std::string(target, length > 0 ? static_cast<size_t>(length) : 0);
  }
  closedir(dir);
  return found;
}

bool Reaped(pid_t pid) {
  errno = 0;
  return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD &&
         access(("/proc/" + std::to_string(pid)).c_str(), F_OK) != 0;
}

// An animated WebP of `frames` frames of 64 x 48 in turning colours, made by Pillow (Qt writes none).
QByteArray AnimatedWebp(const QString& path, int frames) {
  const std::string script =
      "from PIL import Image; f=[Image.new('RGB',(64,48),(40*i%256,200,90)) for i in range(" + std::to_string(frames) +
      ")]; f[0].save('" + path.toStdString() +
      "', format='WEBP', save_all=True, append_images=f[1:], duration=80, loop=0, lossless=True)";
  if (std::system(("/usr/bin/python3 -c \"" + script + "\"").c_str()) != 0)
    return QByteArray();
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the opened lane's DecodeFrames gives with its first frame asked ahead: each first frame handed over, and
// the answer. `at_first` runs on the lane's thread as each first frame is handed over.
struct Led {
  std::vector<DecodedPicture> firsts;
  DecodedPicture whole;
};

Led DecodedLeading(const std::string& path, const QSize& fit, const std::function<void()>& at_first = nullptr) {
  auto result = std::make_shared<std::promise<Led>>();
  std::future<Led> led = result->get_future();
  StartPictureDecode(DecodeLane::kOpened, [result, path, fit, at_first] {
    Led got;
    got.whole =
        DecodeFrames(DecodeLane::kOpened, PictureFile::Open(path), fit, [&got, &at_first](const DecodedPicture& first) {
          got.firsts.push_back(first);
          if (at_first)
            at_first();
        });
    result->set_value(std::move(got));
  });
  return led.get();
}

DecodedPicture DecodedFrames(const std::string& path, const QSize& fit) {
  auto result = std::make_shared<std::promise<DecodedPicture>>();
  std::future<DecodedPicture> decoded = result->get_future();
  StartPictureDecode(DecodeLane::kOpened, [result, path, fit] {
    result->set_value(DecodeFrames(DecodeLane::kOpened, PictureFile::Open(path), fit));
  });
  return decoded.get();
}

// `path` asked for in `lane` on the lane's thread, as the screens ask; its answer to come.
std::future<DecodedPicture> AskedInLane(DecodeLane lane, const std::string& path, const QSize& fit) {
  auto result = std::make_shared<std::promise<DecodedPicture>>();
  std::future<DecodedPicture> decoded = result->get_future();
  StartPictureDecode(lane,
                     [result, lane, path, fit] { result->set_value(DecodeStill(lane, PictureFile::Open(path), fit)); });
  return decoded;
}

// The usual limits, but a wait for an answer that a loaded machine never reaches: large pictures take seconds
// there, and only the tests of the time limit are about it.
PictureDecoderLimits PatientLimits() {
  PictureDecoderLimits limits;
  limits.wall = kPatience;
  return limits;
}

class PictureDecodersTest : public ::testing::Test {
 protected:
  void SetUp() override { PictureDecoderProcess::SetLimitsForTesting(PatientLimits()); }
  void TearDown() override {
    EndPictureDecodes();
    EXPECT_EQ(-1, PictureDecoderPid(DecodeLane::kOpened));
    EXPECT_EQ(-1, PictureDecoderPid(DecodeLane::kBackground));
    PictureDecoderProcess::SetLimitsForTesting(PictureDecoderLimits());
    PictureDecoderProcess::SetProgramForTesting(std::string());
    ForgetFatalPicturesForTesting();
    SetFatalPictureList(std::string());
  }

  Pictures pictures_;
};

TEST_F(PictureDecodersTest, PicturesComeBackAsTheReaderDecidesThemFittedIntoWhatWasAsked) {
  struct Case {
    std::string name;
    QByteArray bytes;
    QSize fit;
    DecodeOutcome outcome;
    QSize sides;
    QSize shown;  // each frame's; empty for none
    size_t frames;
  } cases[] = {
      {"small png", Written(40, 20, "PNG"), {400, 400}, DecodeOutcome::kDecoded, {40, 20}, {40, 20}, 1},
      {"png fitted", Written(400, 200, "PNG"), {100, 100}, DecodeOutcome::kDecoded, {400, 200}, {100, 50}, 1},
      {"jpeg fitted", Written(640, 480, "JPG"), {64, 64}, DecodeOutcome::kDecoded, {640, 480}, {64, 48}, 1},
      {"gif of 3 frames", GifOfFrames(30, 20, 3), {300, 300}, DecodeOutcome::kDecoded, {30, 20}, {30, 20}, 3},
      {"gif of 3 frames fitted", GifOfFrames(300, 200, 3), {30, 30}, DecodeOutcome::kDecoded, {300, 200}, {30, 20}, 3},
      {"text", QByteArray("just some words, no picture"), {100, 100}, DecodeOutcome::kUnknown, {}, {}, 0},
      {"icon", picture_testing::IconHolding(Written(16, 16, "PNG")), {100, 100}, DecodeOutcome::kRefused, {}, {}, 0},
      {"png claiming 20000 x 20000",
       PngClaiming(20000, 20000),
       {100, 100},
       DecodeOutcome::kRefused,
       {20000, 20000},
       {},
       0},
      {"16-bit png of 10000 x 10000",
       PngOfZeros(10000, 10000, 16, PngColour::kRgba),
       {100, 100},
       DecodeOutcome::kRefused,
       {10000, 10000},
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = pictures_.Put(c.bytes);
    auto result = std::make_shared<std::promise<DecodedPicture>>();
    std::future<DecodedPicture> answer = result->get_future();
    StartPictureDecode(DecodeLane::kOpened, [result, path, fit = c.fit] {
      result->set_value(DecodeFrames(DecodeLane::kOpened, PictureFile::Open(path), fit));
    });
    const DecodedPicture decoded = answer.get();
    EXPECT_EQ(c.outcome, decoded.outcome);
    EXPECT_EQ(c.sides, decoded.sides);
    ASSERT_EQ(c.frames, decoded.frames.size());
    for (const QImage& frame : decoded.frames) {
      EXPECT_EQ(c.shown, frame.size());
      EXPECT_TRUE(frame.format() == QImage::Format_RGB32 || frame.format() == QImage::Format_ARGB32_Premultiplied);
      // Nothing of the picture but its pixels.
      EXPECT_TRUE(frame.textKeys().isEmpty());
    }
  }
  // Pixels as the picture has them: red above, blue below.
  const DecodedPicture still = DecodedInLane(DecodeLane::kBackground, pictures_.Put(Written(40, 20, "PNG")), {40, 40});
  ASSERT_TRUE(still.decoded());
  EXPECT_EQ(QColor(Qt::red), still.frames[0].pixelColor(20, 2));
  EXPECT_EQ(QColor(Qt::blue), still.frames[0].pixelColor(20, 17));
  EXPECT_EQ(std::vector<int>{0}, still.delays_ms);
}

// Where in this process `address` lies: the name of its mapping in /proc/self/maps, empty for none.
std::string MappingOf(const void* address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  const auto at = reinterpret_cast<uintptr_t>(address);
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, name;
    fields >> range >> perms >> offset >> device >> inode;
    std::getline(fields >> std::ws, name);
    const size_t dash = range.find('-');
    if (at >= std::stoull(range.substr(0, dash), nullptr, 16) && at < std::stoull(range.substr(dash + 1), nullptr, 16))
      return name;
  }
  return std::string();
}

TEST_F(PictureDecodersTest, FramesShowTheDecodersPixelsUncopiedAndStayWhateverBecomesOfTheRestAndOfTheDecoder) {
  QImage green;
  QImage blue;
  {
    const DecodedPicture decoded = DecodedFrames(pictures_.Put(GifOfFrames(30, 20, 3)), {300, 300});
    ASSERT_EQ(3u, decoded.frames.size());
    // Read where the decoder wrote them, not copied into the client.
    EXPECT_EQ("/memfd:picture (deleted)", MappingOf(decoded.frames[1].constBits()));
    green = decoded.frames[1];
    blue = decoded.frames[2];
  }
  // The rest of the answer, and the decoder that wrote it, are gone.
  EndPictureDecodes();
  ASSERT_TRUE(DecodedInLane(DecodeLane::kBackground, pictures_.Put(Written(40, 20, "PNG")), {40, 40}).decoded());
  EndPictureDecodes();
  EXPECT_EQ(QColor(Qt::green), green.pixelColor(15, 10));
  EXPECT_EQ(QColor(Qt::blue), blue.pixelColor(29, 19));
  // A frame changed becomes a copy of its own: the others keep the decoder's pixels.
  QImage painted = green;
  painted.fill(Qt::white);
  EXPECT_EQ(QColor(Qt::white), painted.pixelColor(0, 0));
  EXPECT_EQ(QColor(Qt::green), green.pixelColor(15, 10));
  EXPECT_EQ(QColor(Qt::blue), blue.pixelColor(15, 10));
}

TEST_F(PictureDecodersTest, APictureIsWrittenFittedAsAskedAndPastedBytesDecodeAsAFileDoes) {
  const PictureFile pasted = PictureFile::OfBytes(Written(400, 200, "PNG"));
  ASSERT_TRUE(pasted.opened());
  for (EncodedAs format : {EncodedAs::kPng, EncodedAs::kJpeg}) {
    const QString out = pictures_.Path(format == EncodedAs::kPng ? "out.png" : "out.jpg");
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    auto result = std::make_shared<std::promise<DecodedPicture>>();
    std::future<DecodedPicture> answer = result->get_future();
    StartPictureDecode(DecodeLane::kOpened, [&pasted, &file, result, format] {
      result->set_value(DecodeToFile(DecodeLane::kOpened, pasted, {100, 100}, format, file.handle()));
    });
    const DecodedPicture written = answer.get();
    file.close();
    EXPECT_TRUE(written.decoded());
    EXPECT_TRUE(written.frames.empty());
    EXPECT_EQ(QFileInfo(out).size(), written.written);
    // What the decoder wrote, read back by the test.
    const QImage read(out, format == EncodedAs::kPng ? "PNG" : "JPG");
    EXPECT_EQ(QSize(100, 50), read.size());
  }
}

// What a decoder holds at its peak, whatever a received picture makes it do: text that would inflate to a
// gigabyte is never inflated, a lossless picture is refused or fitted, and nothing but pixels goes into a copy.
TEST_F(PictureDecodersTest, NoReceivedPictureTakesADecoderPast300MBAndCopiesCarryPixelsAlone) {
  for (const picture_testing::ReceivedPicture& picture : picture_testing::ReceivedPictures()) {
    SCOPED_TRACE(picture.name);
    const std::string path = pictures_.Put(picture.bytes);
    auto result = std::make_shared<std::promise<std::pair<DecodedPicture, QByteArray>>>();
    auto answer = result->get_future();
    StartPictureDecode(DecodeLane::kBackground, [result, path] {
      const PictureFile file = PictureFile::Open(path);
      DecodedPicture shown = DecodeFrames(DecodeLane::kBackground, file, kScreen);
      QByteArray copy = DecodeToBytes(DecodeLane::kBackground, file, kScreen, EncodedAs::kJpeg);
      result->set_value({std::move(shown), std::move(copy)});
    });
    const auto [shown, copy] = answer.get();
    // Each is refused, or shown, by a decoder that lives on.
    EXPECT_NE(DecodeOutcome::kFailed, shown.outcome);
    const pid_t decoder = PictureDecoderPid(DecodeLane::kBackground);
    ASSERT_GT(decoder, 0);
    // A sanitizer's shadow memory and quarantine are resident beside the decode: the bound is a plain build's.
    if (!kSanitizedBuild) {
      EXPECT_LT(peak_memory::PeakRssMbOf(decoder), picture_testing::kMostDecoderMb);
    }
    if (shown.decoded()) {
      // A JPEG of the sides shown: no more than its pixels' bytes.
      const QImage read = QImage::fromData(copy, "JPG");
      EXPECT_EQ(shown.decoded_sides, read.size());
      EXPECT_LT(copy.size(), int64_t{read.width()} * read.height() * 4 + 1024);
    }
  }
}

TEST_F(PictureDecodersTest, AnAnimationsFirstFrameComesAheadOfTheRestWhichComeAsTheSingleAnswerGivesThem) {
  struct Case {
    std::string name;
    QByteArray bytes;
    QSize fit;
    size_t firsts;  // handed ahead: one for an animation that plays
    size_t frames;
  } cases[] = {
      {"gif of 24 frames", GifOfFrames(480, 360, 24), kScreen, 1, 24},
      {"gif of 3 frames fitted", GifOfFrames(300, 200, 3), {30, 30}, 1, 3},
      {"animated webp", AnimatedWebp(pictures_.Path("animated.webp"), 4), kScreen, 1, 4},
      {"gif of one frame", GifOfFrames(30, 20, 1), kScreen, 0, 1},
      {"gif of more frames than play", GifOfFrames(2, 2, 1001), kScreen, 0, 1},
      {"png", Written(40, 20, "PNG"), kScreen, 0, 1},
      {"text", QByteArray("no picture"), kScreen, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.isEmpty());
    // Files of their own: an answer kept for one is not the other's.
    const DecodedPicture single = DecodedFrames(pictures_.Put(c.bytes), c.fit);
    const Led led = DecodedLeading(pictures_.Put(c.bytes), c.fit);
    ASSERT_EQ(c.frames, single.frames.size());
    ASSERT_EQ(c.firsts, led.firsts.size());
    EXPECT_EQ(single.outcome, led.whole.outcome);
    EXPECT_EQ(single.sides, led.whole.sides);
    EXPECT_EQ(single.claimed_frames, led.whole.claimed_frames);
    EXPECT_EQ(single.decoded_sides, led.whole.decoded_sides);
    EXPECT_EQ(single.delays_ms, led.whole.delays_ms);
    ASSERT_EQ(single.frames.size(), led.whole.frames.size());
    for (size_t i = 0; i < single.frames.size(); ++i)
      EXPECT_EQ(single.frames[i], led.whole.frames[i]) << "frame " << i;
    if (c.firsts == 0)
      continue;
    // The first frame as a still picture, as it shows among the rest.
    const DecodedPicture& first = led.firsts.front();
    EXPECT_TRUE(first.decoded());
    EXPECT_EQ(single.sides, first.sides);
    EXPECT_EQ(single.decoded_sides, first.decoded_sides);
    ASSERT_EQ(1u, first.frames.size());
    EXPECT_EQ(single.frames.front(), first.frames.front());
    EXPECT_EQ(std::vector<int>{0}, first.delays_ms);
  }
}

// The first frame handed over, the decoder is killed before it has given the rest of the frames (its decoder holds
// them): killed once, as from outside, a fresh decoder gives the whole; killed again, the first frame is the
// answer, as a still picture, and the picture is not handed to a decoder again.
TEST_F(PictureDecodersTest, ADecoderKilledBetweenAnAnimationsFirstFrameAndTheRestCostsOnlyTheRest) {
  StallingDecoders stalls;
  constexpr size_t kFrames = 20;
  for (int kills : {1, 2}) {
    SCOPED_TRACE(kills);
    // Another picture for each: one condemned is not tried again.
    const QByteArray animation = GifOfFrames(120, 90, kFrames, 0, 10 + kills);
    const std::string path = pictures_.Put(animation);
    stalls.Stall(animation, "rest");
    std::vector<pid_t> killed;
    const Led led = DecodedLeading(path, kScreen, [&killed, kills, &stalls, &animation] {
      const pid_t decoder = PictureDecoderPid(DecodeLane::kOpened);
      if (static_cast<int>(killed.size()) < kills && decoder > 0 && kill(decoder, SIGKILL) == 0)
        killed.push_back(decoder);
      // The fresh decoder after the last kill gives the rest.
      if (static_cast<int>(killed.size()) == kills)
        stalls.Release(animation);
    });
    ASSERT_EQ(static_cast<size_t>(kills), killed.size());
    ASSERT_GE(led.firsts.size(), 1u);
    ASSERT_EQ(1u, led.firsts.front().frames.size());
    ASSERT_TRUE(led.whole.decoded());
    EXPECT_EQ(led.firsts.front().frames.front(), led.whole.frames.front());
    if (kills == 1) {
      EXPECT_EQ(2u, led.firsts.size());
      EXPECT_EQ(kFrames, led.whole.frames.size());
      EXPECT_FALSE(IsFatalPicture(PictureFile::Open(path)));
    } else {
      EXPECT_EQ(1u, led.whole.frames.size()) << "the rest came before the decoder was killed";
      EXPECT_EQ(std::vector<int>{0}, led.whole.delays_ms);
      EXPECT_TRUE(IsFatalPicture(PictureFile::Open(path)));
    }
    for (pid_t decoder : killed)
      EXPECT_NE(decoder, PictureDecoderPid(DecodeLane::kOpened));
  }
  // The next animation plays, from a decoder of its own.
  EXPECT_EQ(3u, DecodedLeading(pictures_.Put(GifOfFrames(30, 20, 3)), kScreen).whole.frames.size());
}

TEST_F(PictureDecodersTest, ADecoderKilledInTheMiddleOfADecodeCostsThatPictureAloneAndItIsNotTriedAgain) {
  StallingDecoders stalls;
  const QString list = pictures_.Path("fatal-pictures");
  SetFatalPictureList(list.toStdString());
  const QByteArray bytes = Written(640, 480, "PNG");
  const std::string slow = pictures_.Put(bytes);
  const std::string ordinary = pictures_.Put(Written(64, 64, "PNG"));
  ASSERT_TRUE(DecodedInLane(DecodeLane::kBackground, ordinary, {48, 48}).decoded());
  ASSERT_TRUE(PictureDecodeThreads()->waitForDone(60000));
  const pid_t first = PictureDecoderPid(DecodeLane::kBackground);
  ASSERT_GT(first, 0);

  // Killed while it decodes (its decoder holds it), as the system's out-of-memory killer could: the picture is tried
  // once more on a fresh decoder, which is killed too.
  stalls.Stall(bytes);
  std::future<DecodedPicture> answer = AskedInLane(DecodeLane::kBackground, slow, {48, 48});
  pid_t killed = -1;
  for (int death = 1; death <= 2; ++death) {
    ASSERT_TRUE(stalls.WaitUntilHeld(bytes, death));
    const pid_t decoding = PictureDecoderPid(DecodeLane::kBackground);
    // The first death is the decoder it was asked of, the second the fresh one.
    ASSERT_EQ(death == 1, decoding == first);
    ASSERT_NE(killed, decoding);
    ASSERT_NE(std::future_status::ready, answer.wait_for(std::chrono::seconds(0))) << "decoded before it was killed";
    ASSERT_EQ(0, kill(decoding, SIGKILL));
    killed = decoding;
  }
  const DecodedPicture died = answer.get();
  EXPECT_EQ(DecodeOutcome::kFailed, died.outcome);
  // Killed, not given up: it is no slow picture to the user.
  EXPECT_FALSE(died.given_up);
  ASSERT_TRUE(PictureDecodeThreads()->waitForDone(60000));
  EXPECT_TRUE(Reaped(first));
  EXPECT_TRUE(Reaped(killed));
  stalls.Release(bytes);

  // The next picture decodes, in a decoder of its own.
  EXPECT_TRUE(DecodedInLane(DecodeLane::kBackground, pictures_.Put(Written(64, 64, "PNG")), {48, 48}).decoded());
  const pid_t second = PictureDecoderPid(DecodeLane::kBackground);
  EXPECT_GT(second, 0);
  EXPECT_NE(first, second);
  EXPECT_NE(killed, second);

  // The picture that killed it is not handed to a decoder again: not now, whichever lane, and not after a restart
  // reads the list again; its copy under another name is the same picture.
  const std::string copy = pictures_.Put(bytes);
  const int64_t asked = PictureDecoderRequests();
  for (const std::string& path : {slow, copy}) {
    for (DecodeLane lane : {DecodeLane::kBackground, DecodeLane::kOpened})
      EXPECT_EQ(DecodeOutcome::kFailed, DecodedInLane(lane, path, {48, 48}).outcome);
  }
  EXPECT_EQ(asked, PictureDecoderRequests());
  EXPECT_EQ(second, PictureDecoderPid(DecodeLane::kBackground));
  SetFatalPictureList(std::string());
  EXPECT_FALSE(IsFatalPicture(PictureFile::Open(slow)));
  SetFatalPictureList(list.toStdString());
  EXPECT_TRUE(IsFatalPicture(PictureFile::Open(slow)));
  EXPECT_FALSE(IsFatalPicture(PictureFile::Open(ordinary)));
}

// One death the client did not cause is no verdict on the picture: it is answered by a fresh decoder.
TEST_F(PictureDecodersTest, ADecoderKilledOnceFromOutsideIsReplacedAndThePictureIsNotCondemned) {
  StallingDecoders stalls;
  const QByteArray bytes = Written(640, 480, "PNG");
  const std::string slow = pictures_.Put(bytes);
  ASSERT_TRUE(DecodedInLane(DecodeLane::kBackground, pictures_.Put(Written(8, 8, "PNG")), {8, 8}).decoded());
  // Its task has ended, so the slow picture takes the same decoder, not one beside it.
  ASSERT_TRUE(PictureDecodeThreads()->waitForDone(60000));
  const pid_t first = PictureDecoderPid(DecodeLane::kBackground);
  stalls.Stall(bytes);
  std::future<DecodedPicture> answer = AskedInLane(DecodeLane::kBackground, slow, {48, 48});
  ASSERT_TRUE(stalls.WaitUntilHeld(bytes, 1));
  ASSERT_NE(std::future_status::ready, answer.wait_for(std::chrono::seconds(0))) << "decoded before it was killed";
  ASSERT_EQ(0, kill(first, SIGKILL));
  stalls.Release(bytes);
  EXPECT_TRUE(answer.get().decoded());
  EXPECT_TRUE(Reaped(first));
  EXPECT_FALSE(IsFatalPicture(PictureFile::Open(slow)));
}

// A decoder stopped from outside (not killed) that holds a picture past the time limit is replaced as one killed is:
// the picture is answered by a fresh decoder and neither condemned nor given up.
TEST_F(PictureDecodersTest, ADecoderStoppedFromOutsideIsReplacedAndThePictureIsNotCondemned) {
  StallingDecoders stalls;
  const QByteArray bytes = Written(64, 48, "PNG");
  const std::string held = pictures_.Put(bytes);
  ASSERT_TRUE(DecodedInLane(DecodeLane::kBackground, pictures_.Put(Written(8, 8, "PNG")), {8, 8}).decoded());
  ASSERT_TRUE(PictureDecodeThreads()->waitForDone(60000));
  const pid_t first = PictureDecoderPid(DecodeLane::kBackground);
  // A limit the stopped decoder reaches soon, still far above the fresh one's start and decode on a loaded machine.
  const PictureDecoderLimits limits = PictureDecoderProcess::Limits();
  PictureDecoderLimits short_wall = limits;
  short_wall.wall = std::chrono::seconds(10);
  PictureDecoderProcess::SetLimitsForTesting(short_wall);
  stalls.Stall(bytes);
  std::future<DecodedPicture> answer = AskedInLane(DecodeLane::kBackground, held, {48, 48});
  ASSERT_TRUE(stalls.WaitUntilHeld(bytes, 1));
  ASSERT_EQ(0, kill(first, SIGSTOP));
  stalls.Release(bytes);
  const DecodedPicture decoded = answer.get();
  PictureDecoderProcess::SetLimitsForTesting(limits);
  EXPECT_TRUE(decoded.decoded());
  EXPECT_FALSE(decoded.given_up);
  EXPECT_TRUE(Reaped(first));
  EXPECT_FALSE(IsFatalPicture(PictureFile::Open(held)));
  EXPECT_FALSE(IsGivenUpPicture(PictureFile::Open(held)));
}

// Where no decoder can enter its box, nothing is decoded and no picture is blamed: the first decoder's end says so,
// and the pictures decode once decoders can be boxed again.
TEST_F(PictureDecodersTest, WhereTheBoxCannotBeMadeNothingIsDecodedAndNoPictureIsCondemned) {
  PictureDecoderProcess::SetProgramForTesting(BOXLESS_PICTURE_DECODER);
  const std::vector<std::string> paths = {pictures_.Put(Written(64, 48, "PNG")), pictures_.Put(Written(32, 32, "PNG"))};
  for (const std::string& path : paths) {
    for (DecodeLane lane : {DecodeLane::kBackground, DecodeLane::kOpened}) {
      const DecodedPicture decoded = DecodedInLane(lane, path, {48, 48});
      EXPECT_FALSE(decoded.decoded());
      EXPECT_FALSE(decoded.given_up);
      EXPECT_FALSE(IsFatalPicture(PictureFile::Open(path)));
    }
  }
  EXPECT_EQ(-1, PictureDecoderPid(DecodeLane::kOpened));
  EXPECT_EQ(-1, PictureDecoderPid(DecodeLane::kBackground));
  PictureDecoderProcess::SetProgramForTesting(std::string());
  for (const std::string& path : paths)
    EXPECT_TRUE(DecodedInLane(DecodeLane::kBackground, path, {48, 48}).decoded());
}

TEST_F(PictureDecodersTest, ADecoderPastItsMemoryLimitCostsThatPictureAlone) {
  if (kSanitizedBuild)
    GTEST_SKIP() << "a sanitizer's shadow memory needs terabytes of address space: the decoder sets no limit there";
  const std::string ordinary = pictures_.Put(Written(64, 64, "PNG"));
  // Within every bound of the reader: 4000 x 4000 decoded whole, 64 MB and the copies that fit it.
  const std::string large = pictures_.Put(PngOfZeros(4000, 4000, 8, PngColour::kRgba));
  ASSERT_TRUE(DecodedInLane(DecodeLane::kOpened, ordinary, {48, 48}).decoded());
  const pid_t decoder = PictureDecoderPid(DecodeLane::kOpened);
  const long idle_mb = StatusKb(decoder, "VmSize") / 1024;
  ASSERT_GT(idle_mb, 0);
  // With its usual limit the large picture decodes.
  EXPECT_TRUE(DecodedInLane(DecodeLane::kOpened, large, {4000, 4000}).decoded());

  // With room for less than its pixels it does not, and nothing else is lost.
  PictureDecoderLimits limits = PatientLimits();
  limits.memory_mb = static_cast<int>(idle_mb) + 32;
  PictureDecoderProcess::SetLimitsForTesting(limits);
  EndPictureDecodes();
  const DecodedPicture past = DecodedInLane(DecodeLane::kOpened, large, {4000, 4000});
  EXPECT_FALSE(past.decoded());
  EXPECT_TRUE(past.frames.empty());
  const pid_t limited = PictureDecoderPid(DecodeLane::kOpened);
  if (limited > 0) {
    EXPECT_LE(StatusKb(limited, "VmPeak") / 1024, limits.memory_mb);
  }
  EXPECT_TRUE(DecodedInLane(DecodeLane::kOpened, ordinary, {48, 48}).decoded());
}

TEST_F(PictureDecodersTest, ADecoderPastItsTimeLimitIsKilledAndTheNextPictureDecodes) {
  StallingDecoders stalls;
  const QByteArray bytes = Written(640, 480, "PNG");
  const std::string slow = pictures_.Put(bytes);
  const std::string ordinary = pictures_.Put(Written(64, 64, "PNG"));
  // Started first, so that its start is not counted against the slow picture's time.
  ASSERT_TRUE(DecodedInLane(DecodeLane::kBackground, ordinary, {48, 48}).decoded());
  // Its task has ended, so the slow picture takes the same decoder, not one beside it.
  ASSERT_TRUE(PictureDecodeThreads()->waitForDone(60000));
  const pid_t first = PictureDecoderPid(DecodeLane::kBackground);
  PictureDecoderLimits limits;
  limits.wall = std::chrono::milliseconds(100);
  PictureDecoderProcess::SetLimitsForTesting(limits);
  // Held by its decoder until the test lets it go: past any time limit.
  stalls.Stall(bytes);
  const DecodedPicture timed_out = DecodedInLane(DecodeLane::kBackground, slow, {48, 48});
  EXPECT_EQ(DecodeOutcome::kFailed, timed_out.outcome);
  EXPECT_TRUE(timed_out.given_up);
  EXPECT_TRUE(Reaped(first));
  EXPECT_EQ(-1, PictureDecoderPid(DecodeLane::kBackground));
  PictureDecoderProcess::SetLimitsForTesting(PatientLimits());
  const DecodedPicture next = DecodedInLane(DecodeLane::kBackground, ordinary, {48, 48});
  EXPECT_TRUE(next.decoded()) << static_cast<int>(next.outcome);
  EXPECT_TRUE(IsFatalPicture(PictureFile::Open(slow)));
}

// Rows of one picture, then an ordinary one, all in the background lane: the picture is asked of a decoder once,
// its answer shared by every row, whether it comes quickly (the rows queued behind its decode share it when they
// start) or slowly; and a slow one holds the ordinary row no longer than its one decode's kSlowAnswer: the ordinary
// row lands while that decode is still held.
TEST_F(PictureDecodersTest, RowsOfASlowPictureDoNotKeepAnOrdinaryOneWaiting) {
  StallingDecoders stalls;
  ASSERT_TRUE(DecodedInLane(DecodeLane::kBackground, pictures_.Put(Written(64, 64, "PNG")), {48, 48}).decoded());
  for (const bool slowly : {false, true}) {
    SCOPED_TRACE(slowly ? "answered slowly" : "answered quickly");
    // Files of their own: nothing kept of another case's answers.
    const std::string ordinary = pictures_.Put(Written(64, 64, "PNG"));
    const QByteArray bytes = Written(640, 480 - slowly, "PNG");
    const std::string picture = pictures_.Put(bytes);
    stalls.Stall(bytes);
    const int64_t asked_before = PictureDecoderRequests();
    constexpr int kRows = 20;
    std::vector<std::future<DecodedPicture>> rows;
    for (int row = 0; row < kRows; ++row)
      rows.push_back(AskedInLane(DecodeLane::kBackground, picture, {48, 48}));
    std::future<DecodedPicture> ordinary_row = AskedInLane(DecodeLane::kBackground, ordinary, {48, 48});
    ASSERT_TRUE(stalls.WaitUntilHeld(bytes, 1));
    std::shared_future<DecodedPicture> ordinary_answer = ordinary_row.share();
    if (slowly) {
      EXPECT_TRUE(ordinary_answer.get().decoded());
      for (int row = 0; row < kRows; ++row)
        EXPECT_NE(std::future_status::ready, rows[row].wait_for(std::chrono::seconds(0))) << row;
    }
    // Every row is queued by now: the decode answers as soon as the test lets it.
    stalls.Release(bytes);
    std::vector<DecodedPicture> answers;
    for (std::future<DecodedPicture>& row : rows)
      answers.push_back(row.get());
    EXPECT_TRUE(ordinary_answer.get().decoded());
    for (int row = 0; row < kRows; ++row) {
      EXPECT_TRUE(answers[row].decoded()) << row;
      EXPECT_EQ(answers[0].frames, answers[row].frames) << row;
    }
    // The picture once, the ordinary one once.
    EXPECT_EQ(asked_before + 2, PictureDecoderRequests());
    EXPECT_EQ(1, stalls.Held(bytes));
    ASSERT_TRUE(PictureDecodeThreads()->waitForDone(60000));
  }
}

// Distinct slow pictures in rows before an ordinary avatar, in the background lane, each row's decode told its
// picture as the screens tell it, or not: heavy ones wait beside the quick place without holding it, whether the
// lane was told their picture or finds its header when they start (each is asked of a decoder once, never stopped),
// and those that turn slow in it leave it after kSlowAnswer (those that find no place beside stopped, and asked again
// in their turn); the ordinary avatar lands while every slow one is still held by its decoder, and every slow one
// lands once let go, decoded, neither given up nor condemned.
TEST_F(PictureDecodersTest, DistinctSlowPicturesBeforeAnOrdinaryAvatarDoNotKeepItWaiting) {
  StallingDecoders stalls;
  struct Case {
    std::string name;
    int slow_rows;
    bool heavy;  // of more pixels than any avatar: a grey PNG of 10000 x 2500 or more
    bool told;   // each decode is told its picture
  } cases[] = {
      {"heavy pictures, told", 8, true, true},
      {"heavy pictures, not told", 8, true, false},
      {"pictures turning slow", 6, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ordinary = pictures_.Put(Written(64, 64, "PNG"));
    std::vector<QByteArray> slow_bytes;
    std::vector<std::string> slow;
    for (int row = 0; row < c.slow_rows; ++row) {
      slow_bytes.push_back(c.heavy ? PngOfZeros(10000, 2500 + row, 8, PngColour::kGrey)
                                   : Written(640, 480 - row, "PNG"));
      slow.push_back(pictures_.Put(slow_bytes.back()));
      stalls.Stall(slow_bytes.back());
    }
    std::mutex landing;
    std::vector<int> landed;  // the rows in the order they landed, the ordinary one as -1
    std::vector<std::future<DecodedPicture>> rows;
    const int64_t asked = PictureDecoderRequests();
    // The ordinary one queued last, behind every slow one.
    for (int row = 0; row <= c.slow_rows; ++row) {
      const std::string path = row < c.slow_rows ? slow[row] : ordinary;
      const int mark = row < c.slow_rows ? row : -1;
      auto result = std::make_shared<std::promise<DecodedPicture>>();
      rows.push_back(result->get_future());
      StartPictureDecode(
          DecodeLane::kBackground,
          [result, path, mark, &landing, &landed] {
            DecodedPicture decoded = DecodeStill(DecodeLane::kBackground, PictureFile::Open(path), {48, 48});
            {
              std::lock_guard<std::mutex> hold(landing);
              landed.push_back(mark);
            }
            result->set_value(std::move(decoded));
          },
          c.told ? path : std::string());
    }
    EXPECT_TRUE(rows[c.slow_rows].get().decoded());
    {
      std::lock_guard<std::mutex> hold(landing);
      EXPECT_EQ(std::vector<int>{-1}, landed);
    }
    for (const QByteArray& bytes : slow_bytes)
      stalls.Release(bytes);
    for (int row = 0; row < c.slow_rows; ++row) {
      const DecodedPicture decoded = rows[row].get();
      EXPECT_TRUE(decoded.decoded()) << row;
      EXPECT_FALSE(decoded.given_up) << row;
    }
    ASSERT_TRUE(PictureDecodeThreads()->waitForDone(60000));
    for (const std::string& path : slow)
      EXPECT_FALSE(IsFatalPicture(PictureFile::Open(path)));
    const int asked_again = c.heavy ? 0 : c.slow_rows - kMostBesideSlow;
    EXPECT_EQ(asked + c.slow_rows + asked_again + 1, PictureDecoderRequests());
  }
}

// A decode that turns slow in the background lane's quick place while both places beside are taken (held by the
// test) is stopped, not given up: the ordinary picture behind it is decoded meanwhile, and once a place frees it is
// asked again there, and what it gives, pixels or bytes written, is whole.
TEST_F(PictureDecodersTest, ASlowDecodeWithNoPlaceBesideIsStoppedAndAskedAgainInItsTurn) {
  StallingDecoders stalls;
  for (const bool written : {false, true}) {
    SCOPED_TRACE(written ? "written" : "pixels");
    const std::string ordinary = pictures_.Put(Written(64, 64, "PNG"));
    // Held by its decoder until the test lets it go: past kSlowAnswer.
    const QByteArray slow_picture = Written(640, 480 - written, "PNG");
    const std::string slow = pictures_.Put(slow_picture);
    stalls.Stall(slow_picture);
    TestGate held;
    std::vector<std::future<void>> beside;
    for (int i = 0; i < kMostBesideSlow; ++i) {
      auto moved = std::make_shared<std::promise<void>>();
      beside.push_back(moved->get_future());
      StartPictureDecode(DecodeLane::kBackground, [moved, &held] {
        MoveBesideSlow();
        moved->set_value();
        held.Wait();
      });
      beside.back().wait();
    }
    const int64_t asked = PictureDecoderRequests();
    auto slow_result = std::make_shared<std::promise<std::pair<DecodedPicture, QByteArray>>>();
    auto slow_answer = slow_result->get_future();
    StartPictureDecode(DecodeLane::kBackground, [slow_result, slow, written] {
      const PictureFile file = PictureFile::Open(slow);
      DecodedPicture decoded;
      QByteArray bytes;
      if (written)
        bytes = DecodeToBytes(DecodeLane::kBackground, file, {48, 48}, EncodedAs::kPng, &decoded);
      else
        decoded = DecodeStill(DecodeLane::kBackground, file, {48, 48});
      slow_result->set_value({std::move(decoded), std::move(bytes)});
    });
    EXPECT_TRUE(DecodedInLane(DecodeLane::kBackground, ordinary, {48, 48}).decoded());
    // It can have no place until the test lets one go.
    EXPECT_NE(std::future_status::ready, slow_answer.wait_for(std::chrono::seconds(0)));
    EXPECT_EQ(1, stalls.Held(slow_picture));
    stalls.Release(slow_picture);
    held.Open();
    const auto [decoded, bytes] = slow_answer.get();
    ASSERT_TRUE(decoded.decoded());
    EXPECT_FALSE(decoded.given_up);
    EXPECT_FALSE(IsFatalPicture(PictureFile::Open(slow)));
    // Asked twice, the ordinary one once.
    EXPECT_EQ(asked + 3, PictureDecoderRequests());
    if (written) {
      EXPECT_EQ(decoded.written, bytes.size());
      EXPECT_EQ(decoded.decoded_sides, QImage::fromData(bytes, "PNG").size());
    } else {
      ASSERT_EQ(1u, decoded.frames.size());
      EXPECT_EQ(decoded.decoded_sides, decoded.frames[0].size());
    }
    ASSERT_TRUE(PictureDecodeThreads()->waitForDone(60000));
  }
}

// A picture given up after a long wait (the reader refused it late, or its decoder was killed at its time limit)
// is answered at once for the rest of the sign-in, under any name, without asking a decoder; the next sign-in
// tries a picture the reader gave up on again.
TEST_F(PictureDecodersTest, APictureGivenUpIsNotDecodedAgainInTheSignIn) {
  StallingDecoders stalls;
  // Its deflated rows broken at their end: the reader refuses it once it has read them all.
  QByteArray broken = PngOfZeros(640, 480, 8, PngColour::kRgba);
  broken[broken.size() - 41] = '\x7f';
  broken[broken.size() - 40] = '\x55';
  const std::string twice_slow = std::to_string(2 * kSlowAnswer.count());
  struct Case {
    std::string name;
    QByteArray bytes;
    std::string stall;  // how its decoder holds it
    std::chrono::milliseconds wall;
    DecodeOutcome outcome;
  } cases[] = {
      {"refused late", broken, twice_slow, kPatience, DecodeOutcome::kRefused},
      {"killed at its time limit", Written(640, 480, "PNG"), "", std::chrono::milliseconds(100),
       DecodeOutcome::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = pictures_.Put(c.bytes);
    stalls.Stall(c.bytes, c.stall);
    PictureDecoderLimits limits = PatientLimits();
    limits.wall = c.wall;
    PictureDecoderProcess::SetLimitsForTesting(limits);
    const DecodedPicture first = DecodedInLane(DecodeLane::kBackground, path, {48, 48});
    PictureDecoderProcess::SetLimitsForTesting(PatientLimits());
    EXPECT_EQ(c.outcome, first.outcome);
    ASSERT_TRUE(first.given_up);
    stalls.Release(c.bytes);
    const int64_t asked = PictureDecoderRequests();
    for (const std::string& again : {path, pictures_.Put(c.bytes)}) {
      for (DecodeLane lane : {DecodeLane::kBackground, DecodeLane::kOpened})
        EXPECT_FALSE(DecodedInLane(lane, again, {48, 48}).decoded());
    }
    EXPECT_EQ(asked, PictureDecoderRequests());
  }
  // Another sign-in: the same picture is asked again.
  SetFatalPictureList(std::string());
  const int64_t asked = PictureDecoderRequests();
  const DecodedPicture again = DecodedInLane(DecodeLane::kBackground, pictures_.Put(broken), {48, 48});
  EXPECT_EQ(DecodeOutcome::kRefused, again.outcome);
  EXPECT_EQ(asked + 1, PictureDecoderRequests());
}

// A decoder that runs its picture's code says whatever that code makes it say: the client takes nothing beyond what
// it asked for, kills it and does not hand it the picture again.
TEST_F(PictureDecodersTest, ADecoderTakenOverByItsPictureGetsNothingPastWhatWasAsked) {
  PictureDecoderProcess::SetProgramForTesting(ROGUE_PICTURE_DECODER);
  // A first frame ahead is believed where it was asked for (an animation's frames), and nowhere else.
  const Led asked = DecodedLeading(pictures_.Put("lead"), {32, 32});
  EXPECT_EQ(1u, asked.firsts.size());
  EXPECT_TRUE(asked.whole.decoded());
  // Every lie but silence is an answer, refused as it comes, so it gets the patient wait: what it says fails it,
  // not how long a loaded machine takes to start the decoder. Silence ends at the wait's end, whatever its length.
  const struct {
    const char* lie;
    std::chrono::milliseconds wall;
  } kLies[] = {{"larger", kPatience},  {"frames", kPatience}, {"unsealed", kPatience},
               {"tmpfile", kPatience}, {"short", kPatience},  {"serial", kPatience},
               {"written", kPatience}, {"lead", kPatience},   {"silent", std::chrono::milliseconds(500)}};
  for (const auto& c : kLies) {
    SCOPED_TRACE(c.lie);
    PictureDecoderLimits limits = PatientLimits();
    limits.wall = c.wall;
    PictureDecoderProcess::SetLimitsForTesting(limits);
    const std::string path = pictures_.Put(QByteArray(c.lie));
    EXPECT_EQ(DecodeOutcome::kFailed, DecodedInLane(DecodeLane::kBackground, path, {32, 32}).outcome);
    EXPECT_TRUE(IsFatalPicture(PictureFile::Open(path)));
  }
  PictureDecoderProcess::SetLimitsForTesting(PatientLimits());
  // A first frame ahead of an animation is taken once: a second is a broken answer, and the first stays the answer.
  const std::string twice = pictures_.Put("leadtwice");
  const Led led = DecodedLeading(twice, {32, 32});
  EXPECT_EQ(2u, led.firsts.size());  // the picture is tried once more, on a fresh decoder
  EXPECT_EQ(1u, led.whole.frames.size());
  EXPECT_TRUE(IsFatalPicture(PictureFile::Open(twice)));
  // The same decoder answering what was asked is believed.
  EXPECT_TRUE(DecodedInLane(DecodeLane::kBackground, pictures_.Put("honest"), {32, 32}).decoded());
}

// A picture a decoder writes is taken as far as its answer tells and only when it is of the format asked for:
// whatever else the decoder put in the file stays out of what is sent.
TEST_F(PictureDecodersTest, AWrittenPictureIsTakenAsTheAnswerTellsAndOfTheFormatAsked) {
  PictureDecoderProcess::SetProgramForTesting(ROGUE_PICTURE_DECODER);
  PictureDecoderProcess::SetLimitsForTesting(PatientLimits());
  const struct {
    const char* lie;
    int size;  // of the bytes taken; 0: none
  } kCases[] = {{"notjpeg", 0}, {"overlong", 100}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.lie);
    DecodedPicture decoded;
    const QByteArray bytes = DecodeToBytes(DecodeLane::kOpened, PictureFile::Open(pictures_.Put(QByteArray(c.lie))),
                                           {32, 32}, EncodedAs::kJpeg, &decoded);
    EXPECT_EQ(c.size, bytes.size());
    EXPECT_EQ(c.size > 0, decoded.decoded());
    if (c.size > 0) {
      EXPECT_TRUE(bytes.startsWith("\xff\xd8\xff"));
      EXPECT_EQ(-1, bytes.indexOf('y'));
    }
  }
}

TEST_F(PictureDecodersTest, ADecoderHoldsNoDescriptorOfTheClientsButItsChannel) {
  // Descriptors of the test's own, inheritable as a careless start would pass them on.
  int pipe_ends[2];
  ASSERT_EQ(0, pipe(pipe_ends));
  const int file = open(pictures_.Path("").toStdString().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(file, 0);
  EXPECT_TRUE(DecodedInLane(DecodeLane::kOpened, pictures_.Put(Written(8, 8, "PNG")), {8, 8}).decoded());
  const pid_t decoder = PictureDecoderPid(DecodeLane::kOpened);
  // The pixels' memory file it sent goes as soon as the send returns, which may be just after the answer came.
  std::map<int, std::string> held = Descriptors(decoder);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The standard three, the channel and the two wake-ups of its threads' event loops, which it made itself.
  constexpr size_t kHeld = 6;
  while (held.size() > kHeld && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    held = Descriptors(decoder);
  }
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  close(file);
  std::string listed;
  for (const auto& [fd, target] : held)
    listed += std::to_string(fd) + " " + target + "\n";
  ASSERT_EQ(kHeld, held.size()) << listed;
  // Under a sanitizer, standard error is the test's, where its reports show.
  for (int fd : {0, 1, 2}) {
    if (fd != 2 || !kSanitizedBuild) {
      EXPECT_EQ("/dev/null", held.at(fd));
    }
  }
  EXPECT_EQ(0u, held.at(picture_wire::kChannelDescriptor).rfind("socket:", 0));
  for (int fd : {4, 5})
    EXPECT_EQ("anon_inode:[eventfd]", held.at(fd));
}

// Once it serves, a decoder is in its box: no new privileges, its system-call filter, the descriptors it uses.
TEST_F(PictureDecodersTest, ADecoderServesInItsBox) {
  EXPECT_TRUE(DecodedInLane(DecodeLane::kOpened, pictures_.Put(Written(8, 8, "PNG")), {8, 8}).decoded());
  const pid_t decoder = PictureDecoderPid(DecodeLane::kOpened);
  ASSERT_GT(decoder, 0);
  EXPECT_EQ(2, StatusKb(decoder, "Seccomp"));
  EXPECT_EQ(1, StatusKb(decoder, "NoNewPrivs"));
  // Its own and the one its work runs on (picture_decoder/decode_service.h): it starts no other. ThreadSanitizer's
  // runtime keeps a thread of its own beside them.
#if defined(__SANITIZE_THREAD__)
  constexpr int kSanitizerThreads = 1;
#else
  constexpr int kSanitizerThreads = 0;
#endif
  EXPECT_EQ(2 + kSanitizerThreads, StatusKb(decoder, "Threads"));
  std::ifstream limits("/proc/" + std::to_string(decoder) + "/limits");
  std::string line;
  std::string open_files;
  while (std::getline(limits, line)) {
    if (line.rfind("Max open files", 0) == 0)
      open_files = line;
  }
  std::istringstream fields(open_files.substr(std::strlen("Max open files")));
  long soft = 0;
  long hard = 0;
  fields >> soft >> hard;
  // What it holds (see above), and what a request brings and makes.
  EXPECT_EQ(6 + picture_decoder::kRequestDescriptors, soft);
  EXPECT_EQ(soft, hard);
}

TEST_F(PictureDecodersTest, ADecoderStartsWithTheFirstPictureAndIsNeverLeftBehind) {
  EXPECT_EQ(-1, PictureDecoderPid(DecodeLane::kOpened));
  EXPECT_EQ(-1, PictureDecoderPid(DecodeLane::kBackground));
  EXPECT_TRUE(DecodedInLane(DecodeLane::kBackground, pictures_.Put(Written(8, 8, "PNG")), {8, 8}).decoded());
  EXPECT_EQ(-1, PictureDecoderPid(DecodeLane::kOpened));
  const pid_t decoder = PictureDecoderPid(DecodeLane::kBackground);
  ASSERT_GT(decoder, 0);
  // Idle it holds little (a plain build's: a sanitizer's shadow memory is resident beside it).
  if (!kSanitizedBuild) {
    EXPECT_LT(StatusKb(decoder, "VmRSS"), 40 * 1024);
  }
  EndPictureDecodes();
  EXPECT_EQ(-1, PictureDecoderPid(DecodeLane::kBackground));
  EXPECT_TRUE(Reaped(decoder));
}

// A decoder started ahead of its lane's first picture is ready for it, in its box, and is the one that decodes it.
TEST_F(PictureDecodersTest, ADecoderStartedAheadServesTheFirstPicture) {
  auto started = std::make_shared<std::promise<pid_t>>();
  std::future<pid_t> pid = started->get_future();
  StartPictureDecode(DecodeLane::kOpened, [started] {
    StartPictureDecoderAhead(DecodeLane::kOpened);
    started->set_value(PictureDecoderPid(DecodeLane::kOpened));
  });
  const pid_t ahead = pid.get();
  ASSERT_GT(ahead, 0);
  EXPECT_EQ(-1, PictureDecoderPid(DecodeLane::kBackground));
  EXPECT_TRUE(DecodedInLane(DecodeLane::kOpened, pictures_.Put(Written(8, 8, "PNG")), {8, 8}).decoded());
  EXPECT_EQ(ahead, PictureDecoderPid(DecodeLane::kOpened));
  EXPECT_EQ(2, StatusKb(ahead, "Seccomp"));
}

// The decoder ends by itself when the client's end of the channel closes, as when the client is killed at a
// restart: nothing of the old session stays.
TEST_F(PictureDecodersTest, TheDecoderEndsWithItsChannel) {
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], picture_wire::kChannelDescriptor);
  const std::string program = PictureDecoderProcess::Program();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--memory-mb=1024"),
                  const_cast<char*>("--cpu-seconds=10"), nullptr};
  char* envp[] = {nullptr};
  pid_t pid = -1;
  ASSERT_EQ(0, posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp));
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  close(pair[0]);
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST_F(PictureDecodersTest, AFifoInAFilesPlaceIsRefusedWithoutWaitingForAWriter) {
  const QString fifo = pictures_.Path("fifo");
  ASSERT_EQ(0, mkfifo(fifo.toStdString().c_str(), 0600));
  EXPECT_EQ(PictureFile::State::kNotAFile, PictureFile::Open(fifo.toStdString()).state());
  EXPECT_EQ(DecodeOutcome::kRefused, DecodedInLane(DecodeLane::kOpened, fifo.toStdString(), {8, 8}).outcome);
  EXPECT_EQ(DecodeOutcome::kUnknown,
            DecodedInLane(DecodeLane::kOpened, pictures_.Path("missing").toStdString(), {8, 8}).outcome);
  // Nothing was asked of a decoder.
  EXPECT_EQ(-1, PictureDecoderPid(DecodeLane::kOpened));
}

TEST(PaintedFitTest, APaintedPictureIsDecodedAtTwiceTheLongerSideOfItsArea) {
  struct Fit {
    QSize area;
    double ratio;
    QSize fit;
  } cases[] = {
      {{42, 42}, 1, {84, 84}},
      {{40, 20}, 1, {80, 80}},
      {{40, 20}, 1.5, {120, 120}},
      {{0, 0}, 1, {1, 1}},
  };
  for (const Fit& c : cases)
    EXPECT_EQ(c.fit, PaintedFit(c.area, c.ratio)) << c.area.width() << " x " << c.area.height() << " at " << c.ratio;
}

}  // namespace
}  // namespace utility
