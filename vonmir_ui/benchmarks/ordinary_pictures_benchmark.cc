// Section "ordinary": the pictures users send every day, written here: two 4000 x 3000 photos (JPEG), a 1920 x 1080
// screenshot (PNG) and a 480 x 360 animated GIF through each road a received picture takes (picture_roads.h),
// and a conversation list of 20 rows, each with a 640 x 640 JPEG avatar of its own, the viewer's decoder started
// beforehand as the main window starts it. Then, after a while of nothing to do, the resident memory of each picture
// decoder process the benchmark started, and of the benchmark with them.
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "testing/crafted_pictures.h"
#include "vonmir_mvvm/ui_vm/im_list_item_record.h"
#include "vonmir_ui/benchmarks/picture_roads.h"
#include "utility/picture_decode_lanes.h"
#include "utility/picture_decoders.h"
#include "vonmir_ui/benchmarks/ui_stall_meter.h"
#include "vonmir_ui/image/image_loader.h"
#include "vonmir_ui/testing/avatar_places.h"
#include "vonmir_ui/ui/avatar_pictures.h"

namespace vonmir_bench {
namespace {

constexpr int kListRows = 20;
constexpr int kShownMs = 1000;
constexpr int kIdleMs = 3000;
constexpr int kAvatarsLimitMs = 60000;

// Soft colour fields with grain, as a camera gives: JPEG works as hard on it as on a photo.
QImage PhotoLike(int width, int height, uint32_t seed) {
  QImage image(width, height, QImage::Format_RGB32);
  uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int grain = static_cast<int>(state >> 27) - 16;
      const int r = (x * 200 / width + (seed * 37) % 55) + grain;
      const int g = (y * 180 / height + ((x / 97 + y / 83) % 7) * 6) + grain;
      const int b = (255 - (x + y) * 160 / (width + height)) + grain;
      line[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
    }
  }
  return image;
}

// A desktop of windows, panels and lines of text.
QImage ScreenshotLike(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(236, 238, 242));
  QPainter painter(&image);
  painter.fillRect(0, 0, width, 48, QColor(40, 96, 200));
  painter.fillRect(0, 48, 280, height - 48, QColor(250, 250, 252));
  for (int row = 0; row < 14; ++row) {
    painter.fillRect(16, 64 + row * 64, 42, 42, QColor::fromHsv((row * 47) % 360, 120, 220));
    painter.drawText(70, 84 + row * 64, QString("Conversation %1").arg(row));
  }
  for (int line = 0; line < 40; ++line)
    painter.drawText(300, 80 + line * 24, QString("Line %1 of a message, as a window shows it.").arg(line));
  return image;
}

QByteArray Encoded(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, quality);
  return bytes;
}

// A process's resident memory and its peak, in KiB, from its status; 0 where it does not say.
struct Resident {
  QString parent;
  long rss_kb = 0;
  long peak_kb = 0;
};

Resident ResidentOf(const QString& pid) {
  Resident resident;
  QFile status("/proc/" + pid + "/status");
  if (!status.open(QIODevice::ReadOnly))
    return resident;
  for (const QByteArray& line : status.readAll().split('\n')) {
    const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
    if (line.startsWith("PPid:"))
      resident.parent = QString(value);
    if (line.startsWith("VmRSS:"))
      resident.rss_kb = value.split(' ').front().toLong();
    if (line.startsWith("VmHWM:"))
      resident.peak_kb = value.split(' ').front().toLong();
  }
  return resident;
}

// Resident memory of each picture decoder process among this one's children, and its peak; then this process's
// and, as the client is counted, its own and its decoders' together.
void PrintDecoders() {
  const QString parent = QString::number(getpid());
  int found = 0;
  long decoders_kb = 0;
  for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (QFileInfo(QFile::symLinkTarget("/proc/" + pid + "/exe")).fileName() != "vonmir_picture_decoder")
      continue;
    const Resident decoder = ResidentOf(pid);
    if (decoder.parent != parent)
      continue;
    ++found;
    decoders_kb += decoder.rss_kb;
    std::printf("ordinary   picture decoder %s idle: VmRSS %ld kB, VmHWM %ld kB\n", qPrintable(pid), decoder.rss_kb,
                decoder.peak_kb);
  }
  if (found == 0)
    std::printf("ordinary   no picture decoder process\n");
  const Resident own = ResidentOf(parent);
  std::printf("ordinary   idle resident: this process %.1f MiB, with its %d picture decoders %.1f MiB\n",
              own.rss_kb / 1024.0, found, (own.rss_kb + decoders_kb) / 1024.0);
}

// The image viewer's decoder starts with the main window (MainView::show), a while before the user opens a
// picture: started so here, the first picture is opened once it serves in its box, its start and warm-up done.
void StartViewersDecoderAsTheWindowDoes() {
  QElapsedTimer started;
  started.start();
  utility::StartPictureDecode(utility::DecodeLane::kOpened,
                              [] { utility::StartPictureDecoderAhead(utility::DecodeLane::kOpened); });
  while (started.elapsed() < kAvatarsLimitMs) {
    const pid_t decoder = utility::PictureDecoderPid(utility::DecodeLane::kOpened);
    QFile status("/proc/" + QString::number(decoder) + "/status");
    if (decoder > 0 && status.open(QIODevice::ReadOnly) && status.readAll().contains("Seccomp:\t2"))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::printf("ordinary   the viewer's decoder serves %lld ms after its start\n",
              static_cast<long long>(started.elapsed()));
}

void Run(StallMeter& meter) {
  QTemporaryDir dir;
  if (!dir.isValid()) {
    meter.Broken("a folder for the pictures");
    return;
  }
  const struct {
    std::string name;
    QByteArray bytes;
  } pictures[] = {
      {"photo, JPEG of 4000 x 3000", Encoded(PhotoLike(4000, 3000, 1), "JPG", 90)},
      // Another photo, once the viewer's decoder has decoded one.
      {"another photo, JPEG of 4000 x 3000", Encoded(PhotoLike(4000, 3000, 7), "JPG", 90)},
      {"screenshot, PNG of 1920 x 1080", Encoded(ScreenshotLike(1920, 1080), "PNG")},
      {"GIF of 24 frames of 480 x 360", picture_testing::GifOfFrames(480, 360, 24)},
  };
  StartViewersDecoderAsTheWindowDoes();
  {
    PictureRoads roads(meter, dir);
    for (const auto& picture : pictures) {
      roads.Viewer("viewer: " + picture.name, picture.bytes, 0);
      // An animation's first frame may show before the rest have come: from then until it plays.
      if (picture.name.rfind("GIF", 0) == 0) {
        meter.Measure(
            "viewer, until it plays: " + picture.name, [] {}, [&] { return roads.pad().isGif(); });
      }
      QElapsedTimer shown;
      meter.Measure(
          "viewer, a second on show: " + picture.name, [&] { shown.start(); },
          [&] { return shown.elapsed() >= BriefOr(kShownMs / 10, kShownMs); });
      roads.pad().reset();
      roads.PageThumbnail("page thumbnail: " + picture.name, picture.bytes);
      roads.NoticePreview("notice preview: " + picture.name, picture.bytes);
      roads.Copy("copy: " + picture.name, picture.bytes);
    }
  }

  // The list's rows as avatar_places makes them, each row given an avatar of its own.
  avatar_places::Place list = avatar_places::Make(avatar_places::Kind::kConversationRows, "", kListRows);
  auto* rows = static_cast<QStandardItemModel*>(static_cast<QListView*>(list.painted->parentWidget())->model());
  for (int row = 0; row < kListRows; ++row) {
    const std::string media_id = "@benchmark_ordinary_avatar_" + std::to_string(row);
    const QString path = dir.filePath(QString::fromStdString(media_id));
    if (!picture_testing::WriteFile(path, Encoded(PhotoLike(640, 640, 2 + row), "JPG", 90))) {
      meter.Broken("an avatar written");
      return;
    }
    client_zell::ImageLoader::Instance().setImage(media_id, "thumb", path.toStdString());
    QStandardItem* item = rows->item(row);
    auto record = item->data(avatar_places::kRowRole).value<client_zell::IMListItemData>();
    record.data["avatar_media_id"] = client_zell::Variant(media_id);
    item->setData(QVariant::fromValue(record), avatar_places::kRowRole);
  }
  // From the first paint until every row's avatar is made: the rows show their placeholders meanwhile.
  client_zell::AvatarPictures& painter = client_zell::AvatarPictures::Instance();
  const int64_t decodes = painter.decodes();
  meter.Measure(
      "20 conversation rows, avatars of 640 x 640: shown until made",
      [&] {
        list.window->show();
        list.painted->repaint();
      },
      [&] { return painter.decodes() - decodes >= kListRows && !painter.decoding(); }, kAvatarsLimitMs);
  meter.Measure("20 conversation rows, avatars of 640 x 640: one repaint", [&] { list.painted->repaint(); });

  QElapsedTimer idle;
  meter.Measure(
      "nothing to do", [&] { idle.start(); }, [&] { return idle.elapsed() >= BriefOr(kIdleMs / 10, kIdleMs); });
  PrintDecoders();
}

const bool kRegistered = RegisterSection("ordinary", Run);

}  // namespace
}  // namespace vonmir_bench
