// The member picker offscreen over its real view-model: a group's members from the engine stand-in shown above
// the chat input, the one answer per opening (click, Escape, hide, no match), the disabled all-members row, the
// keys, the "@" check, the painted domain label, and an older listing that the engine answers last.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTextCursor>

#include <gtest/gtest.h>

#include "biz/testing/wait.h"
#include "platform/davidi/testing/davidi_testing.h"
#include "vonmir_ui/testing/answers.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/member_avatar_painter.h"
#include "vonmir_ui/ui/tests/chat_popups_test_support.h"

namespace client_zell {
namespace {

using popup_test::ChatInput;
using popup_test::MainWidget;

constexpr int kPx = 100;
constexpr int kPy = 500;

VariantPtr Open(const std::string& cid, const std::string& keyword, bool permission = true) {
  auto args = std::make_shared<Variant>(Variant::Map());
  (*args)["show"] = Variant(true);
  (*args)["popup_px"] = Variant(static_cast<long>(kPx));
  (*args)["popup_py"] = Variant(static_cast<long>(kPy));
  (*args)["cid"] = Variant(cid);
  (*args)["keyword"] = Variant(keyword);
  (*args)["at_all_permission"] = Variant(permission);
  return args;
}

VariantPtr Close() {
  auto args = std::make_shared<Variant>(Variant::Map());
  (*args)["show"] = Variant(false);
  return args;
}

Variant Row(long uid, const std::string& name, bool enable, const std::string& tag = std::string()) {
  Variant row{Variant::Map()};
  row["uid"] = Variant(uid);
  row["name"] = Variant(name);
  row["avatar_media_id"] = Variant(std::string("#group_avatar"));
  row["enable"] = Variant(enable);
  row["queryed_domain_tag"] = Variant(tag);
  return row;
}

// Typed into the chat input, with the cursor at its end.
void Type(const QString& text) {
  ChatInput()->setPlainText(text);
  QTextCursor cursor = ChatInput()->textCursor();
  cursor.movePosition(QTextCursor::End);
  ChatInput()->setTextCursor(cursor);
}

class MemberAtPopupTest : public popup_test::ChatPopupsTest {
 protected:
  void SetUp() override {
    ChatPopupsTest::SetUp();
    MainWidget()->show();
    Type("hello @");
  }

  MemberAtPopupUI* ui() { return static_cast<MemberAtPopupUI*>(Picker()->getWidget()); }
  bool shown() { return ui()->isVisible(); }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    QAbstractItemModel* model = ui()->list()->model();
    for (int row = 0; model && row < model->rowCount(); ++row)
      names.push_back(
          model->index(row, 0).data(Qt::UserRole + 1).value<MemberAtIemData>().data.at("name").asConstString());
    return names;
  }

  QModelIndex RowIndex(int row) { return ui()->list()->model()->index(row, 0); }
};

TEST_F(MemberAtPopupTest, MembersShowAboveTheInputAndAClickAnswersOnce) {
  const std::string group = AliceGroup({kBob, kCarol});
  Settle();
  ui_testing::Answers answers;
  Picker()->showPopup(Open(group, ""), answers.Callback());
  ASSERT_TRUE(Until([&] { return shown(); }));
  // The owner may mention everyone: the all-members row first and enabled; the own user left out.
  const std::vector<std::string> names = Names();
  ASSERT_EQ(3u, names.size());
  EXPECT_EQ("所有人", names[0]);
  EXPECT_EQ((std::set<std::string>{"nick-1002", "nick-1003"}), std::set<std::string>(names.begin() + 1, names.end()));
  EXPECT_TRUE(RowIndex(0).data(Qt::UserRole + 1).value<MemberAtIemData>().data.at("enable").asBool());
  EXPECT_EQ(200, ui()->width());
  EXPECT_EQ(3 * 48 + 2, ui()->height());
  EXPECT_EQ(MainWidget()->mapFromGlobal(QPoint(kPx, kPy + 40)) - QPoint(0, 3 * 48), ui()->pos());
  EXPECT_TRUE(Picker()->info().is_visible);

  const int bob_row = names[1] == "nick-1002" ? 1 : 2;
  ui()->onMemberClicked(RowIndex(bob_row));
  Pump();
  ASSERT_EQ(1u, answers.values.size());
  ASSERT_TRUE(answers.values[0]);
  EXPECT_EQ("nick-1002", answers.values[0]->at("member_at").asConstString());
  EXPECT_EQ("1002", answers.values[0]->at("uid").asConstString());
  EXPECT_FALSE(shown());
  // The hide's own report finds nothing held; the list went with it.
  Picker()->hide();
  Picker()->notify(base_popup::kViewEventFailed, nullptr);
  EXPECT_EQ(1u, answers.values.size());
  EXPECT_EQ(0, ui()->list()->model()->rowCount());
}

TEST_F(MemberAtPopupTest, EveryCloseAnswersOnceWithNothing) {
  const std::string group = AliceGroup({kBob, kCarol});
  Settle();
  struct Case {
    const char* how;
    // Each later call of the chat pane brings the same kind of callback as the opening.
    std::function<void(const std::string& cid, AlertCallback again)> close;
  };
  const Case cases[] = {
      {"Escape", [](const std::string&, AlertCallback) { Picker()->notify(base_popup::kViewEventFailed, nullptr); }},
      {"show false", [](const std::string&, AlertCallback again) { Picker()->showPopup(Close(), again); }},
      {"chat pane hides", [](const std::string&, AlertCallback) { Picker()->hide(); }},
      {"typed to no match",
       [](const std::string& cid, AlertCallback again) { Picker()->showPopup(Open(cid, "zzz"), again); }},
  };
  for (const Case& c : cases) {
    ui_testing::Answers answers;
    Picker()->showPopup(Open(group, ""), answers.Callback());
    ASSERT_TRUE(Until([&] { return shown(); })) << c.how;
    c.close(group, answers.Callback());
    ASSERT_TRUE(Until([&] { return !shown(); })) << c.how;
    Settle();
    Pump();
    EXPECT_EQ(std::vector<std::string>{"<none>"}, answers.results) << c.how;
    Picker()->hide();
    EXPECT_EQ(1u, answers.values.size()) << c.how;
  }
}

TEST_F(MemberAtPopupTest, DisabledRowKeysTooltipsAndTheMentionCheck) {
  ui_testing::Answers answers;
  Picker()->showPopup(Close(), answers.Callback());
  auto rows = std::make_shared<Variant>(
      Variant::Array{Row(10, "所有人", false), Row(1002, "<b>Bob</b>", true), Row(1003, "Carol", true)});
  ui()->setMembers(nullptr, rows);
  ASSERT_TRUE(shown());
  EXPECT_EQ("&lt;b&gt;Bob&lt;/b&gt;", RowIndex(1).data(Qt::ToolTipRole).toString().toStdString());
  // Return starts on the first row that can be chosen.
  EXPECT_EQ(1, ui()->list()->currentIndex().row());

  // The disabled all-members row ignores a click and a Return.
  ui()->onMemberClicked(RowIndex(0));
  Picker()->notify(member_at_popup::kViewEventSelectPrev, nullptr);
  EXPECT_EQ(0, ui()->list()->currentIndex().row());
  Picker()->notify(member_at_popup::kViewEventSelected, nullptr);
  EXPECT_TRUE(answers.values.empty());
  EXPECT_TRUE(shown());

  struct Step {
    int event;
    int current;
  };
  const Step steps[] = {{member_at_popup::kViewEventSelectPrev, 0},
                        {member_at_popup::kViewEventSelectNext, 1},
                        {member_at_popup::kViewEventSelectNext, 2},
                        {member_at_popup::kViewEventSelectNext, 2}};
  for (const Step& step : steps) {
    Picker()->notify(step.event, nullptr);
    EXPECT_EQ(step.current, ui()->list()->currentIndex().row()) << step.event;
  }
  Picker()->notify(member_at_popup::kViewEventSelected, nullptr);
  ASSERT_EQ(1u, answers.values.size());
  ASSERT_TRUE(answers.values[0]);
  EXPECT_EQ("Carol", answers.values[0]->at("member_at").asConstString());
  EXPECT_EQ("1003", answers.values[0]->at("uid").asConstString());
  EXPECT_FALSE(shown());

  // Rows that arrive when no mention is typed any more hide the picker; nine rows show eight and a bit.
  Variant::Array many;
  for (long uid = 1; uid <= 9; ++uid)
    many.push_back(Row(uid, "m" + std::to_string(uid), true));
  struct Typed {
    const char* text;
    bool shows;
  };
  const Typed typed[] = {{"hello", false}, {"@abcdefghijklm", false}, {"@abcdefghijkl", true}, {"@张三", true}};
  for (const Typed& t : typed) {
    Picker()->hide();
    Type(QString::fromUtf8(t.text));
    ui()->setMembers(nullptr, std::make_shared<Variant>(many));
    EXPECT_EQ(t.shows, shown()) << t.text;
  }
  EXPECT_EQ(394, ui()->height());
  Type("hello @");
}

TEST_F(MemberAtPopupTest, DomainLabelOnlyForTheOneDomain) {
  Picker()->showPopup(Close(), [](VariantPtr) {});
  ui()->setMembers(nullptr, std::make_shared<Variant>(
                                Variant::Array{Row(1002, "Bo", true, "Vonmir"), Row(1003, "Ca", true, "Other")}));
  ASSERT_TRUE(shown());
  ui()->list()->clearSelection();
  const QImage picture = ui()->list()->viewport()->grab().toImage();
  const QColor blue(Qt::blue);
  EXPECT_GT(ui_testing::CountPixels(picture, QRect(60, 0, 140, 48), blue), 0);
  EXPECT_EQ(0, ui_testing::CountPixels(picture, QRect(60, 48, 140, 48), blue));
}

// The built-in group avatar is a Qt resource: the rows draw it, not the placeholder (from the paint after the image
// loader first recorded the built-in pictures, which it does when first asked).
TEST_F(MemberAtPopupTest, TheBuiltInAvatarIsDrawnInTheRows) {
  Picker()->showPopup(Close(), [](VariantPtr) {});
  ui()->setMembers(nullptr, std::make_shared<Variant>(Variant::Array{Row(1002, "Bo", true), Row(1003, "Ca", true)}));
  ASSERT_TRUE(shown());
  ui()->list()->clearSelection();
  const QImage logo(":/images/logo.png");
  ASSERT_FALSE(logo.isNull());
  EXPECT_TRUE(Until([&] {
    const QImage picture = ui()->list()->viewport()->grab().toImage();
    return ui_testing::ShowsPicture(picture, QRect(6, 8, 32, 32), logo) &&
           ui_testing::ShowsPicture(picture, QRect(6, 48 + 8, 32, 32), logo);
  }));
}

// Without a picture a row shows the last two characters of the name, each whole.
TEST(MemberAvatarPainterTest, ThePlaceholderShowsWholeCharacters) {
  ui_testing::App();
  auto painted = [](const QString& name) {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintMemberAvatar(&painter, QRect(4, 4, 32, 32), std::string(), name, nullptr);
    return image;
  };
  // Counted in UTF-16 units, "李𠀾" would show its second character alone.
  EXPECT_NE(painted("李𠀾"), painted("𠀾"));
  EXPECT_EQ(painted("李𠀾"), painted("王李𠀾"));
}

TEST_F(MemberAtPopupTest, AnOlderListingThatEndsLastIsDropped) {
  const std::string group = AliceGroup({kBob, kCarol});
  Settle();
  davidi_testing::HoldNextCall("OVXGroupService::ListAllMembers", "1001");
  Picker()->showPopup(Open(group, ""), [](VariantPtr) {});
  ASSERT_TRUE(biz_testing::WaitUntil([] { return davidi_testing::HeldCallCount("OVXGroupService::ListAllMembers"); }));
  Picker()->showPopup(Open(group, "nick-1003"), [](VariantPtr) {});
  ASSERT_TRUE(Until([&] { return shown(); }));
  EXPECT_EQ(std::vector<std::string>{"nick-1003"}, Names());

  davidi_testing::ReleaseHeldCalls("OVXGroupService::ListAllMembers");
  Settle();
  Pump();
  EXPECT_EQ(std::vector<std::string>{"nick-1003"}, Names());
}

}  // namespace
}  // namespace client_zell
