// The image viewer window offscreen, its view-model a recording one made by name: the image marked first, the
// buttons per item, the sender line, the time line against date(1), the download-done event, the toolbar's
// actions, toasts inside the window, where and how large it opens, what closing it lets go of, and the words it
// shows while it waits for a picture and once the picture's decoder is gone.
#include "vonmir_ui/ui/image_perview_view.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QTimer>
#include <QApplication>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "testing/crafted_pictures.h"
#include "testing/patient_decoders.h"
#include "testing/stalled_pictures.h"
#include "testing/peak_memory.h"
#include "testing/ui_stall.h"
#include "utility/fatal_pictures.h"
#include "utility/picture_decoder_process.h"
#include "utility/picture_decoders.h"
#include "utility/sanitized_build.h"
#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/test_pictures.h"
#include "vonmir_ui/testing/ui_queue.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/avatar.h"
#include "vonmir_ui/ui/sketchpad.h"
#include "vonmir_ui/ui/toast.h"

namespace client_zell {
namespace {

// 6 March 2021, 03:06:40 UTC.
constexpr int64_t kSentAtMs = 1615000000000;

class RecordingViewModel : public ViewModel {
 public:
  bool actionImpl(int code, VariantPtr args) override {
    actions.emplace_back(code, args);
    return true;
  }
  std::vector<std::pair<int, VariantPtr>> actions;
};

RecordingViewModel*& LastModel() {
  static RecordingViewModel* model = nullptr;
  return model;
}

std::string Text(const VariantPtr& value, const char* key) {
  return value && value->isMap() && value->has(key) && value->at(key).isString() ? value->at(key).asConstString()
                                                                                 : "<none>";
}

int64_t Number(const VariantPtr& value, const char* key) {
  return value && value->isMap() && value->has(key) && value->at(key).isInt64() ? value->at(key).asInt64() : -1;
}

// What date(1) prints for `seconds` in `zone`.
std::string DateOf(int64_t seconds, const char* zone) {
  const std::string command =
      std::string("TZ=") + zone + " date -d @" + std::to_string(seconds) + " '+%Y/%m/%d  %H:%M'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[64];
    while (fgets(buffer, sizeof(buffer), pipe))
      out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

// The process's time zone for the life of one test.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = getenv("TZ"))
      old_ = std::make_unique<std::string>(old);
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::unique_ptr<std::string> old_;
};

class ImagePreviewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ViewModeFactory::Instance().registerObjectCreator("ImagePreviewViewModel", [] {
      auto model = std::make_shared<RecordingViewModel>();
      LastModel() = model.get();
      return model;
    });
  }

  void SetUp() override {
    ui_testing::App();
    ui_testing::LoadFonts();
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    ASSERT_TRUE(dir_.isValid());
    red_ = Still("red.png", Qt::red);
    blue_ = Still("blue.png", Qt::blue);
    gif_ = ui_testing::AnimatedGif(dir_, "moving.gif");
    ASSERT_FALSE(gif_.isEmpty());
    view_ = std::make_shared<ImagePreviewView>();
    view_->create(nullptr);
    ui_ = view_->ui();
    ASSERT_NE(nullptr, ui_);
    model_ = LastModel();
  }

  void TearDown() override {
    view_->dispose();
    utility::PictureDecoderProcess::SetLimitsForTesting(utility::PictureDecoderLimits());
    utility::ForgetFatalPicturesForTesting();
  }

  QString Still(const char* name, Qt::GlobalColor color) {
    QImage image(1000, 600, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }

  static Variant Item(const QString& path, std::initializer_list<std::pair<const char*, Variant>> extra = {}) {
    Variant item{Variant::Map()};
    item["file_path"] = Variant(path.toStdString());
    item["file_name"] = Variant(path.section('/', -1).toStdString());
    for (const auto& entry : extra)
      item[entry.first] = entry.second;
    return item;
  }

  static VariantPtr List(std::initializer_list<Variant> items) {
    return std::make_shared<Variant>(Variant::Array(items));
  }

  void Open(VariantPtr list) {
    view_->notify(image_preview_view::kViewEventReload, std::move(list));
    view_->show();
  }

  // The actions of `code` the view-model received.
  std::vector<VariantPtr> Actions(int code) const {
    std::vector<VariantPtr> found;
    for (const auto& action : model_->actions)
      if (action.first == code)
        found.push_back(action.second);
    return found;
  }

  QToolButton* Button(size_t index) const { return ui_->imageButtons()[index]; }

  // What the canvas holds, for a failure's message.
  std::string CanvasState() const {
    const InnerImage* image = ui_->canvas()->innerImage();
    return " (playing " + std::to_string(image->isGif()) + ", animation " + std::to_string(image->isAnimation()) +
           ", refused " + std::to_string(image->refused()) + ", frames " + std::to_string(image->frameCount()) + ")";
  }

  QTemporaryDir dir_;
  QString red_, blue_, gif_;
  std::shared_ptr<ImagePreviewView> view_;
  ImagePreviewViewUI* ui_ = nullptr;
  RecordingViewModel* model_ = nullptr;
};

enum ButtonIndex { kPrev, kNext, kAddZoom, kRestoreZoom, kCutZoom, kRotate, kForward, kSave };

TEST_F(ImagePreviewTest, TheMarkedImageIsShownFirstElseTheFirst) {
  struct Case {
    const char* label;
    VariantPtr list;
    int current;
    QString shown;
  };
  const Case cases[] = {
      {"second marked",
       List({Item(red_), Item(blue_, {{"is_current", Variant(true)}}), Item(gif_, {{"is_current", Variant(true)}})}), 1,
       blue_},
      {"none marked", List({Item(blue_, {{"is_current", Variant(false)}}), Item(red_)}), 0, blue_},
      // An empty list leaves the picture as it was.
      {"empty", List({}), 0, blue_},
  };
  for (const Case& c : cases) {
    Open(c.list);
    EXPECT_EQ(c.current, ui_->current()) << c.label;
    EXPECT_EQ(c.shown, ui_->canvas()->image()) << c.label;
  }
}

TEST_F(ImagePreviewTest, ButtonsAndSenderLineFollowTheItem) {
  struct Case {
    const char* label;
    Variant item;
    bool forward, save, sender, rotate;
  };
  const Variant sender = Variant(static_cast<long>(10002));
  const Case cases[] = {
      {"neither optional key", Item(red_, {{"cid", Variant("c")}, {"uid", sender}}), true, true, true, true},
      {"no cid", Item(red_, {{"uid", sender}}), false, true, true, true},
      {"hidetrans yes", Item(red_, {{"cid", Variant("c")}, {"hidetrans", Variant("yes")}}), false, true, false, true},
      {"hidetrans no", Item(red_, {{"cid", Variant("c")}, {"hidetrans", Variant("no")}}), true, true, false, true},
      {"save disabled", Item(red_, {{"save_image_enable", Variant(false)}}), false, false, false, true},
      {"save enabled", Item(red_, {{"save_image_enable", Variant(true)}}), false, true, false, true},
      {"a GIF", Item(gif_, {{"cid", Variant("c")}}), true, true, false, false},
      {"a still after a GIF", Item(blue_), false, true, false, true},
  };
  for (const Case& c : cases) {
    Open(List({c.item}));
    // Whether it turns is known once it has been decoded.
    ASSERT_TRUE(ui_testing::WaitForUiQueue([this] { return !ui_->canvas()->innerImage()->decoding(); })) << c.label;
    EXPECT_EQ(c.forward, !Button(kForward)->isHidden()) << c.label;
    EXPECT_EQ(c.save, !Button(kSave)->isHidden()) << c.label;
    EXPECT_EQ(c.sender, !ui_->avatar()->isHidden()) << c.label;
    EXPECT_EQ(c.sender, !ui_->userLabel()->isHidden()) << c.label;
    EXPECT_EQ(c.sender, !ui_->timeLabel()->isHidden()) << c.label;
    EXPECT_EQ(c.rotate, Button(kRotate)->isEnabled()) << c.label << CanvasState();
    EXPECT_FALSE(Button(kPrev)->isHidden()) << c.label;
    EXPECT_FALSE(Button(kNext)->isHidden()) << c.label;
  }
}

TEST_F(ImagePreviewTest, TheSendersCardAppliesOnlyToTheShownSenderWhileShown) {
  Open(List({Item(red_, {{"uid", Variant(static_cast<long>(10002))},
                         {"tenant_id", Variant(static_cast<long>(20001))},
                         {"created_at", Variant(static_cast<long>(kSentAtMs))}}),
             Item(blue_, {{"uid", Variant(static_cast<long>(10003))}})}));
  const std::vector<VariantPtr> asked = Actions(1004);
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ(10002, Number(asked[0], "uid"));
  EXPECT_EQ(20001, Number(asked[0], "tenant_id"));
  EXPECT_TRUE(ui_->userLabel()->text().isEmpty());

  auto card = [](long uid, const char* nick) {
    auto value = std::make_shared<Variant>(Variant::Map());
    (*value)["uid"] = Variant(uid);
    (*value)["nick"] = Variant(nick);
    (*value)["avatar_media_id"] = Variant("");
    return value;
  };
  model_->setProperty("profile", card(10003, "Somebody Else"), true);
  EXPECT_TRUE(ui_->userLabel()->text().isEmpty());
  // Names come from other people: markup is shown as it was typed.
  model_->setProperty("profile", card(10002, "<b>x</b>"), true);
  EXPECT_EQ(QString::fromUtf8("<b>x</b>分享的图片"), ui_->userLabel()->text());
  EXPECT_EQ(Qt::PlainText, ui_->userLabel()->textFormat());

  ui_->nextImage();
  EXPECT_EQ(2u, Actions(1004).size());
  EXPECT_TRUE(ui_->userLabel()->text().isEmpty());
  ui_->closeWindow();
  EXPECT_FALSE(ui_->isVisible());
  model_->setProperty("profile", card(10003, "While Hidden"), true);
  EXPECT_TRUE(ui_->userLabel()->text().isEmpty());
}

TEST_F(ImagePreviewTest, TheTimeLineIsTheLocalDateAndMinute) {
  TimeZone shanghai("Asia/Shanghai");
  EXPECT_EQ("2021/03/06  11:06", timeToDateString(kSentAtMs / 1000).toStdString());
  for (int64_t seconds : {int64_t{1}, int64_t{1615000000}, int64_t{1700000059}, int64_t{4102444800}})
    EXPECT_EQ(DateOf(seconds, "Asia/Shanghai"), timeToDateString(seconds).toStdString()) << seconds;
  EXPECT_TRUE(timeToDateString(0).isEmpty());
  for (long created_at : {-999L, 0L, 999L}) {
    Open(List({Item(red_, {{"uid", Variant(10002L)}, {"created_at", Variant(created_at)}})}));
    EXPECT_TRUE(ui_->timeLabel()->text().isEmpty()) << created_at;
  }
  Open(List({Item(red_, {{"uid", Variant(10002L)}, {"created_at", Variant(static_cast<long>(kSentAtMs))}})}));
  EXPECT_EQ("2021/03/06  11:06", ui_->timeLabel()->text().toStdString());
}

TEST_F(ImagePreviewTest, ToolbarButtonsDriveTheCanvasAndTheViewModel) {
  Open(List({Item(red_, {{"cid", Variant("c-1")}, {"mid", Variant("m-1")}, {"file_name", Variant("")}}),
             Item(blue_, {{"file_name", Variant("b.png")}})}));
  Sketchpad* canvas = ui_->canvas();
  Button(kRestoreZoom)->click();
  EXPECT_EQ(0, canvas->zoom());
  Button(kAddZoom)->click();
  EXPECT_EQ(1, canvas->zoom());
  Button(kCutZoom)->click();
  Button(kCutZoom)->click();
  EXPECT_EQ(-1, canvas->zoom());
  Button(kRotate)->click();
  EXPECT_EQ(270, canvas->rotate());

  Button(kForward)->click();
  Button(kSave)->click();
  ASSERT_EQ(1u, Actions(1005).size());
  EXPECT_EQ("c-1", Text(Actions(1005)[0], "cid"));
  EXPECT_EQ("m-1", Text(Actions(1005)[0], "mid"));
  ASSERT_EQ(1u, Actions(1006).size());
  EXPECT_EQ("", Text(Actions(1006)[0], "file_name"));
  EXPECT_EQ(red_.toStdString(), Text(Actions(1006)[0], "file_real_path"));

  // Previous on the first keeps it; next on the last keeps it; each fits it again.
  Button(kPrev)->click();
  EXPECT_EQ(0, ui_->current());
  Button(kNext)->click();
  Button(kNext)->click();
  EXPECT_EQ(1, ui_->current());
  EXPECT_EQ(blue_, canvas->image());
  EXPECT_EQ(0, canvas->rotate());
  // Without "cid" nothing is forwarded.
  ui_->forwardImage();
  EXPECT_EQ(1u, Actions(1005).size());
}

TEST_F(ImagePreviewTest, ADownloadDoneUpdatesTheMatchingItemCutAtTheQuery) {
  const QString fetched = dir_.filePath("fetched.png");
  struct Case {
    const char* label;
    const char* status;
    std::string path;
    QString shown;
  };
  const Case cases[] = {
      {"failed", "failed", fetched.toStdString(), red_},
      {"success", "success", fetched.toStdString() + "?t=1", fetched},
  };
  for (const Case& c : cases) {
    auto list = List({Item(red_, {{"media_id", Variant("@m1")}}), Item(gif_, {{"media_id", Variant("@m2")}})});
    Open(list);
    auto done = std::make_shared<Variant>(Variant::Map());
    (*done)["status"] = Variant(c.status);
    (*done)["media_id"] = Variant("@m1");
    (*done)["file_path"] = Variant(c.path);
    view_->notify(image_preview_view::kViewEventDownloadImageDone, done);
    const Variant& first = list->asConstArray()[0];
    const bool success = std::string(c.status) == "success";
    EXPECT_EQ(success ? c.path : red_.toStdString(), first.at("file_path").asConstString()) << c.label;
    EXPECT_EQ(success ? "fetched.png" : "red.png", first.at("file_name").asConstString()) << c.label;
    EXPECT_EQ("moving.gif", list->asConstArray()[1].at("file_name").asConstString()) << c.label;
    EXPECT_EQ(QString::fromStdString(success ? c.path : red_.toStdString()), ui_->canvas()->image()) << c.label;
  }
}

TEST_F(ImagePreviewTest, ToastsShowInsideTheWindow) {
  Open(List({Item(red_)}));
  auto toast = std::make_shared<Variant>(Variant::Map());
  (*toast)["toast_rout_path"] = Variant("");
  (*toast)["messageType"] = Variant(0L);
  (*toast)["message"] = Variant("Saved here");
  model_->toast(toast);
  ASSERT_TRUE(ui_->toastUi()->isVisible());
  bool found = false;
  for (QLabel* label : ui_->toastUi()->findChildren<QLabel*>())
    found = found || label->text() == "Saved here";
  EXPECT_TRUE(found);
}

TEST_F(ImagePreviewTest, OpensAt800By600InTheMiddleAndClosingOnlyHides) {
  const QRect desktop = QApplication::desktop()->geometry();
  for (int round = 0; round < 2; ++round) {
    Open(List({Item(round == 0 ? red_ : blue_)}));
    EXPECT_TRUE(ui_->isVisible()) << round;
    EXPECT_EQ(QSize(800, 600), ui_->size()) << round;
    EXPECT_EQ((desktop.width() - 800) / 2, ui_->x()) << round;
    EXPECT_EQ((desktop.height() - 600) / 2, ui_->y()) << round;
    EXPECT_EQ(round == 0 ? red_ : blue_, ui_->canvas()->image()) << round;
    ui_->resize(500, 400);
    ui_->closeWindow();
    EXPECT_FALSE(ui_->isVisible()) << round;
    EXPECT_NE(nullptr, view_->ui()) << round;
  }
  // A second create keeps the window and its view-model; after dispose a new pair is made.
  RecordingViewModel* first = model_;
  view_->create(nullptr);
  EXPECT_EQ(first, LastModel());
  view_->dispose();
  EXPECT_EQ(nullptr, view_->ui());
  view_->create(nullptr);
  EXPECT_NE(nullptr, view_->ui());
  EXPECT_NE(first, LastModel());
  ui_ = view_->ui();
}

// Closed, whichever way, the viewer keeps no animation: its frames are let go and its frame timer stops.
TEST_F(ImagePreviewTest, ClosingLetsGoOfAnAnimationAndStopsItsFrameTimer) {
  const struct {
    const char* road;
    std::function<void()> close;
  } closes[] = {
      {"its close control", [this] { ui_->closeWindow(); }},
      {"the view", [this] { view_->hide(); }},
      {"Esc", [this] { QTest::keyClick(ui_->canvas(), Qt::Key_Escape); }},
  };
  for (const auto& c : closes) {
    SCOPED_TRACE(c.road);
    Open(List({Item(gif_)}));
    InnerImage* image = ui_->canvas()->innerImage();
    ASSERT_TRUE(ui_testing::WaitForUiQueue([image] { return image->frameCount() > 1; }));
    QTimer* frame_timer = image->findChild<QTimer*>();
    ASSERT_NE(nullptr, frame_timer);
    EXPECT_TRUE(frame_timer->isActive());
    c.close();
    EXPECT_FALSE(ui_->isVisible());
    EXPECT_EQ(0, image->frameCount());
    EXPECT_FALSE(image->hasPicture());
    EXPECT_FALSE(frame_timer->isActive());
  }
}

TEST_F(ImagePreviewTest, AGrabShowsThePictureUnderATitleRowOfInkedTools) {
  TimeZone shanghai("Asia/Shanghai");
  Open(List(
      {Item(red_,
            {{"cid", Variant("c")}, {"uid", Variant(10002L)}, {"created_at", Variant(static_cast<long>(kSentAtMs))}}),
       Item(blue_)}));
  auto card = std::make_shared<Variant>(Variant::Map());
  (*card)["uid"] = Variant(10002L);
  (*card)["nick"] = Variant("同事 二");
  (*card)["avatar_media_id"] = Variant("");
  model_->setProperty("profile", card, true);
  ASSERT_TRUE(ui_testing::WaitForUiQueue([this] { return ui_->canvas()->innerImage()->hasPicture(); }));
  // The sender's name may have come in the same turn as the picture: its row is laid out before the grab.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QImage shot = ui_->grab().toImage();
  ASSERT_EQ(QSize(800, 600), shot.size());
  if (const char* folder = std::getenv("VONMIR_SCREENSHOT_DIR"))
    shot.save(QString(folder) + "/image_preview.png");
  // The picture, shrunk to fit, fills the middle of the area below the title row.
  EXPECT_EQ(QColor(Qt::red), shot.pixelColor(400, 330));
  EXPECT_GT(ui_testing::CountPixels(shot, QRect(0, 50, 800, 550), QColor(Qt::red)), 200000);
  // Each tool shows a glyph: pixels other than the title row's white.
  for (size_t i = kAddZoom; i <= kSave; ++i) {
    const QRect where(Button(i)->mapTo(ui_, QPoint(0, 0)), Button(i)->size());
    EXPECT_LT(ui_testing::CountPixels(shot, where, QColor(Qt::white)), where.width() * where.height() - 10) << i;
  }
  EXPECT_FALSE(ui_->userLabel()->text().isEmpty());
  EXPECT_GE(ui_->userLabel()->width(), ui_->userLabel()->sizeHint().width());
  EXPECT_GE(ui_->timeLabel()->width(), ui_->timeLabel()->sizeHint().width());
}

// The viewer shows a picture it waits for with words in the middle that it is loading, once the wait is longer than
// a glance; its decoder killed in the middle of the decode, and the fresh one that tries the picture once more killed
// too, the words say at once that it cannot be shown: the decoders' time limit is set far past the wait, so only the
// death can have ended it. An ordinary picture then shows without either. Both words at the smallest window whole.
TEST_F(ImagePreviewTest, AWaitShowsItIsLoadingAndADecoderGoneSaysSoAtOnce) {
  utility::PictureDecoderLimits patient;
  patient.wall = std::chrono::minutes(30);
  utility::PictureDecoderProcess::SetLimitsForTesting(patient);
  // Held by its decoder while the test waits and kills it.
  picture_testing::StallingDecoders stalls;
  const QByteArray slow_picture = picture_testing::Written(640, 480, "PNG");
  const QString slow = dir_.filePath("slow.png");
  ASSERT_TRUE(picture_testing::WriteFile(slow, slow_picture));
  stalls.Stall(slow_picture);
  Sketchpad* canvas = ui_->canvas();
  Open(List({Item(red_)}));
  ASSERT_TRUE(ui_testing::WaitForUiQueue([canvas] { return canvas->innerImage()->hasPicture(); }));
  EXPECT_FALSE(canvas->busy()->isVisible());
  // The smallest its own layout holds: the title row's tools whole above a strip of canvas. The window sets no
  // minimum of its own.
  ui_->resize(ui_->findChild<QWidget*>("widget_bg")->minimumSizeHint());
  auto shoot = [this, canvas](const char* name, QLabel* words) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QImage shot = ui_->grab().toImage();
    if (const char* folder = std::getenv("VONMIR_SCREENSHOT_DIR"))
      shot.save(QString(folder) + "/" + name);
    // Whole within the canvas, and inked.
    EXPECT_GE(words->width(), words->fontMetrics().horizontalAdvance(words->text())) << name;
    EXPECT_TRUE(canvas->rect().contains(words->geometry())) << name;
    EXPECT_GT(ui_testing::CountPixels(shot, words->geometry().translated(canvas->mapTo(ui_, QPoint(0, 0))),
                                      QColor(102, 102, 102)),
              20)
        << name;
  };

  ui_->reload(List({Item(slow)}));
  EXPECT_FALSE(canvas->busy()->isVisible()) << "an ordinary picture would show after words flashing";
  ASSERT_TRUE(ui_testing::WaitForUiQueue(
      [canvas] { return canvas->busy()->isVisible() || !canvas->innerImage()->decoding(); }));
  ASSERT_TRUE(canvas->innerImage()->decoding()) << "decoded before it waited a glance";
  EXPECT_EQ(QString::fromUtf8("正在加载…"), canvas->busy()->text());
  EXPECT_FALSE(canvas->refusal()->isVisible());
  shoot("image_preview_loading.png", canvas->busy());

  pid_t killed = -1;
  for (int death = 1; death <= 2; ++death) {
    // The one that tries it once more is a fresh decoder.
    ASSERT_TRUE(ui_testing::WaitForUiQueue(
        [&] { return stalls.Held(slow_picture) >= death || !canvas->innerImage()->decoding(); }));
    ASSERT_TRUE(canvas->innerImage()->decoding()) << "answered before its decoder was killed";
    EXPECT_TRUE(canvas->busy()->isVisible());
    const pid_t decoding = utility::PictureDecoderPid(utility::DecodeLane::kOpened);
    ASSERT_NE(killed, decoding);
    ASSERT_EQ(0, kill(decoding, SIGKILL));
    killed = decoding;
  }
  ASSERT_TRUE(ui_testing::WaitForUiQueue([canvas] { return !canvas->innerImage()->decoding(); }));
  EXPECT_TRUE(canvas->innerImage()->refused());
  EXPECT_TRUE(canvas->refusal()->isVisible());
  EXPECT_FALSE(canvas->busy()->isVisible());
  EXPECT_EQ(QString::fromUtf8("图片无法显示"), canvas->refusal()->text());
  shoot("image_preview_decoder_gone.png", canvas->refusal());

  ui_->reload(List({Item(blue_)}));
  ASSERT_TRUE(ui_testing::WaitForUiQueue([canvas] { return canvas->innerImage()->hasPicture(); }));
  EXPECT_FALSE(canvas->busy()->isVisible());
  EXPECT_FALSE(canvas->refusal()->isVisible());
}

// Every received picture opens in the viewer fitted into the screen (800 x 600 offscreen), decoded off the UI
// thread, an animation playing within its budget; one the reader refuses says it cannot be shown. The memory the
// opening takes and the UI thread's longest stall while it opens and plays stay within the bounds.
TEST_F(ImagePreviewTest, EveryReceivedPictureShowsFittedIntoTheScreenOrSaysItCannotBeShown) {
  struct Shown {
    QSize size;  // decoded; empty when refused
    int frames;  // played in turn; 0 for a still picture
  };
  const std::map<std::string, Shown> expected = {
      {"16-bit RGBA PNG of 10000 x 10000", {{}, 0}},
      {"16-bit grey PNG of 10000 x 10000", {{}, 0}},
      {"8-bit RGBA PNG of 10000 x 10000", {{600, 600}, 0}},
      {"8-bit RGB PNG of 2000 x 1500", {{800, 600}, 0}},
      {"progressive JPEG of 640 x 480", {{640, 480}, 0}},
      {"progressive JPEG claiming 5000 x 5000", {{600, 600}, 0}},
      {"JPEG claiming 10000 x 10000", {{600, 600}, 0}},
      {"JPEG claiming 20000 x 20000", {{600, 600}, 0}},
      {"JPEG claiming 65000 x 65000", {{}, 0}},
      {"progressive JPEG of 20000 x 20000 behind a marker without a length", {{}, 0}},
      {"animated PNG of 2000 x 2000 claiming 5000 frames", {{600, 600}, 0}},
      {"PNG claiming 20000 x 20000", {{}, 0}},
      {"PNG claiming 65000 x 65000", {{}, 0}},
      // Its first frame alone takes Qt's decoder seconds.
      {"GIF of 20 frames of 5700 x 5700", {{}, 0}},
      {"GIF of 200 frames of 400 x 300", {{400, 300}, 200}},
      {"GIF of 4000 x 4000 after a comment of 300 KB", {{}, 0}},
      {"icon holding a PNG of 20000 x 20000", {{}, 0}},
      // Past the number of frames an animation plays: its first frame.
      {"GIF of 100,000 frames of 1 x 1", {{1, 1}, 0}},
      {"GIF of 650,000 frames of 1 x 1", {{1, 1}, 0}},
      {"progressive JPEG of 6000 x 6000 in 10,000 scans", {{}, 0}},
      {"GIF of 7090 x 7090 whose frame restores what it covered", {{}, 0}},
      {"interlaced 8-bit RGBA PNG of 6300 x 6300", {{}, 0}},
      {"animated PNG of 64 x 64 claiming 2000 frames", {{64, 64}, 0}},
      // Shown when their decoder gets through them within its limits, else said not to be.
      {"PNG of 64 x 64 with 1 GB of compressed text before its data", {{64, 64}, 0}},
      {"PNG of 64 x 64 with 1 GB of compressed text after its data", {{64, 64}, 0}},
      {"PNG of 64 x 64 with 500 MB of compressed international text before its data", {{64, 64}, 0}},
      {"PNG of 64 x 64 with 500 MB of compressed international text after its data", {{64, 64}, 0}},
      {"lossless WebP of 7000 x 7000", {{}, 0}},
      {"animated PNG of 64 x 64 telling 1 frame among 3", {{64, 64}, 0}},
      {"JPEG behind 31 MB of markers", {{64, 64}, 0}},
      {"JPEG of 64 x 64 with a colour profile of 32 MB", {{64, 64}, 0}},
      {"AVIF whose brand lies past byte 32", {{}, 0}},
  };
  ASSERT_EQ(QSize(800, 600), QGuiApplication::primaryScreen()->size());
  Sketchpad* canvas = ui_->canvas();
  int made = 0;
  picture_testing::PatientDecoders patient;
  for (const picture_testing::ReceivedPicture& picture : picture_testing::ReceivedPictures()) {
    SCOPED_TRACE(picture.name);
    const auto found = expected.find(picture.name);
    ASSERT_NE(found, expected.end());
    const Shown& shown = found->second;
    const QString path = dir_.filePath("received-" + QString::number(++made));
    ASSERT_TRUE(picture_testing::WriteFile(path, picture.bytes));
    double stall_ms = 0;
    const double growth = peak_memory::PeakGrowthMb([&] {
      ui_stall::UiStallMeter meter;
      Open(List({Item(path)}));
      EXPECT_TRUE(ui_testing::WaitForUiQueue(
          [canvas] { return canvas->innerImage()->hasPicture() || canvas->innerImage()->refused(); }));
      // The picture painted; an animation played on past its first frame, each frame painted.
      EXPECT_TRUE(ui_testing::WaitForUiQueue([&] {
        ui_->repaint();
        return shown.frames == 0 || canvas->innerImage()->currentFrame() != 0;
      }));
      stall_ms = meter.LongestStallMs();
    });
    if (picture.counted_by_the_reader || !canvas->refusal()->isVisible()) {
      EXPECT_EQ(shown.size.isEmpty() ? QSize(0, 0) : shown.size, canvas->innerImage()->originalSize());
      EXPECT_EQ(shown.size.isEmpty(), canvas->refusal()->isVisible());
      EXPECT_EQ(shown.frames, canvas->innerImage()->frameCount());
    }
    EXPECT_LT(growth, picture_testing::kMostGrowthMb);
    EXPECT_LT(stall_ms, picture_testing::kLongestStallMs);
    // The viewer's decoder, beside the client. A sanitizer's shadow memory and quarantine are resident beside the
    // decode: the bound is a plain build's.
    const pid_t decoder = utility::PictureDecoderPid(utility::DecodeLane::kOpened);
    if (decoder > 0 && !utility::kSanitizedBuild) {
      EXPECT_LT(peak_memory::PeakRssMbOf(decoder), picture_testing::kMostDecoderMb);
    }
  }
  // What a user sees of a picture refused.
  Open(List({Item(dir_.filePath("received-1"))}));
  ASSERT_TRUE(ui_testing::WaitForUiQueue([canvas] { return canvas->innerImage()->refused(); }));
  const QImage shot = ui_->grab().toImage();
  if (const char* folder = std::getenv("VONMIR_SCREENSHOT_DIR"))
    shot.save(QString(folder) + "/image_preview_refused.png");
  EXPECT_EQ(QString::fromUtf8("图片无法显示"), canvas->refusal()->text());
  EXPECT_GT(ui_testing::CountPixels(shot, canvas->refusal()->geometry().translated(canvas->mapTo(ui_, QPoint(0, 0))),
                                    QColor(102, 102, 102)),
            20);
}

}  // namespace
}  // namespace client_zell
