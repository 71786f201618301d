// Section "pictures": every received picture of testing/crafted_pictures.h through each road a received picture
// takes in the client (picture_roads.h), the viewer opening the picture and then showing it a second, an animation
// playing.
#include <QTemporaryDir>

#include "testing/crafted_pictures.h"
#include "vonmir_ui/benchmarks/picture_roads.h"
#include "vonmir_ui/benchmarks/ui_stall_meter.h"

namespace vonmir_bench {
namespace {

// How long an opened picture stays on show, an animation playing.
constexpr int kShownMs = 1000;

void Run(StallMeter& meter) {
  QTemporaryDir dir;
  if (!dir.isValid()) {
    meter.Broken("a folder for the pictures");
    return;
  }
  PictureRoads roads(meter, dir);
  for (const picture_testing::ReceivedPicture& picture : picture_testing::ReceivedPictures()) {
    roads.Viewer("viewer: " + picture.name, picture.bytes, BriefOr(kShownMs / 10, kShownMs));
    roads.pad().reset();
    roads.PageThumbnail("page thumbnail: " + picture.name, picture.bytes);
    roads.NoticePreview("notice preview: " + picture.name, picture.bytes);
    roads.Copy("copy: " + picture.name, picture.bytes);
  }
}

const bool kRegistered = RegisterSection("pictures", Run);

}  // namespace
}  // namespace vonmir_bench
