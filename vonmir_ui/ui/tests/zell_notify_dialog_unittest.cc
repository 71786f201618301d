/*
 * Runs the notification dialog through its window and checks what the user sees and what the
 * caller is told. A fixture creates the dialog, feeds it notices built from a short name, and
 * records the callback's answers as text, so that a test compares a run of answers in one step.
 * The first three tests show, remove and answer notices; the last two paint the badge and the
 * window into images and inspect pixels. Widgets are found in the window's tree by text, width,
 * type or object name.
 */
#include "vonmir_ui/ui/zell_notify_dialog.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

#include "vonmir_ui/testing/ui_test_app.h"

namespace client_zell {
namespace {

using ui_testing::App;

class ZellNotifyDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the widget is created: a QWidget needs an application object to exist first.
    App();
    dialog_->create(nullptr);
    window_ = dialog_->getWidget();
  }
  void TearDown() override {
    // Empties the queue for the next test: the window is the process's one.
    dialog_.reset();
  }

  // The ids derive from the name: "A" gives cid "c-A" and mid "m-A", so two notices of one name
  // are equal in their fields. With show false the same map asks for a notice to be taken away
  // instead of shown.
  static VariantPtr Notice(const std::string& name, bool show = true) {
    return std::make_shared<Variant>(Variant::Map{{"cid", Variant("c-" + name)},
                                                  {"mid", Variant("m-" + name)},
                                                  {"show", Variant(show)},
                                                  {"created_at", Variant("t-" + name)},
                                                  {"window_title", Variant("title " + name)},
                                                  {"content", Variant("text " + name)},
                                                  {"left_btn_txt", Variant("OK")},
                                                  {"right_btn_txt", Variant("View")},
                                                  {"extra", Variant(1L)}});
  }
  // A null answer is recorded as "null", so the order of answers and the closing null are checked
  // by one vector comparison. The callback captures the fixture and must not outlive it.
  AlertCallback Record() {
    return [this](VariantPtr answer) { answers_.push_back(answer ? answer->dump() : "null"); };
  }
  QString Title() { return window_->findChildren<QLabel*>()[TitleIndex()]->text(); }
  // The title label is known by its text, which Notice() starts with "title ". Without a match the
  // first label is used, so the window must have at least one.
  int TitleIndex() {
    auto labels = window_->findChildren<QLabel*>();
    for (int i = 0; i < labels.size(); ++i) {
      if (labels[i]->text().startsWith("title "))
        return i;
    }
    return 0;
  }
  // The content label is recognised by its width of 420 pixels; if no label has it, the null
  // string returned matches no expected text.
  QString Content() {
    for (QLabel* label : window_->findChildren<QLabel*>()) {
      if (label->width() == 420)
        return label->text();
    }
    return QString();
  }
  ZellNotifyCountLabel* Badge() { return window_->findChild<ZellNotifyCountLabel*>(); }
  QToolButton* Button(const char* name) { return window_->findChild<QToolButton*>(name); }

  std::shared_ptr<ZellNotifyDialog> dialog_ = std::make_shared<ZellNotifyDialog>();
  QWidget* window_ = nullptr;
  std::vector<std::string> answers_;
};

TEST_F(ZellNotifyDialogTest, NewestShownWithBadgeAndButtonsAnswerInTurn) {
  dialog_->showDialog(Notice("A"), Record());
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(QSize(480, 240), window_->size());
  EXPECT_EQ(Qt::NonModal, window_->windowModality());
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // One pixel in from the lower right corner: a free area of 1920 by 1040 at the origin puts the
  // 480 by 240 window at (1439, 799).
  EXPECT_EQ(QPoint(area.x() + area.width() - 481, area.y() + area.height() - 241), window_->pos());
  EXPECT_EQ(1, Badge()->count());
  dialog_->showDialog(Notice("B"), Record());
  EXPECT_EQ("title B", Title());
  EXPECT_EQ("text B", Content());
  EXPECT_EQ(2, Badge()->count());

  Button("button_left")->click();
  // Notice A is still queued, so the click brings its answer but no closing null.
  EXPECT_EQ(std::vector<std::string>({"{result:0; }"}), answers_);
  EXPECT_EQ("title A", Title());
  EXPECT_EQ(1, Badge()->count());
  EXPECT_TRUE(window_->isVisible());

  Button("button_right")->click();
  // The right button's answer names its notice, here A, while the left button's carries the result
  // alone. The null that follows marks the emptied queue.
  EXPECT_EQ(std::vector<std::string>({"{result:0; }", "{cid:c-A; created_at:t-A; mid:m-A; result:1; }", "null"}),
            answers_);
  EXPECT_FALSE(window_->isVisible());
  // The callback was dropped with the null answer.
  dialog_->hide();
  EXPECT_EQ(3u, answers_.size());
}

TEST_F(ZellNotifyDialogTest, TakingNoticesAway) {
  struct Case {
    const char* name;
    std::vector<const char*> queued;
    const char* removed;
    std::vector<std::string> answers;
    int left;
  };
  // Answers are expected only where the removal leaves nothing queued: result 0 and then null,
  // even when the queue was empty from the start. With A queued twice, one removal takes one copy.
  const Case cases[] = {
      {"queued under the shown one", {"A", "B"}, "A", {}, 1},
      {"the last one", {"A"}, "A", {"{result:0; }", "null"}, 0},
      {"none queued", {}, "A", {"{result:0; }", "null"}, 0},
      {"one of two copies", {"A", "A"}, "A", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected counts assume an empty queue at the start, so a case has its own dialog,
    // released at the end of its turn.
    auto dialog = std::make_shared<ZellNotifyDialog>();
    dialog->create(nullptr);
    QWidget* window = dialog->getWidget();
    for (const char* name : c.queued)
      dialog->showDialog(Notice(name), nullptr);
    answers_.clear();
    const QPoint pos = window->pos();
    // A place that showing the window would not choose, so that a repositioning is noticed below.
    window->move(5, 5);
    // The notices were queued without a callback; the one that is answered arrives with the
    // removal itself.
    dialog->showDialog(Notice(c.removed, false), Record());
    EXPECT_EQ(c.answers, answers_);
    EXPECT_EQ(c.left, static_cast<ZellNotifyDialogUI*>(window)->unreadCount());
    EXPECT_EQ(c.left > 0, window->isVisible());
    // Taking away neither shows nor moves.
    EXPECT_EQ(QPoint(5, 5), window->pos());
    (void)pos;
  }
}

TEST_F(ZellNotifyDialogTest, LatestCallbackAnswersAndMarkupIsShownLiterally) {
  std::vector<std::string> first;
  dialog_->showDialog(Notice("A"), [&first](VariantPtr v) { first.push_back(v ? v->dump() : "null"); });
  VariantPtr bold = Notice("<b>x</b>");
  // This callback also takes over for the notice already queued: both clicks below are answered to
  // it and the first callback stays silent.
  dialog_->doModal(bold, Record());
  EXPECT_EQ(Qt::ApplicationModal, window_->windowModality());
  for (QLabel* label : window_->findChildren<QLabel*>()) {
    if (label->text().contains("<b>")) {
      EXPECT_EQ(Qt::PlainText, label->textFormat());
    }
  }
  EXPECT_EQ("text <b>x</b>", Content());
  Button("button_left")->click();
  // The second click empties the queue, hence the single null after two results.
  Button("button_left")->click();
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(std::vector<std::string>({"{result:0; }", "{result:0; }", "null"}), answers_);
}

TEST_F(ZellNotifyDialogTest, BadgeDrawsOnlyAboveOne) {
  ZellNotifyCountLabel badge(nullptr);
  badge.setFixedSize(20, 20);
  for (int count : {0, 1, 2, 12}) {
    badge.setCount(count);
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    badge.render(&image);
    // A point near the left edge at mid height, away from the centre where a number would stand.
    // Red alone would not decide it: a light grey background also has red above 200, but its green
    // is far above 80.
    const QColor centre = image.pixelColor(2, 9);
    EXPECT_EQ(count > 1, centre.red() > 200 && centre.green() < 80) << count;
  }
}

// Ink of roughly `colour` (each channel within 60) inside `area` of `picture`.
int InkOf(const QImage& picture, const QRect& area, const QColor& colour) {
  // Both loop bounds are inclusive, since QRect::bottom() is top plus height less one. A match
  // adds 1: against (57, 147, 255) a pixel (100, 170, 250) counts, while one with red 117 is
  // exactly 60 away and does not.
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel = picture.pixelColor(x, y);
      count += std::abs(pixel.red() - colour.red()) < 60 && std::abs(pixel.green() - colour.green()) < 60 &&
               std::abs(pixel.blue() - colour.blue()) < 60;
    }
  }
  return count;
}

// A notice as people write them, under another: its title on one line, its text wrapped inside its box with the
// markup as text, the badge and both buttons painted inside the window.
TEST_F(ZellNotifyDialogTest, ARealNoticeIsPaintedWholeInsideTheWindow) {
  // A notice underneath raises the count to 2, without which the badge would paint nothing.
  dialog_->showDialog(Notice("A"), nullptr);
  VariantPtr b = Notice("B");
  const QString title = QString::fromUtf8("紧急通知：今晚 20:00 全体会议");
  const QString text = QString::fromUtf8("请各部门负责人准时参加，会议地点：三楼第二会议室。<b>不要迟到</b>");
  (*b)["window_title"] = Variant(title.toStdString());
  (*b)["content"] = Variant(text.toStdString());
  (*b)["left_btn_txt"] = Variant("确定");
  (*b)["right_btn_txt"] = Variant("查看");
  dialog_->showDialog(b, nullptr);
  EXPECT_EQ(2, Badge()->count());

  QLabel* title_label = nullptr;
  QLabel* content_label = nullptr;
  for (QLabel* label : window_->findChildren<QLabel*>()) {
    // The labels are matched by their full text, so one that held a shortened text would not be
    // found, and the assertions below would end the test before its pointer is used.
    if (label->text() == title)
      title_label = label;
    if (label->text() == text)
      content_label = label;
  }
  ASSERT_NE(nullptr, title_label);
  ASSERT_NE(nullptr, content_label);
  EXPECT_EQ(Qt::PlainText, content_label->textFormat());
  EXPECT_LE(title_label->fontMetrics().horizontalAdvance(title), title_label->width());
  // The height of 10000 is no real limit: the text wraps at the label's width and the result tells
  // how tall it becomes.
  const QRect wrapped =
      content_label->fontMetrics().boundingRect(QRect(0, 0, content_label->width(), 10000), Qt::TextWordWrap, text);
  EXPECT_LE(wrapped.height(), content_label->height());
  const QRect window(QPoint(0, 0), window_->size());
  const QWidget* parts[] = {title_label, content_label, Badge(), Button("button_left"), Button("button_right")};
  for (const QWidget* part : parts) {
    EXPECT_TRUE(window.contains(QRect(part->mapTo(window_, QPoint(0, 0)), part->size())))
        << part->metaObject()->className();
  }

  const QImage picture = window_->grab().toImage();
  const auto area = [this](const QWidget* part) { return QRect(part->mapTo(window_, QPoint(0, 0)), part->size()); };
  EXPECT_GT(InkOf(picture, area(title_label), QColor(57, 147, 255)), 50) << "the title in blue";
  EXPECT_GT(InkOf(picture, area(content_label), Qt::black), 100) << "the text in black";
  EXPECT_GT(InkOf(picture, area(Badge()), Qt::red), 50) << "the badge";
  EXPECT_GT(InkOf(picture, area(Button("button_right")), QColor("#3296fa")), 500) << "the right button";
}

}  // namespace
}  // namespace client_zell
