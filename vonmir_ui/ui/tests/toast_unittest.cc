#include "vonmir_ui/ui/toast.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QFontMetrics>
#include <QLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "vonmir_ui/testing/ui_test_app.h"

namespace client_zell {
namespace {

using ui_testing::App;

using ui_testing::WaitFor;

VariantPtr Request(const std::string& message, long type) {
  return std::make_shared<Variant>(Variant::Map{{"message", Variant(message)}, {"messageType", Variant(type)}});
}

// A view whose widget takes width from the toast's centring space.
class SideView : public BaseQtView {
 public:
  explicit SideView(QWidget* widget) : widget_(widget) {}
  QWidget* getWidget() override { return widget_; }
  QWidget* getContainer() override { return widget_; }
  void create(VariantPtr) override {}
  void show() override {}
  void hide() override {}
  void dispose() override {}
  void notify(int, VariantPtr) override {}
  View* getChild(std::string) override { return nullptr; }

 private:
  QWidget* widget_;
};

class ToastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_.resize(1000, 700);
    toast_ = new ToastUI(&parent_);
  }

  QLabel* label() { return toast_->findChild<QLabel*>(); }
  QPushButton* icon() { return toast_->findChild<QPushButton*>(); }
  // What the toast's row needs beside its text: 5-pixel margins, the icon and the spacing after it.
  int Chrome() { return 5 + icon()->sizeHint().width() + toast_->layout()->spacing() + 5; }
  // The width the toast measures a text at.
  int TextWidth(const QString& text) { return QFontMetrics(label()->font()).horizontalAdvance(text) + 20; }
  // A text of at least `width` measured pixels.
  QString TextOfWidth(int width) {
    QString text;
    while (TextWidth(text) < width)
      text += "word ";
    return text;
  }
  QTimer* ActiveTimer() {
    for (QTimer* timer : toast_->findChildren<QTimer*>()) {
      if (timer->isActive())
        return timer;
    }
    return nullptr;
  }

  QApplication* app_ = App();  // before any widget
  QWidget parent_;
  ToastUI* toast_ = nullptr;
};

TEST_F(ToastTest, SizedAndPlacedInTheParentsWidth) {
  struct Case {
    int parent_width;
    int side_width;  // a visible width-delta view, 0 for none
    int text_width;  // at least
    int toast_cap;   // min(available - 70, 800): the label gets this less the row's other needs
  };
  const Case cases[] = {
      {1000, 0, 500, 800}, {1000, 0, 1000, 800}, {600, 0, 200, 490}, {1000, 200, 300, 690}, {1000, 200, 900, 690},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.parent_width << " " << c.side_width << " " << c.text_width);
    parent_.resize(c.parent_width, 700);
    QWidget side(&parent_);
    side.resize(c.side_width, 10);
    QVector<std::shared_ptr<BaseQtView>> views;
    if (c.side_width) {
      parent_.show();
      side.show();
      views.push_back(std::make_shared<SideView>(&side));
    }
    toast_->setWidthDeltaViews(views);
    toast_->showToast(Request("style", ToastUI::MessageInfo));
    QString text = TextOfWidth(c.text_width);
    toast_->showToast(Request(text.toStdString(), ToastUI::MessageInfo));

    // Measured as the toast measures it, in the label's font once the kind's style has set it.
    int text_width = TextWidth(text);
    int cap = c.toast_cap - Chrome();
    int label_width = std::min(text_width, cap);
    int lines = text_width > cap ? (text_width + cap - 1) / cap : 1;
    EXPECT_EQ(label_width, label()->width());
    EXPECT_EQ(label_width + Chrome(), toast_->width());
    EXPECT_GE(label()->height(), static_cast<int>(QFontMetrics(label()->font()).height() * lines * 1.5));
    int available = c.parent_width - 40 - c.side_width;
    EXPECT_EQ(QPoint((available - toast_->width()) / 2, 80), toast_->pos());
    // In the middle of the parent's width less 40 and less the side views.
    EXPECT_LE(std::abs(toast_->x() + toast_->width() / 2 - available / 2), 1);
    EXPECT_TRUE(toast_->isVisibleTo(&parent_));
    EXPECT_EQ(text, label()->text());
    parent_.hide();
  }
}

TEST_F(ToastTest, TheExamplesOfAThousandPixels) {
  // A 500-pixel text on one line: toast as wide as the row needs, centred in the 960 left of the margin; a
  // 1000-pixel one wraps: 800 wide at x 80.
  toast_->showToast(Request("style", ToastUI::MessageSuccess));
  QString short_text = TextOfWidth(480);
  toast_->showToast(Request(short_text.toStdString(), ToastUI::MessageSuccess));
  int expected = TextWidth(short_text) + Chrome();
  EXPECT_EQ(expected, toast_->width());
  EXPECT_EQ((960 - expected) / 2, toast_->x());
  toast_->showToast(Request(TextOfWidth(1000).toStdString(), ToastUI::MessageError));
  EXPECT_EQ(800, toast_->width());
  EXPECT_EQ(80, toast_->x());
}

TEST_F(ToastTest, TheIconNeverDrawsOverTheText) {
  // Texts that stay on one line, fill the widest label exactly, and wrap; in every kind.
  for (long type : {ToastUI::MessageSuccess, ToastUI::MessageError, ToastUI::MessageInfo}) {
    toast_->showToast(Request("style", type));
    const int widest = 800 - Chrome();
    for (const QString& text : {QString("short"), TextOfWidth(widest - 8), TextOfWidth(widest), TextOfWidth(2000)}) {
      SCOPED_TRACE(testing::Message() << type << " " << TextWidth(text));
      toast_->showToast(Request(text.toStdString(), type));
      toast_->layout()->activate();
      const QRect icon_box = icon()->geometry();
      const QRect label_box = label()->geometry();
      EXPECT_FALSE(icon_box.intersects(label_box)) << icon_box.right() << " " << label_box.left();
      EXPECT_TRUE(toast_->rect().contains(icon_box));
      EXPECT_TRUE(toast_->rect().contains(label_box));
      EXPECT_LE(toast_->width(), 800);
    }
  }
}

// An address wider than the toast wraps after its separators and stays inside the toast: the text shown is the
// address with places to break added, nothing else.
TEST_F(ToastTest, AnAddressWiderThanTheToastWrapsInsideIt) {
  parent_.resize(800, 600);
  parent_.show();
  toast_->showToast(Request("style", ToastUI::MessageError));
  const QString address =
      "没有可以打开链接的程序，请在浏览器中打开：https://map.vonmirgov.gov.cn/regeo?lng=116.397128&lat=39.916527&"
      "name=天安门广场东侧国家博物馆北门停车场入口处的长安街公交站台";
  toast_->showToast(Request(address.toStdString(), ToastUI::MessageError));
  toast_->layout()->activate();
  QString shown = label()->text();
  EXPECT_GT(shown.count(QChar(0x200B)), 3);
  EXPECT_EQ(address, shown.remove(QChar(0x200B)));
  // Laid out as the label lays it out: every line fits its width.
  EXPECT_LE(toast_->width(), 800 - 40);
  EXPECT_TRUE(toast_->rect().contains(label()->geometry()));
  const int wrapped_height = label()->heightForWidth(label()->width());
  EXPECT_LE(wrapped_height, label()->height());
  if (const char* folder = getenv("TOAST_PICTURES"))
    parent_.grab().save(QString(folder) + "/toast-address.png");
  parent_.hide();
}

TEST_F(ToastTest, EachKindShowsItsIcon) {
  auto* icon = toast_->findChild<QPushButton*>();
  ASSERT_NE(nullptr, icon);
  for (long type : {ToastUI::MessageSuccess, ToastUI::MessageError, ToastUI::MessageInfo}) {
    toast_->showToast(Request("m", type));
    EXPECT_EQ(QSize(18, 18), icon->icon().actualSize(QSize(64, 64))) << type;
  }
}

// Server reasons reach the toasts as they are: markup in them is text to read, never bold, colour or a link.
TEST_F(ToastTest, ServerReasonsShowAsPlainText) {
  const char* const kReasons[] = {"<b>账号或密码错误</b>", "<font color=red>refused</font>",
                                  "<a href=\"https://example.com\">link</a>", "1 < 2 && 3 > 2"};
  for (long type : {ToastUI::MessageSuccess, ToastUI::MessageError, ToastUI::MessageInfo}) {
    for (const char* reason : kReasons) {
      toast_->showToast(Request(reason, type));
      EXPECT_EQ(Qt::PlainText, label()->textFormat()) << type << " " << reason;
      EXPECT_EQ(QString::fromUtf8(reason), label()->text()) << type << " " << reason;
    }
  }
}

TEST_F(ToastTest, DelaysAreWholeSeconds) {
  auto request = Request("m", ToastUI::MessageSuccess);
  (*request)["hide_delay_ms"] = Variant(3L);
  toast_->showToast(request);
  QTimer* hide = ActiveTimer();
  ASSERT_NE(nullptr, hide);
  EXPECT_EQ(3000, hide->interval());
  EXPECT_TRUE(hide->isSingleShot());

  toast_->showToast(Request("m", ToastUI::MessageSuccess));
  ASSERT_NE(nullptr, ActiveTimer());
  EXPECT_EQ(5000, ActiveTimer()->interval());

  // A huge number of seconds is held at the longest a timer takes.
  auto long_request = Request("m", ToastUI::MessageSuccess);
  (*long_request)["hide_delay_ms"] = Variant(5000000000L);
  toast_->showToast(long_request);
  EXPECT_EQ(INT_MAX, ActiveTimer()->interval());
}

TEST_F(ToastTest, ALaterRequestReplacesAWaitingOne) {
  auto first = Request("first", ToastUI::MessageInfo);
  (*first)["show_delay_ms"] = Variant(2L);
  toast_->showToast(first);
  EXPECT_FALSE(toast_->isVisibleTo(&parent_));
  ASSERT_NE(nullptr, ActiveTimer());
  EXPECT_EQ(2000, ActiveTimer()->interval());

  auto second = Request("second", ToastUI::MessageInfo);
  (*second)["show_delay_ms"] = Variant(1L);
  toast_->showToast(second);
  // One show timer waits, the second's.
  int waiting = 0;
  for (QTimer* timer : toast_->findChildren<QTimer*>())
    waiting += timer->isActive();
  EXPECT_EQ(1, waiting);
  EXPECT_EQ(1000, ActiveTimer()->interval());
  ASSERT_TRUE(WaitFor([&] { return toast_->isVisibleTo(&parent_); }));
  EXPECT_EQ("second", label()->text());

  // A request closes what is shown, even one of an unknown type that shows nothing.
  toast_->showToast(Request("unknown", 5));
  EXPECT_FALSE(toast_->isVisibleTo(&parent_));
  EXPECT_EQ("second", label()->text());
}

TEST_F(ToastTest, ClosesWhenTheHideTimerFires) {
  auto request = Request("m", ToastUI::MessageError);
  (*request)["hide_delay_ms"] = Variant(0L);
  toast_->showToast(request);
  EXPECT_TRUE(WaitFor([&] { return !toast_->isVisibleTo(&parent_); }));
}

}  // namespace
}  // namespace client_zell
