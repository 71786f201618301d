// Section "avatars": a peer's avatar that is a large picture (a 10000 x 10000 PNG at 8 and at 16 bits a channel,
// written here), shown by eight avatars at once in each place that paints avatars (conversation rows, member
// rows, avatar widgets): the window shown and repainted every 20 ms until the picture is made, then one repaint.
#include <QTemporaryDir>

#include <string>

#include "testing/large_pngs.h"
#include "vonmir_ui/benchmarks/ui_stall_meter.h"
#include "vonmir_ui/image/image_loader.h"
#include "vonmir_ui/testing/avatar_places.h"

namespace vonmir_bench {
namespace {

constexpr uint32_t kSide = 10000;
constexpr uint32_t kBriefSide = 1000;
constexpr int kAvatars = 8;

void Run(StallMeter& meter) {
  QTemporaryDir dir;
  const struct {
    const char* label;
    int bits;
  } files[] = {{"8-bit", 8}, {"16-bit", 16}};
  int round = 0;
  for (const auto& file : files) {
    for (avatar_places::Kind kind : avatar_places::kKinds) {
      // A file of its own for each place, so that nothing made before is reused.
      const std::string media_id = "@benchmark_avatar_" + std::to_string(++round);
      const std::string path = dir.filePath(QString::fromStdString(media_id)).toStdString();
      const uint32_t side = Brief() ? kBriefSide : kSide;
      if (!large_pngs::WriteTwoBandPng(path, side, side, file.bits, {255, 0, 0, 255}, {0, 0, 255, 255})) {
        meter.Broken("the picture written");
        return;
      }
      client_zell::ImageLoader::Instance().setImage(media_id, "thumb", path);
      avatar_places::Place place = avatar_places::Make(kind, media_id, kAvatars);
      const std::string step = std::string(avatar_places::Name(kind)) + ", " + file.label;

      avatar_places::PaintedUntilMade(meter, step + ": painted until made", place);
      meter.Measure(step + ": one repaint", [&] { place.painted->repaint(); });
    }
  }
}

const bool kRegistered = RegisterSection("avatars", Run);

}  // namespace
}  // namespace vonmir_bench
