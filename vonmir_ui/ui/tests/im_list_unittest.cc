// The conversation list offscreen. First the widget alone, owned by a recording view, with rows given to it:
// its tree, the next-unread jump, the selection, the highlight over rebuilds, clicks, header entries, badges and
// the context menus. Then the list as the message page makes it, over the real list view-model on the engine
// stand-in (Alice signed in, Bob and Carol beside her), behind recording views of the message page, the chat
// pane (which writes its draft into the record it is sent) and the pane's title bar.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/web_content_manager.h"
#include "biz/contact/zzell_status_store.h"
#include "biz/im/message_box/message_box_manager.h"
#include "biz/im/tests/im_message_fixture.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "vonmir_mvvm/ui_base/base_proto.h"
#include "vonmir_mvvm/ui_base/base_proto_define.h"
#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_mvvm/ui_vm/im_list_item_record.h"
#include "vonmir_mvvm/ui_vm/im_view_mode.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"
#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/im_list.h"
#include "vonmir_ui/ui/im_list_item_delegate.h"
#include "vonmir_ui/ui/interactive_label.h"
#include "vonmir_ui/ui/red_point_button.h"
#include "vonmir_ui/ui/tests/im_list_test_rows.h"

namespace client_zell {
namespace {

using ui_testing::TestView;
using Events = std::vector<std::pair<int, VariantPtr>>;

// The message page: the list's container, and the list as its child "ListView" once the test gives it.
class PageView : public TestView {
 public:
  // The list asks its parent for the widget to live in under this name. It gets null until
  // `container` is set, so a test must set that before creating the list.
  QWidget* getChildContainer(std::string name) override { return name == "ListView" ? container : nullptr; }
  client_zell::View* getChild(std::string name) override {
    return name == "ListView" && list ? list : TestView::getChild(name);
  }
  // Borrowed from the test, which owns the window.
  QWidget* container = nullptr;
  // Not owned. A test that sets it must clear it before the list goes, or the page would hand out
  // a dead pointer.
  client_zell::View* list = nullptr;
};

// The chat pane writes its input's draft into the record it is sent, as the real one does.
class PaneView : public TestView {
 public:
  // Writes first and records afterwards, into the very object it was given. Since the list passes
  // one shared record on, the title bar sees the draft only if it is told after the pane.
  void notify(int event, VariantPtr args) override {
    if (event == 1014 && args)
      ProtoWriter(proto_define::swtich_conversation, args).set_string("last_draft", "pane draft");
    TestView::notify(event, args);
  }
};

// "MainView" with the message page, its chat pane and the pane's title bar.
struct Screens {
  std::shared_ptr<PageView> page = std::make_shared<PageView>();
  std::shared_ptr<PaneView> pane = std::make_shared<PaneView>();
  std::shared_ptr<TestView> title_bar = std::make_shared<TestView>();

  // Builds the chain MainView, IMView, ChatView, TitleBar by the names under which the screens
  // look each other up. The controller is created before its view is used. It must run before a
  // widget sends requests, since they reach the page through this tree.
  void Install() {
    ui_testing::TestController* main = ui_testing::Controller("MainView");
    main->create(nullptr);
    main->view()->children["IMView"] = page;
    page->children["ChatView"] = pane;
    pane->children["TitleBar"] = title_bar;
  }
  // Forgets the recorded events but leaves the tree standing. The title bar is cleared through its
  // own pointer, so this works even while a test has taken it out of the pane.
  void Clear() {
    page->events.clear();
    pane->events.clear();
    title_bar->events.clear();
  }
};

std::string Localized(const char* key) {
  return biz::I18NManager::Instance().GetLocalizedString(key);
}

std::string Text(const VariantPtr& value, const char* key) {
  return value && value->isMap() && value->has(key) && value->at(key).isString() ? value->at(key).asConstString()
                                                                                 : "<none>";
}

// A missing key reads as false too, so expecting false does not prove that the key was sent.
bool Flag(const VariantPtr& value, const char* key) {
  return value && value->isMap() && value->has(key) && value->at(key).isBool() && value->at(key).asBool();
}

// `change` runs after the count is set and may override it. The title is derived from the id, "A"
// giving "title A", so a test can recognise a record by either.
Variant Row(const std::string& cid, long red_point = 0, std::function<void(Variant&)> change = nullptr) {
  return ui_testing::ListRow(cid, "title " + cid, [&](Variant& record) {
    record["red_point"] = Variant(red_point);
    if (change)
      change(record);
  });
}

void Muted(Variant& record) {
  record["is_notify_off"] = Variant(true);
}

// An entrance stands for a group of conversations. Its entrance_id is derived from the cid, "E"
// giving "entrance-of-E", so the two cannot be mixed up in a request.
void Entrance(Variant& record) {
  record["type"] = Variant("entrance");
  record["is_multi_conv"] = Variant(true);
  record["entrance_id"] = Variant("entrance-of-" + record["cid"].asConstString());
}

VariantPtr List(const std::vector<Variant>& records) {
  return std::make_shared<Variant>(Variant::Array(records.begin(), records.end()));
}

// Starts from the application's own switch record and sets only the three flags, so the remaining
// keys are those the protocol expects.
VariantPtr SelectRecord(const std::string& cid, bool next, bool open_setting, bool scroll) {
  VariantPtr record = shell_vm::SwitchConversationRecord(cid);
  ProtoWriter writer(proto_define::swtich_conversation, record);
  writer.set_bool("next", next);
  writer.set_bool("open_setting", open_setting);
  writer.set_bool("scroll", scroll);
  return record;
}

std::string CidAt(QListView* list, const QModelIndex& index) {
  if (!index.isValid())
    return "<none>";
  const Variant record = index.data(Qt::UserRole + 1).value<IMListItemData>().data;
  return record.at("cid").asConstString();
}

// ---- The widget alone ----

class ListWidgetTest : public ::testing::Test {
 protected:
  // The screens are installed before the widget exists, since its switch requests go to the
  // message page and not to the owner view. `owner_` records the requests meant for the list's own
  // view.
  void SetUp() override {
    ui_testing::LoadFonts();
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    screens_.Install();
    owner_ = std::make_shared<TestView>();
    window_ = std::make_unique<QWidget>();
    window_->resize(300, 640);
    // The window is the Qt parent and deletes the widget; ui_ is only a borrowed pointer, valid
    // until TearDown resets the window.
    ui_ = new IMListViewUI(window_.get());
    ui_->createQt(owner_, nullptr);
    window_->show();
  }

  void TearDown() override { window_.reset(); }

  void Rows(const std::vector<Variant>& records) { ui_->setConvList(nullptr, List(records)); }

  // Each row's conversation, in row order.
  std::vector<std::string> ShownCids() {
    std::vector<std::string> cids;
    QAbstractItemModel* model = ui_->listView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
      cids.push_back(CidAt(ui_->listView(), model->index(row, 0)));
    return cids;
  }

  // What points at each conversation's row now; a row that stays put keeps it valid.
  std::map<std::string, QPersistentModelIndex> RowPointers() {
    // Persistent indexes are kept up to date by the model while rows come and go around them, and
    // turn invalid when their own row is removed. They follow a row itself, not a row number.
    std::map<std::string, QPersistentModelIndex> pointers;
    QAbstractItemModel* model = ui_->listView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
      pointers[CidAt(ui_->listView(), model->index(row, 0))] = QPersistentModelIndex(model->index(row, 0));
    return pointers;
  }

  // In viewport coordinates. The default x of 150 is well clear of the close area, which spans x 2
  // to 13; a test that wants that area passes x 7 and adds 12 to y, giving 32 inside the row.
  QPoint RowPoint(int row, int x = 150) {
    const QRect rect = ui_->listView()->visualRect(ui_->listView()->model()->index(row, 0));
    return QPoint(x, rect.top() + 20);
  }

  Screens screens_;
  std::shared_ptr<TestView> owner_;
  std::unique_ptr<QWidget> window_;
  IMListViewUI* ui_ = nullptr;
};

TEST_F(ListWidgetTest, TheTreeHeaderBarAndListAreBuiltAsTheScreenShowsThem) {
  EXPECT_EQ(window_.get(), ui_->parentWidget());
  EXPECT_EQ(window_->size(), ui_->size());
  EXPECT_EQ(42, ui_->toolsFrame()->height());
  // The bar is hidden at first and not laid out, so its limit is checked here. The real height is
  // checked once it is shown.
  EXPECT_EQ(48, ui_->foldedBar()->maximumHeight());
  EXPECT_FALSE(ui_->foldedBar()->isVisible());
  QListView* list = ui_->listView();
  EXPECT_EQ("listView", list->objectName());
  EXPECT_EQ(QAbstractItemView::SingleSelection, list->selectionMode());
  EXPECT_EQ(Qt::CustomContextMenu, list->contextMenuPolicy());
  EXPECT_TRUE(list->hasMouseTracking());
  EXPECT_NE(nullptr, qobject_cast<IMListItemDelegate*>(list->itemDelegate()));
  EXPECT_TRUE(list->verticalScrollBar()->styleSheet().contains("Gainsboro"));
  EXPECT_EQ(Qt::ScrollBarAlwaysOff, list->horizontalScrollBarPolicy());
  struct Button {
    ZVRedPointButton* button;
    QChar glyph;
    const char* tooltip;
  };
  const Button buttons[] = {
      {ui_->workNoticeButton(), QChar(0xe844), "pc_im_tools_work_noticy"},
      {ui_->announcementButton(), QChar(0xe7fa), "pc_im_tools_announcement"},
      {ui_->zellButton(), QChar(0xe8be), "pc_im_tools_zell"},
  };
  int left = -1;
  for (const Button& b : buttons) {
    EXPECT_EQ(QSize(32, 32), b.button->size()) << b.tooltip;
    EXPECT_EQ(QString(b.glyph), b.button->text()) << b.tooltip;
    EXPECT_EQ(Localized(b.tooltip), b.button->toolTip().toStdString());
    // If the lookup handed the key back, the comparison before this one would still pass. This one
    // makes sure that a real text was found.
    EXPECT_NE(b.tooltip, b.button->toolTip().toStdString()) << "the shipped table has a text";
    // Starting from -1, each button must lie further right than the one before, which fixes their
    // order without fixing their exact places.
    EXPECT_GT(b.button->x(), left) << "left to right";
    left = b.button->x();
  }
  EXPECT_EQ(QString(QChar(0xe70c)), ui_->foldedBackButton()->text());
  EXPECT_EQ(QSize(20, 20), ui_->foldedBackButton()->size());
}

// Searches the rows below the current one for an unread count, passing over muted rows and
// entrances. Finding none it takes the first row, unread or not, unless that one is current. A
// current row that still has unread messages stops the jump. In the first case current B skips
// muted C and lands on D.
TEST_F(ListWidgetTest, NextUnreadSearchesDownFromTheCurrentRowElseTakesTheFirst) {
  struct Case {
    const char* label;
    std::vector<Variant> rows;
    std::string current;
    std::string expected;  // empty: no request
  };
  const Case cases[] = {
      {"C muted, D unread: D", {Row("A"), Row("B"), Row("C", 3, Muted), Row("D", 1)}, "B", "D"},
      {"only A unread: the fallback to A", {Row("A", 2), Row("B"), Row("C"), Row("D")}, "B", "A"},
      {"only A unread, muted, current C: A still", {Row("A", 2, Muted), Row("B"), Row("C"), Row("D")}, "C", "A"},
      {"the current row is still unread: nothing", {Row("A"), Row("B", 4), Row("C", 1)}, "B", ""},
      {"current not listed: the first row", {Row("A"), Row("B"), Row("C", 1)}, "X", "A"},
      {"entrances and muted rows are passed over",
       {Row("A"), Row("B", 5, Entrance), Row("C", 5, Muted), Row("D", 1)},
       "A",
       "D"},
      {"one row that is current: nothing", {Row("A")}, "A", ""},
      {"one row, current elsewhere: that row", {Row("A")}, "Z", "A"},
      {"no rows: nothing", {}, "A", ""},
  };
  for (const Case& c : cases) {
    Rows(c.rows);
    screens_.Clear();
    // The current conversation comes with the request, not from the highlighted row; no row is
    // highlighted in this test.
    auto value = std::make_shared<Variant>(Variant::Map());
    (*value)["entrance_id"] = Variant("");
    (*value)["current_id"] = Variant(c.current);
    ui_->switchRedConv(nullptr, value);
    if (c.expected.empty()) {
      EXPECT_TRUE(screens_.page->events.empty()) << c.label;
      continue;
    }
    ASSERT_EQ(1u, screens_.page->events.size()) << c.label;
    EXPECT_EQ(1011, screens_.page->events[0].first) << c.label;
    const VariantPtr sent = screens_.page->events[0].second;
    EXPECT_EQ(c.expected, Text(sent, "cid")) << c.label;
    // The target may be outside the visible part, so the request asks the list to scroll to it
    // when it comes back as a selection.
    EXPECT_TRUE(Flag(sent, "scroll")) << c.label;
    EXPECT_FALSE(Flag(sent, "open_setting")) << c.label;
    // Checks the record against the protocol definition, which catches missing keys that the
    // single comparisons above would not notice.
    EXPECT_TRUE(ProtoFactory::check(proto_define::swtich_conversation, sent)) << c.label;
  }
  screens_.Clear();
  // A null value is ignored and does not fall back to the first row.
  ui_->switchRedConv(nullptr, nullptr);
  EXPECT_TRUE(screens_.page->events.empty());
}

// A selection makes a round trip: the widget asks the page for a switch, and the page later hands
// the list the record to carry out. With "next" set the widget only sends such a request for the
// following row; without it the widget highlights the row and tells pane and title bar.
TEST_F(ListWidgetTest, SelectionSwitchesThePaneThenItsTitleBarWithOneSharedRecord) {
  std::vector<Variant> rows;
  // 30 rows of 64 px need 1920 px in a window 640 high, so the scrolling below has something to
  // do.
  for (int n = 0; n < 30; ++n)
    rows.push_back(Row("c" + std::to_string(n)));
  Rows(rows);

  // "next" asks the message page for the following row, the first after the last; nothing else happens.
  struct Next {
    std::string from;
    std::string to;
  };
  // c29 is the last row, so its follower wraps round to c0. The flags other than "next" must be
  // carried over into the new request.
  for (const Next& next : {Next{"c3", "c4"}, Next{"c29", "c0"}}) {
    screens_.Clear();
    ui_->selectConv(nullptr, SelectRecord(next.from, true, true, false));
    ASSERT_EQ(1u, screens_.page->events.size()) << next.from;
    EXPECT_EQ(1011, screens_.page->events[0].first);
    EXPECT_EQ(next.to, Text(screens_.page->events[0].second, "cid"));
    EXPECT_TRUE(Flag(screens_.page->events[0].second, "open_setting"));
    EXPECT_FALSE(Flag(screens_.page->events[0].second, "scroll"));
    EXPECT_TRUE(screens_.pane->events.empty());
    // No highlight yet: the row becomes current only when the page sends the selection back.
    EXPECT_FALSE(ui_->listView()->currentIndex().isValid());
  }

  screens_.Clear();
  VariantPtr request = SelectRecord("c20", false, true, true);
  ui_->selectConv(nullptr, request);
  EXPECT_EQ("c20", CidAt(ui_->listView(), ui_->listView()->currentIndex()));
  EXPECT_TRUE(ui_->listView()->selectionModel()->isSelected(ui_->listView()->currentIndex()));
  // "scroll" puts the row at the top.
  EXPECT_EQ("c20", CidAt(ui_->listView(), ui_->listView()->indexAt(QPoint(10, 1))));
  ASSERT_EQ(1u, screens_.pane->events.size());
  EXPECT_EQ(1014, screens_.pane->events[0].first);
  // Compares the pointers, not the contents: pane and title bar must receive the same object.
  EXPECT_EQ(request, screens_.pane->events[0].second);
  ASSERT_EQ(2u, screens_.title_bar->events.size());
  EXPECT_EQ(1011, screens_.title_bar->events[0].first);
  EXPECT_EQ(request, screens_.title_bar->events[0].second);
  // The pane wrote this draft while handling its event, so finding it here shows that the pane was
  // told first and that the record was not copied in between.
  EXPECT_EQ("pane draft", Text(screens_.title_bar->events[0].second, "last_draft"));
  // The request to open the settings follows the switch and carries no record. In the other order
  // the title bar would open them for the previous conversation.
  EXPECT_EQ(1015, screens_.title_bar->events[1].first);
  EXPECT_EQ(nullptr, screens_.title_bar->events[1].second);

  // Without "open_setting" no 1015; without a title bar the pane still switches; an unknown id does nothing.
  screens_.Clear();
  ui_->selectConv(nullptr, SelectRecord("c2", false, false, false));
  ASSERT_EQ(1u, screens_.title_bar->events.size());
  // Erased from the pane's children so that the lookup by name finds nothing; put back below for
  // the remaining checks.
  screens_.pane->children.erase("TitleBar");
  screens_.Clear();
  ui_->selectConv(nullptr, SelectRecord("c3", false, true, false));
  EXPECT_EQ(1u, screens_.pane->events.size());
  screens_.pane->children["TitleBar"] = screens_.title_bar;
  screens_.Clear();
  ui_->selectConv(nullptr, SelectRecord("nobody", false, true, false));
  ui_->selectConv(nullptr, SelectRecord("nobody", true, true, false));
  ui_->selectConv(nullptr, nullptr);
  EXPECT_TRUE(screens_.page->events.empty() && screens_.pane->events.empty() && screens_.title_bar->events.empty());
  // The failed requests must not disturb the selection made before them.
  EXPECT_EQ("c3", CidAt(ui_->listView(), ui_->listView()->currentIndex()));
}

// The current id is published again along with the rows, so the widget must tell a repeated id
// from a new one. The title bar hears only of a new id, while the highlight is put back after
// every new list.
TEST_F(ListWidgetTest, TheOpenConversationKeepsItsHighlightOverEveryRebuild) {
  Rows({Row("A"), Row("B"), Row("C")});
  ui_->setConvCurrent(nullptr, std::make_shared<Variant>("B"));
  EXPECT_EQ("B", CidAt(ui_->listView(), ui_->listView()->currentIndex()));
  ASSERT_EQ(1u, screens_.title_bar->events.size());
  // Keeps the record alive for the title check, independent of the recorded list.
  const VariantPtr shown = screens_.title_bar->events[0].second;
  EXPECT_EQ("title B", Text(shown, "title"));

  // Rebuilt twice in another order: B stays current and selected, and the title bar hears nothing more.
  for (int round = 0; round < 2; ++round) {
    // The order changes from A, B, C to C, A, B, moving B from row 1 to row 2. A highlight kept by
    // row number would now sit on A.
    Rows({Row("C", 1), Row("A"), Row("B")});
    const QModelIndex current = ui_->listView()->currentIndex();
    EXPECT_EQ("B", CidAt(ui_->listView(), current)) << round;
    EXPECT_TRUE(ui_->listView()->selectionModel()->isSelected(current)) << round;
    ui_->setConvCurrent(nullptr, std::make_shared<Variant>("B"));
  }
  // Still the one event from before the loop: neither the rebuilt rows nor the repeated id was
  // passed on.
  EXPECT_EQ(1u, screens_.title_bar->events.size());
  // A new id still moves the title bar; one no row holds changes nothing.
  ui_->setConvCurrent(nullptr, std::make_shared<Variant>("A"));
  ui_->setConvCurrent(nullptr, std::make_shared<Variant>("nobody"));
  EXPECT_EQ("A", CidAt(ui_->listView(), ui_->listView()->currentIndex()));
  ASSERT_EQ(2u, screens_.title_bar->events.size());
  EXPECT_EQ("A", Text(screens_.title_bar->events[1].second, "cid"));

  // A null list keeps the rows; an empty one empties them.
  ui_->setConvList(nullptr, nullptr);
  // Null means that no list was given, which is different from a list without conversations.
  EXPECT_EQ(3, ui_->listView()->model()->rowCount());
  Rows({});
  EXPECT_EQ(0, ui_->listView()->model()->rowCount());
}

TEST_F(ListWidgetTest, AnEmptyListSaysSoInTheUsersLanguage) {
  ui_->show();
  ASSERT_NE(nullptr, ui_->emptyHint());
  struct Step {
    std::vector<Variant> rows;
    bool hint_shown;
  };
  // Begins with an empty list on an empty widget, then goes from empty to filled and back, so the
  // hint must follow the rows each time and not merely the first change.
  const Step steps[] = {
      {{}, true}, {{Row("A"), Row("B")}, false}, {{Row("B")}, false}, {{}, true}, {{Row("C")}, false}};
  for (const Step& step : steps) {
    Rows(step.rows);
    EXPECT_EQ(step.hint_shown, ui_->emptyHint()->isVisible()) << step.rows.size();
  }
  Rows({});
  EXPECT_EQ(QString::fromUtf8("暂无会话"), ui_->emptyHint()->text());
  // Clicks go through the hint to the list below.
  EXPECT_TRUE(ui_->emptyHint()->testAttribute(Qt::WA_TransparentForMouseEvents));
  const QImage shot = ui_->grab().toImage();
  if (const char* folder = std::getenv("VONMIR_SCREENSHOT_DIR"))
    shot.save(QString(folder) + "/conversation_list_empty.png");
}

// A new list is merged into the existing model instead of replacing it. Rows that stay keep their
// persistent indexes, changed records are announced by dataChanged, and removed or inserted rows
// are not counted as changes. This lets the highlight survive.
TEST_F(ListWidgetTest, ANewListMovesAndUpdatesTheRowsInPlace) {
  const std::vector<std::string> start = {"A", "B", "C", "D"};
  struct Case {
    const char* label;
    std::vector<Variant> rows;
    int changed;                     // rows whose record differs from the one they held
    std::vector<std::string> still;  // rows that neither move nor change: what points at them stays valid
  };
  const Case cases[] = {
      {"D has a message and climbs to the top", {Row("D", 1), Row("A"), Row("B"), Row("C")}, 1, {"A", "B", "C"}},
      {"A is muted and sinks", {Row("B"), Row("C"), Row("A", 0, Muted), Row("D")}, 1, {"B", "C", "D"}},
      {"C leaves and E comes", {Row("A"), Row("B"), Row("E"), Row("D")}, 0, {"A", "B", "D"}},
      {"the same rows again", {Row("A"), Row("B"), Row("C"), Row("D")}, 0, {"A", "B", "C", "D"}},
      {"every row turned round", {Row("D"), Row("C"), Row("B"), Row("A")}, 0, {}},
      {"a sub-list of other conversations", {Row("X"), Row("Y")}, 0, {}},
      {"nothing", {}, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<Variant> initial;
    for (const std::string& cid : start)
      initial.push_back(Row(cid));
    // Each case starts again from A to D. The pointers and spies are made after this, so they see
    // only the second list.
    Rows(initial);
    ui_->setConvCurrent(nullptr, std::make_shared<Variant>("B"));
    QAbstractItemModel* model = ui_->listView()->model();
    std::map<std::string, QPersistentModelIndex> before = RowPointers();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);

    Rows(c.rows);
    // Fatal on purpose: with another model the spies and the saved pointer would no longer
    // describe what the list shows.
    ASSERT_EQ(model, ui_->listView()->model()) << c.label;
    // A reset would invalidate every persistent index and drop the current row, even if the same
    // rows came back.
    EXPECT_EQ(0, reset.count()) << c.label;
    ASSERT_EQ(static_cast<int>(c.rows.size()), model->rowCount()) << c.label;
    bool keeps_b = false;
    for (int row = 0; row < model->rowCount(); ++row) {
      const std::string cid = c.rows[row].at("cid").asConstString();
      const QModelIndex index = model->index(row, 0);
      EXPECT_EQ(cid, CidAt(ui_->listView(), index)) << c.label << " row " << row;
      EXPECT_EQ(c.rows[row].at("red_point").asInt64(),
                index.data(Qt::UserRole + 1).value<IMListItemData>().data.at("red_point").asInt64())
          << c.label;
      keeps_b = keeps_b || cid == "B";
    }
    for (const std::string& cid : c.still) {
      EXPECT_TRUE(before[cid].isValid()) << c.label << " " << cid;
      EXPECT_EQ(cid, CidAt(ui_->listView(), before[cid])) << c.label;
    }
    EXPECT_EQ(c.changed, changed.count()) << c.label;
    // The open conversation keeps its highlight wherever its row went.
    EXPECT_EQ(keeps_b ? "B" : "<none>", CidAt(ui_->listView(), ui_->listView()->currentIndex())) << c.label;
    if (keeps_b) {
      EXPECT_TRUE(ui_->listView()->selectionModel()->isSelected(ui_->listView()->currentIndex())) << c.label;
    }
  }
}

// A group renamed by anyone: the open conversation's title bar shows the new title once a new list brings it; a
// change of another row, or of what the bar does not show, leaves the bar alone.
TEST_F(ListWidgetTest, TheOpenConversationsTitleBarFollowsItsRenamedRow) {
  const auto titled = [](const char* title) { return [title](Variant& record) { record["title"] = Variant(title); }; };
  Rows({Row("A"), Row("B"), Row("C")});
  ui_->setConvCurrent(nullptr, std::make_shared<Variant>("B"));
  ASSERT_EQ(1u, screens_.title_bar->events.size());
  const Variant renamed = Row("B", 0, titled("项目组"));
  // Has the new title but a different count. The record differs, yet nothing the title bar shows
  // does, so the bar must stay quiet.
  const Variant renamed_unread = Row("B", 2, titled("项目组"));
  const Variant renamed_again = Row("B", 2, titled("项目组二"));
  const Variant other = Row("A", 0, titled("另一个"));
  struct Case {
    const char* label;
    std::function<void()> change;
    const char* told;  // the title the bar is told, or null
  };
  // The cases build on one another: each list starts from what the one before left. "B is renamed
  // again" is a change only because B already has the first new title, so the order must stay.
  const Case cases[] = {
      {"a new list renames B",
       [&] {
         Rows({Row("A"), renamed, Row("C")});
       },
       "项目组"},
      {"B gets unread messages and climbs",
       [&] {
         Rows({renamed_unread, Row("A"), Row("C")});
       },
       nullptr},
      {"another row is renamed",
       [&] {
         Rows({renamed_unread, other, Row("C")});
       },
       nullptr},
      {"B is renamed again",
       [&] {
         Rows({renamed_again, other, Row("C")});
       },
       "项目组二"},
  };
  for (const Case& c : cases) {
    // Counted before the change, so each case is judged by the events it adds itself.
    const size_t before = screens_.title_bar->events.size();
    c.change();
    ASSERT_EQ(before + (c.told ? 1 : 0), screens_.title_bar->events.size()) << c.label;
    if (!c.told)
      continue;
    EXPECT_EQ(1011, screens_.title_bar->events.back().first) << c.label;
    EXPECT_EQ("B", Text(screens_.title_bar->events.back().second, "cid")) << c.label;
    EXPECT_EQ(c.told, Text(screens_.title_bar->events.back().second, "title")) << c.label;
  }
  EXPECT_EQ("B", CidAt(ui_->listView(), ui_->listView()->currentIndex()));
}

TEST_F(ListWidgetTest, AListNamingAConversationTwiceShowsOneRowPerConversationAndLaterListsStayWhole) {
  struct Case {
    const char* label;
    std::vector<Variant> given;
    std::vector<std::string> shown;  // the first record of each id, in the order given
  };
  // In each case the first row has a count of 1 and its repeat 7, so the count shown tells which
  // of the two records was kept.
  const Case cases[] = {
      {"a repeat further down", {Row("A", 1), Row("B"), Row("A", 7), Row("C"), Row("D")}, {"A", "B", "C", "D"}},
      {"a repeat next to it", {Row("B", 1), Row("B", 7), Row("A"), Row("C")}, {"B", "A", "C"}},
      {"every row twice", {Row("D", 1), Row("C"), Row("D", 7), Row("C")}, {"D", "C"}},
      {"a new conversation twice",
       {Row("E", 1), Row("A"), Row("E", 7), Row("B"), Row("C"), Row("D")},
       {"E", "A", "B", "C", "D"}},
  };
  for (const Case& c : cases) {
    // Starts from a filled list, so the repeat is met while rows are being moved and inserted, not
    // only when an empty list is filled.
    Rows({Row("A"), Row("B"), Row("C"), Row("D")});
    Rows(c.given);
    EXPECT_EQ(c.shown, ShownCids()) << c.label;
    // The first record of the repeated id is the one shown.
    const QModelIndex first = ui_->listView()->model()->index(0, 0);
    EXPECT_EQ(1, first.data(Qt::UserRole + 1).value<IMListItemData>().data.at("red_point").asInt64()) << c.label;
    // Later lists find every conversation's row by its id, the repeated one included.
    const std::vector<std::vector<Variant>> later = {
        {Row("C"), Row("F"), Row("A"), Row("E"), Row("B")},
        {Row("B"), Row("D"), Row("A")},
        {},
        {Row("A"), Row("B"), Row("C"), Row("D")},
    };
    // After a repeat the lookup from id to row could be left pointing at a row that does not
    // exist. These lists add, drop, empty and refill rows, so a stale entry would show as a wrong
    // row.
    for (const std::vector<Variant>& rows : later) {
      Rows(rows);
      std::vector<std::string> cids;
      for (const Variant& record : rows)
        cids.push_back(record.at("cid").asConstString());
      ASSERT_EQ(cids, ShownCids()) << c.label;
      // Goes through every id because the highlight is found by id: a wrong entry in the lookup
      // would select another conversation or none.
      for (const std::string& cid : cids) {
        ui_->setConvCurrent(nullptr, std::make_shared<Variant>(cid));
        EXPECT_EQ(cid, CidAt(ui_->listView(), ui_->listView()->currentIndex())) << c.label;
      }
    }
  }
}

// Plain rows ask the message page for a switch, while entrances and removals go to the list's own
// view. That is why the two recorders are checked separately.
TEST_F(ListWidgetTest, ClicksOpenConversationsOrFoldedGroupsAndTheCloseAreaRemoves) {
  Rows({Row("A"), Row("E", 0, Entrance), Row("B")});
  QWidget* viewport = ui_->listView()->viewport();
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, RowPoint(0));
  ASSERT_EQ(1u, screens_.page->events.size());
  EXPECT_EQ(1011, screens_.page->events[0].first);
  EXPECT_EQ("A", Text(screens_.page->events[0].second, "cid"));
  EXPECT_FALSE(Flag(screens_.page->events[0].second, "scroll"));
  EXPECT_FALSE(Flag(screens_.page->events[0].second, "open_setting"));

  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, RowPoint(1));
  ASSERT_EQ(1u, owner_->events.size());
  EXPECT_EQ(1013, owner_->events[0].first);
  EXPECT_EQ("entrance-of-E", Text(owner_->events[0].second, "entrance_id"));
  // Only the entrance id is sent; a second key would mean that the row's whole record had leaked
  // into the request.
  EXPECT_EQ(1u, owner_->events[0].second->asConstMap().size());

  // The close area, at the row's left edge: nothing on the entrance, a removal of the other rows.
  owner_->events.clear();
  // x 7 and y 20 + 12 = 32 hit the close area. The delegate reports the click for an entrance too,
  // so the widget has to discard it.
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, RowPoint(1, 7) + QPoint(0, 12));
  EXPECT_TRUE(owner_->events.empty());
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, RowPoint(2, 7) + QPoint(0, 12));
  ASSERT_EQ(1u, owner_->events.size());
  EXPECT_EQ(1016, owner_->events[0].first);
  EXPECT_EQ("B", Text(owner_->events[0].second, "cid"));
  EXPECT_EQ(1u, owner_->events[0].second->asConstMap().size());
  EXPECT_EQ(1u, screens_.page->events.size()) << "no switch from the close area";
}

// The keyboard alone: Tab from the field before it reaches the list, the arrows move the highlight without
// opening anything, Enter opens the highlighted conversation as its click does.
TEST_F(ListWidgetTest, TabReachesTheListArrowsMoveTheHighlightAndEnterOpens) {
  Rows({Row("A"), Row("B"), Row("C")});
  auto* before = new QLineEdit(window_.get());
  before->show();
  QWidget::setTabOrder(before, ui_->listView());
  window_->activateWindow();
  // Key events and focus need an active window; without this wait Tab could go nowhere and the
  // test would fail at random.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  before->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(before, Qt::Key_Tab);
  ASSERT_TRUE(ui_->listView()->hasFocus());
  // Set by hand so that the path is known: row 0, down to 1, down to 2, up to 1, which is B.
  ui_->listView()->setCurrentIndex(ui_->listView()->model()->index(0, 0));
  QTest::keyClick(ui_->listView(), Qt::Key_Down);
  QTest::keyClick(ui_->listView(), Qt::Key_Down);
  QTest::keyClick(ui_->listView(), Qt::Key_Up);
  EXPECT_EQ("B", CidAt(ui_->listView(), ui_->listView()->currentIndex()));
  EXPECT_TRUE(ui_->listView()->selectionModel()->isSelected(ui_->listView()->currentIndex()));
  // Moving the highlight must not switch conversations, otherwise going through the list would
  // open every one on the way.
  EXPECT_TRUE(screens_.page->events.empty());
  if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR"))
    window_->grab().save(QString(dir) + "/conversation-list-keyboard.png");
  // Qt::Key_Return is the main key and Qt::Key_Enter the one on the keypad; Qt reports them as
  // different keys, so both need handling.
  for (Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
    screens_.page->events.clear();
    QTest::keyClick(ui_->listView(), enter);
    ASSERT_EQ(1u, screens_.page->events.size()) << enter;
    EXPECT_EQ(1011, screens_.page->events[0].first);
    EXPECT_EQ("B", Text(screens_.page->events[0].second, "cid"));
  }
}

TEST_F(ListWidgetTest, CommandSlotsSendOnlyTheConversationId) {
  using Slot = void (IMListViewUI::*)(const Variant&);
  struct Case {
    Slot slot;
    int event;
  };
  const Case cases[] = {
      {&IMListViewUI::setTopConv, 1014},   {&IMListViewUI::cancelTopConv, 1015}, {&IMListViewUI::removeConv, 1016},
      {&IMListViewUI::clearMessage, 1017}, {&IMListViewUI::setNotifyOff, 1020},  {&IMListViewUI::cancelNotifyOff, 1021},
  };
  // An id that is a number instead of a text. The slot must send nothing for it, and nothing for a
  // record that is not a map.
  Variant bad_cid = Row("A");
  bad_cid["cid"] = Variant(7L);
  for (const Case& c : cases) {
    owner_->events.clear();
    (ui_->*c.slot)(Row("A"));
    ASSERT_EQ(1u, owner_->events.size()) << c.event;
    EXPECT_EQ(c.event, owner_->events[0].first);
    EXPECT_EQ("A", Text(owner_->events[0].second, "cid"));
    EXPECT_EQ(1u, owner_->events[0].second->asConstMap().size());
    (ui_->*c.slot)(bad_cid);
    (ui_->*c.slot)(Variant("A"));
    // Still the one event of the good record; the two bad ones added nothing.
    EXPECT_EQ(1u, owner_->events.size()) << c.event;
  }
}

TEST_F(ListWidgetTest, HeaderEntriesOpenTheirPagesAndShowTheirBadges) {
  struct Entry {
    ZVRedPointButton* button;
    const char* page;
    bool show_title;
  };
  const Entry entries[] = {
      {ui_->workNoticeButton(), "notification", true},
      {ui_->announcementButton(), "announcement", true},
      {ui_->zellButton(), "zellList", false},
  };
  // The buttons open web pages through the message page's event 1012. The address is looked up by
  // name again here, so the test does not depend on where the pages lie.
  for (const Entry& e : entries) {
    screens_.Clear();
    e.button->click();
    ASSERT_EQ(1u, screens_.page->events.size()) << e.page;
    EXPECT_EQ(1012, screens_.page->events[0].first);
    const VariantPtr sent = screens_.page->events[0].second;
    EXPECT_EQ(biz::WebContentManager::Instance().GetHtmlPath(e.page), Text(sent, "url"));
    EXPECT_EQ(e.show_title, Flag(sent, "show_title")) << e.page;
    // With exactly two keys the record cannot carry anything beyond what opening the page needs.
    EXPECT_EQ(2u, sent->asConstMap().size());
  }

  auto badge = [](long count, bool mute) {
    auto value = std::make_shared<Variant>(Variant::Map());
    (*value)["count"] = Variant(count);
    (*value)["mute"] = Variant(mute);
    return value;
  };
  // The badge is judged by the button's picture, so equal pictures mean that the user sees no
  // difference.
  auto look = [](ZVRedPointButton* button) { return button->grab().toImage(); };
  using Setter = void (IMListViewUI::*)(VariantPtr, VariantPtr);
  struct Badge {
    ZVRedPointButton* button;
    Setter set;
    bool follows_mute;
  };
  const Badge badges[] = {
      {ui_->workNoticeButton(), &IMListViewUI::setUnReadWorkNotice, true},
      {ui_->announcementButton(), &IMListViewUI::setUnReadAnnouncement, true},
      {ui_->zellButton(), &IMListViewUI::setUnReadZell, false},
  };
  // The steps depend on each other: `hundred` is what the null value and the muted badge are
  // compared with, so the count of 100 has to be the last one set before them.
  for (const Badge& b : badges) {
    (ui_->*b.set)(nullptr, badge(0, false));
    const QImage none = look(b.button);
    EXPECT_EQ(0, ui_testing::CountPixels(none, none.rect(), Qt::red));
    (ui_->*b.set)(nullptr, badge(99, false));
    const QImage ninety_nine = look(b.button);
    (ui_->*b.set)(nullptr, badge(100, false));
    const QImage hundred = look(b.button);
    EXPECT_GT(ui_testing::CountPixels(hundred, hundred.rect(), Qt::red), 30);
    // 99 is written out while 100 is shortened, so the pictures must differ.
    EXPECT_NE(ninety_nine, hundred);
    // A null value changes nothing.
    (ui_->*b.set)(nullptr, nullptr);
    EXPECT_EQ(hundred, look(b.button));
    // A muted source shows a dot; the urgent notices are never muted.
    (ui_->*b.set)(nullptr, badge(100, true));
    // True on both sides when the mute flag changes the picture, false on both when it is ignored,
    // so one line covers both kinds of button.
    EXPECT_EQ(b.follows_mute, hundred != look(b.button));
  }
}

TEST_F(ListWidgetTest, FoldedGroupBarFollowsThePropertyAndGoesBack) {
  ui_->setshowSubList(nullptr, std::make_shared<Variant>(true));
  EXPECT_TRUE(ui_->foldedBar()->isVisible());
  EXPECT_EQ(48, ui_->foldedBar()->height());
  // Three controls are clicked and two requests are expected, so one of the three sends nothing.
  // The count alone does not say which.
  ui_->foldedBackButton()->click();
  QTest::mouseClick(ui_->foldedBackLabel(), Qt::LeftButton);
  QTest::mouseClick(ui_->foldedTitleLabel(), Qt::LeftButton);
  ASSERT_EQ(2u, owner_->events.size());
  for (const auto& event : owner_->events) {
    EXPECT_EQ(1012, event.first);
    // Going back needs no argument; the request is the event alone.
    EXPECT_EQ(nullptr, event.second);
  }
  ui_->setshowSubList(nullptr, std::make_shared<Variant>(false));
  EXPECT_FALSE(ui_->foldedBar()->isVisible());
}

// The menu's entries as their texts, a separator as "-".
std::vector<std::string> Entries(QMenu* menu) {
  // Keeps the menu's order, so comparing the result checks the sequence and the separator along
  // with the texts.
  std::vector<std::string> texts;
  for (QAction* action : menu->actions())
    texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  return texts;
}

std::vector<std::string> Keys(std::initializer_list<const char*> keys) {
  // Builds the expected list in the form Entries returns: a key beginning with "-" becomes the
  // separator and others are looked up in the text table.
  std::vector<std::string> texts;
  for (const char* key : keys)
    texts.push_back(key[0] == '-' ? "-" : Localized(key));
  return texts;
}

// Type decides the length of the menu: groups and single chats get all entries, entrances and
// unknown types only the pin entry. Rank 3 offers unpinning while -1 offers pinning, the same rule
// as the painted corner. The mute entry turns round with the mute flag.
TEST_F(ListWidgetTest, MenuEntriesFollowTypePinAndMute) {
  Rows({Row("G", 0,
            [](Variant& r) {
              r["type"] = Variant("group");
              r["top_rank"] = Variant(3L);
              Muted(r);
            }),
        Row("S"), Row("E", 0, Entrance), Row("N", 0, [](Variant& r) { r["top_rank"] = Variant(-1L); }),
        Row("O", 0, [](Variant& r) { r["type"] = Variant("other"); })});
  struct Case {
    int row;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {0, Keys({"pc_conv_list_menu_cancel_top", "pc_conv_list_menu_remove", "pc_conv_list_cancel_notify_off", "-",
                "pc_conv_list_menu_group_setting", "pc_conv_list_menu_clear_msg"})},
      {1, Keys({"pc_conv_list_menu_set_top", "pc_conv_list_menu_remove", "pc_conv_list_set_notify_off", "-",
                "pc_conv_list_menu_info", "pc_conv_list_menu_clear_msg"})},
      {2, Keys({"pc_conv_list_menu_set_top"})},
      {3, Keys({"pc_conv_list_menu_set_top", "pc_conv_list_menu_remove", "pc_conv_list_set_notify_off", "-",
                "pc_conv_list_menu_info", "pc_conv_list_menu_clear_msg"})},
      {4, Keys({"pc_conv_list_menu_set_top"})},
  };
  for (const Case& c : cases) {
    // The menu has the list as its Qt parent, but the test deletes it earlier. That is allowed, as
    // a QObject removes itself from its parent when it is destroyed.
    std::unique_ptr<QMenu> menu(ui_->buildContextMenu(RowPoint(c.row)));
    ASSERT_NE(nullptr, menu) << c.row;
    EXPECT_EQ(ui_->listView(), menu->parent());
    EXPECT_EQ(c.entries, Entries(menu.get())) << c.row;
    EXPECT_TRUE(menu->styleSheet().contains("#19202f"));
  }
  // Below the last row there is no menu.
  EXPECT_EQ(nullptr, ui_->buildContextMenu(QPoint(150, 5 * 64 + 20)));
}

TEST_F(ListWidgetTest, MenuEntriesSendTheirRequests) {
  Rows({Row("G", 0, [](Variant& r) { r["type"] = Variant("group"); }), Row("S")});
  // Finds an entry by its localized text and gives null when the menu lacks it. The callers
  // trigger the result directly, so ask only for entries this type of row has.
  auto entry = [](QMenu* menu, const char* key) -> QAction* {
    for (QAction* action : menu->actions())
      if (action->text().toStdString() == Localized(key))
        return action;
    return nullptr;
  };
  // The group's settings open through the message page.
  std::unique_ptr<QMenu> group(ui_->buildContextMenu(RowPoint(0)));
  entry(group.get(), "pc_conv_list_menu_group_setting")->trigger();
  ASSERT_EQ(1u, screens_.page->events.size());
  EXPECT_EQ(1011, screens_.page->events[0].first);
  EXPECT_EQ("G", Text(screens_.page->events[0].second, "cid"));
  EXPECT_TRUE(Flag(screens_.page->events[0].second, "open_setting"));
  EXPECT_FALSE(Flag(screens_.page->events[0].second, "scroll"));
  // The same menu object can be triggered again, since triggering an action does not close or
  // delete the menu here.
  entry(group.get(), "pc_conv_list_menu_set_top")->trigger();
  ASSERT_EQ(1u, owner_->events.size());
  EXPECT_EQ(1014, owner_->events[0].first);
  EXPECT_EQ("G", Text(owner_->events[0].second, "cid"));

  // The profile card opens at the pointer as it is when the entry is chosen.
  std::unique_ptr<QMenu> single(ui_->buildContextMenu(RowPoint(1)));
  // Moved after the menu was built, so a position remembered at that time would differ from the
  // one expected.
  QCursor::setPos(200, 300);
  // Read back instead of assuming (200, 300), because the platform may place the pointer
  // elsewhere.
  const QPoint at = QCursor::pos();
  owner_->events.clear();
  entry(single.get(), "pc_conv_list_menu_info")->trigger();
  ASSERT_EQ(1u, owner_->events.size());
  EXPECT_EQ(1011, owner_->events[0].first);
  const VariantPtr profile = owner_->events[0].second;
  EXPECT_EQ("S", Text(profile, "cid"));
  EXPECT_EQ("title S", Text(profile, "title"));
  EXPECT_EQ(at.x(), profile->at("px").asInt64());
  EXPECT_EQ(at.y(), profile->at("py").asInt64());
  struct Case {
    const char* key;
    int event;
  };
  // 清空聊天记录 sends its request at once, as the others do.
  for (const Case& c : {Case{"pc_conv_list_menu_remove", 1016}, Case{"pc_conv_list_set_notify_off", 1020},
                        Case{"pc_conv_list_menu_clear_msg", 1017}}) {
    owner_->events.clear();
    entry(single.get(), c.key)->trigger();
    ASSERT_EQ(1u, owner_->events.size()) << c.key;
    EXPECT_EQ(c.event, owner_->events[0].first) << c.key;
    EXPECT_EQ("S", Text(owner_->events[0].second, "cid")) << c.key;
  }
}

std::vector<std::string>& Warnings() {
  // Lives outside the test because a Qt message handler is a plain function pointer and cannot
  // capture a local list. It outlasts one test, so the user clears it first.
  static std::vector<std::string> warnings;
  return warnings;
}

// Style sheet and property warnings; the offscreen platform's own notes are not the list's.
void CollectWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (message.contains("stylesheet", Qt::CaseInsensitive) || message.contains("property", Qt::CaseInsensitive))
    Warnings().push_back(message.toStdString());
}

TEST_F(ListWidgetTest, StyleSheetsOfTheListAndTheMenuParse) {
  Warnings().clear();
  // Handlers apply to the whole process; the previous one is kept so that it can be put back.
  const QtMessageHandler previous = qInstallMessageHandler(&CollectWarning);
  // A list of its own, so that its sheets are parsed while the handler listens: polishing the list with its
  // scroll bar, each header entry, and a menu.
  QWidget window;
  window.resize(300, 200);
  auto* ui = new IMListViewUI(&window);
  ui->createQt(owner_, nullptr);
  std::vector<Variant> rows;
  // Ten rows of 64 px exceed the window's height of 200, so the vertical scroll bar is needed and
  // gets styled.
  for (int n = 0; n < 10; ++n)
    rows.push_back(Row("c" + std::to_string(n), 0, [](Variant& r) { r["type"] = Variant("group"); }));
  ui->setConvList(nullptr, List(rows));
  window.show();
  // Grabbing makes Qt polish and paint the widgets at once. That is when their sheets are applied,
  // so no event loop is needed.
  window.grab();
  ui->listView()->verticalScrollBar()->grab();
  std::unique_ptr<QMenu> menu(ui->buildContextMenu(QPoint(150, 20)));
  ASSERT_NE(nullptr, menu);
  menu->grab();
  qInstallMessageHandler(previous);
  std::string joined;
  for (const std::string& warning : Warnings())
    joined += warning + "\n";
  EXPECT_TRUE(Warnings().empty()) << joined;
}

// A view-model that keeps the actions it gets and the names bound on it.
class RecordingViewModel : public ViewModel {
 public:
  bool actionImpl(int code, VariantPtr args) override {
    actions.emplace_back(code, args);
    return true;
  }
  // Reads the handler table of the base class to see whether the view asked to hear of a property.
  bool Bound(const std::string& name) const { return handlers_.count(name) != 0; }
  Events actions;
};

// The view passes events 1011 to 1021 on as actions 1004 to 1014 and drops the rest of the range
// tried here. With 21 events sent and 11 passed on, both ends of the range are covered.
TEST_F(ListWidgetTest, ViewEventsGoOnAsActionsSevenBelow) {
  auto view = std::make_shared<IMListView>();
  auto model = std::make_shared<RecordingViewModel>();
  view->bind(model);
  for (const char* name : {"conv_list", "conv_current", "show_sub_list", "un_read_zell", "un_read_work_notice",
                           "un_read_announcement", "select_conv", "switch_red_conv"})
    EXPECT_TRUE(model->Bound(name)) << name;
  // Each event carries its own number as argument, so the check below can tell that arguments were
  // not exchanged between actions.
  for (int event = 1005; event <= 1025; ++event)
    view->notify(event, std::make_shared<Variant>(static_cast<long>(event)));
  ASSERT_EQ(11u, model->actions.size());
  for (size_t n = 0; n < model->actions.size(); ++n) {
    EXPECT_EQ(1004 + static_cast<int>(n), model->actions[n].first);
    EXPECT_EQ(1011 + static_cast<long>(n), model->actions[n].second->asInt64());
  }
  // Without a widget the handlers do nothing.
  model->activate();
  // The view was bound but never created, so it has no widget. The published list must be
  // swallowed and not reach a null pointer.
  model->setProperty("conv_list", List({Row("A")}), true);
  EXPECT_EQ(nullptr, view->getWidget());
  EXPECT_EQ(nullptr, view->getContainer());
  EXPECT_EQ(nullptr, view->getChild("anything"));
}

// ---- Over the list view-model on the engine stand-in ----

class ListOnEngineTest : public biz::im_test::MessageFacadeTest {
 protected:
  // The base fixture comes first, since the sign-in needs its engine. The container is set and the
  // engine seeded before the list is created: the list looks for its container while it is
  // created, and should find the seeded conversations at once.
  void SetUp() override {
    MessageFacadeTest::SetUp();
    ui_testing::LoadFonts();
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    ViewModeCreator::Instance();
    AttachAlice();
    // Gives the notices a known count of zero before the list exists, so their badge does not
    // depend on an earlier test.
    UrgentNoticesUnread(0);
    screens_.Install();
    window_ = std::make_unique<QWidget>();
    window_->resize(300, 640);
    screens_.page->container = window_.get();
    Seed();
    list_ = std::make_shared<IMListView>();
    // The qualified name picks the create of the base class, whatever the list class declares
    // under the same name.
    list_->View::create(screens_.page, nullptr);
    ASSERT_NE(nullptr, list_->ui());
    window_->show();
  }

  // The list is disposed of while its window still exists, then work already under way is allowed
  // to finish. Only after that are the shared counters cleared, so a late callback cannot fill
  // them again.
  void TearDown() override {
    list_->dispose();
    list_.reset();
    window_.reset();
    Quiet();
    biz::MessageBoxManager::Instance().ClearCounts();
    biz::ZZellStatusStore::Instance().Clear();
    MessageFacadeTest::TearDown();
  }

  void UrgentNoticesUnread(int count) {
    gateway_->Route("/gov/zell/detailList.json", gateway::Check::kGateway,
                    gateway::Reply::Json("{\"success\":true,\"content\":{\"success\":true,\"data\":{\"unread\":" +
                                         std::to_string(count) + "}}}"));
    // Shared with the callback, which may still run after this method has given up waiting.
    // Captured by value, the flag outlives both.
    auto counted = std::make_shared<std::atomic<bool>>(false);
    biz::ZZellStatusStore::Instance().UpdateRecvZellUnreadCount([counted](int32_t) { *counted = true; });
    ASSERT_TRUE(biz_testing::WaitUntil([counted] { return counted->load(); }));
  }

  // What the engine holds before the list is made and lists it.
  virtual void Seed() {}

  // The message id must not be empty, so a message the engine refused is noticed here and not as a
  // timeout later.
  void Inject(const std::string& sender, const std::string& cid, const std::string& text) {
    ASSERT_FALSE(davidi_testing::InjectText(ostrel::yorb::OVXUserId{sender, "im.test"}, cid, text).empty());
  }

  void Quiet() {
    // Each round settles the engine, then the UI task queue, then Qt's events. One stage may post
    // work for an earlier one, and repeating the round lets that work run too.
    for (int round = 0; round < 3; ++round) {
      Settle();
      ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
      QCoreApplication::processEvents();
    }
  }

  static bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return cef_testing::RunUIUntil(
        [&] {
          // The list is updated through Qt, whose events nobody else handles while the test waits.
          // Without this call the condition might never come true.
          QCoreApplication::processEvents();
          return done();
        },
        limit);
  }

  QListView* View() { return list_->ui()->listView(); }
  std::vector<std::string> Cids() {
    std::vector<std::string> cids;
    // The model is checked for null because this is polled from the start, possibly before the
    // view has one.
    QAbstractItemModel* model = View()->model();
    for (int row = 0; model && row < model->rowCount(); ++row)
      cids.push_back(CidAt(View(), model->index(row, 0)));
    return cids;
  }

  Screens screens_;
  std::unique_ptr<QWidget> window_;
  std::shared_ptr<IMListView> list_;
};

TEST_F(ListOnEngineTest, SelectingOpensThePaneAndKeepsTheRowThroughNewMessages) {
  const std::string carol = alice_->OpenSingle(*carol_).cid;
  // Bob's conversation exists from the fixture and Carol's has just been opened, so two rows are
  // expected.
  ASSERT_TRUE(Until([&] { return Cids().size() == 2; }));
  Quiet();
  EXPECT_EQ(window_.get(), list_->getContainer());

  // The message page hands the list its switch record (event 1018).
  screens_.Clear();
  VariantPtr request = SelectRecord(cid_, false, true, false);
  // Sent as the page would send it: the view turns event 1018 into an action, the view-model
  // publishes the selection and the widget carries it out. The result arrives later, hence the
  // wait.
  list_->notify(1018, request);
  ASSERT_TRUE(Until([&] { return screens_.title_bar->events.size() >= 2; }));
  EXPECT_EQ("1001:1002", CidAt(View(), View()->currentIndex()));
  ASSERT_EQ(1u, screens_.pane->events.size());
  EXPECT_EQ(1014, screens_.pane->events[0].first);
  // The test's record carried only the id and the flags; the title was added from the
  // conversation's row on the way.
  EXPECT_EQ("nick-1002", Text(screens_.pane->events[0].second, "title"));
  EXPECT_EQ(1011, screens_.title_bar->events[0].first);
  EXPECT_EQ("pane draft", Text(screens_.title_bar->events[0].second, "last_draft"));
  EXPECT_EQ(1015, screens_.title_bar->events[1].first);

  // A message for Carol rebuilds the list with her first: Bob's row stays the highlighted one.
  const size_t title_events = screens_.title_bar->events.size();
  Inject("1003", carol, "news");
  ASSERT_TRUE(Until([&] { return Cids().size() == 2 && Cids()[0] == carol; }));
  // The order of the rows is already right at this point. The extra wait lets a late publication
  // arrive that might still move the highlight.
  Quiet();
  EXPECT_EQ(cid_, CidAt(View(), View()->currentIndex()));
  EXPECT_TRUE(View()->selectionModel()->isSelected(View()->currentIndex()));
  // "conv_current" with Bob's id comes with every publication; the title bar is told once at most.
  EXPECT_LE(screens_.title_bar->events.size(), title_events + 1);
  if (const char* dir = std::getenv("VONMIR_SCREENSHOT_DIR")) {
    // The list's column in an 800 x 600 main window.
    window_->resize(259, 540);
    QCoreApplication::processEvents();
    window_->grab().save(QString(dir) + "/conversation-list-after-news.png");
  }

  // The next-unread jump from the navigation bar: Carol's unread row.
  screens_.Clear();
  // No argument is given: the current conversation is known from the selection above. Carol's row
  // has unread news and Bob's is current, so the jump goes to her.
  list_->notify(1019, nullptr);
  ASSERT_TRUE(Until([&] { return !screens_.page->events.empty(); }));
  EXPECT_EQ(1011, screens_.page->events[0].first);
  EXPECT_EQ(carol, Text(screens_.page->events[0].second, "cid"));

  // "next" from the last row asks the page for the first.
  screens_.Clear();
  // The list has two rows; whichever is last, its follower wraps round to the first.
  list_->notify(1018, SelectRecord(Cids().back(), true, false, true));
  ASSERT_TRUE(Until([&] { return !screens_.page->events.empty(); }));
  EXPECT_EQ(Cids().front(), Text(screens_.page->events[0].second, "cid"));
  EXPECT_TRUE(Flag(screens_.page->events[0].second, "scroll"));
  // "next" only asks the page, so the pane hears nothing until the page answers.
  EXPECT_TRUE(screens_.pane->events.empty());
}

TEST_F(ListOnEngineTest, RowCommandsReachTheEngine) {
  ASSERT_TRUE(Until([&] { return Cids().size() == 1; }));
  Quiet();
  // Pin through the menu's slot: the list republishes with the pinned rank.
  list_->ui()->setTopConv(Row(cid_));
  ASSERT_TRUE(Until([&] { return AliceConv(cid_).top_rank > 0; }));
  ASSERT_TRUE(Until([&] {
    const QModelIndex index = View()->model()->index(0, 0);
    return index.data(Qt::UserRole + 1).value<IMListItemData>().data.at("top_rank").asInt64() > 0;
  }));
  // Mute through the view event.
  list_->ui()->setNotifyOff(Row(cid_));
  ASSERT_TRUE(Until([&] { return AliceConv(cid_).mute_notification; }));
  // Event 1022 is ignored.
  list_->notify(1022, std::make_shared<Variant>(Variant::Map()));
  Quiet();
  EXPECT_EQ(std::vector<std::string>{cid_}, Cids());
}

TEST_F(ListOnEngineTest, AConversationRemovedFromTheListOpensAgainEveryTime) {
  const std::string carol = alice_->OpenSingle(*carol_).cid;
  ASSERT_TRUE(Until([&] { return Cids().size() == 2; }));
  Quiet();
  // The message page's view-model hands its switches to this list.
  screens_.page->list = list_.get();
  auto page_model = std::make_shared<IMViewModel>();
  // Repeated because closing and reopening must leave no state behind: from the second round on,
  // the conversation removed is the one that was opened in the round before.
  for (int round = 0; round < 10; ++round) {
    screens_.Clear();
    list_->ui()->removeConv(Row(cid_));
    ASSERT_TRUE(Until([&] { return Cids() == std::vector<std::string>{carol}; })) << round;
    // Waits for the close event as well as for the row, since the two need not come together.
    Quiet();
    // Open from the second round on, its chat closes with its row (event 1013), and no row stays highlighted.
    const auto closed = std::count_if(screens_.page->events.begin(), screens_.page->events.end(),
                                      [](const auto& event) { return event.first == 1013; });
    EXPECT_EQ(round == 0 ? 0 : 1, closed) << round;
    if (round > 0) {
      EXPECT_FALSE(View()->currentIndex().isValid()) << round;
    }
    screens_.Clear();
    // The conversation has no row at this moment, so it must come back into the list before it can
    // be highlighted and passed to the pane.
    page_model->action(im_view_mode::kActionSwitchConversation, SelectRecord(cid_, false, false, false));
    ASSERT_TRUE(Until([&] { return !screens_.pane->events.empty(); })) << round;
    EXPECT_EQ(cid_, Text(screens_.pane->events.back().second, "cid")) << round;
    EXPECT_EQ(cid_, CidAt(View(), View()->currentIndex())) << round;
    Quiet();
  }
  // Cleared while the list still exists; the page outlives it during TearDown and would otherwise
  // keep a dead pointer.
  screens_.page->list = nullptr;
}

// The list as sign-in finds it: more conversations in the engine than the one listing takes.
class ListOfTwoThousandTest : public ListOnEngineTest {
 protected:
  // 2500 conversations, injected from oldest to newest, so a higher index means a newer one. This
  // runs before the list is made, as Seed does for all tests of this kind.
  void Seed() override {
    for (int n = 0; n < 2500; ++n) {
      const std::string sender = std::to_string(20000 + n);
      cids_.push_back("1001:" + sender);
      Inject(sender, cids_.back(), "hello");
    }
    Settle();
  }
  std::vector<std::string> cids_;
};

TEST_F(ListOfTwoThousandTest, ShowsTheNewestTwoThousandAndMovesTheirRowsInPlace) {
  ASSERT_TRUE(Until([&] { return Cids().size() == 2000; }, std::chrono::seconds(90)));
  Quiet();
  // Newest first; Bob's conversation and the first 500 seeded are older than the listing takes.
  EXPECT_EQ(std::vector<std::string>(cids_.rbegin(), cids_.rbegin() + 2000), Cids());
  QAbstractItemModel* rows = View()->model();

  // The message page opens one of them: its row is highlighted.
  const std::string open = cids_[1500];
  list_->notify(1018, SelectRecord(open, false, false, false));
  ASSERT_TRUE(Until([&] { return !screens_.pane->events.empty(); }));
  EXPECT_EQ(open, CidAt(View(), View()->currentIndex()));
  // Follows the row itself while others move above it. Comparing it with the current index later
  // shows that the row was kept and not removed and inserted again.
  const QPersistentModelIndex open_row(View()->currentIndex());
  const size_t title_events = screens_.title_bar->events.size();

  // A message into the oldest listed conversation takes it to the top with its badge; one into a conversation
  // outside the listing brings that one in. The rows stay, the highlight with them.
  struct Case {
    std::string cid;
    size_t listed;
  };
  // cids_[500] is the last listed row, so raising it leaves 2000. cids_[3] was left out by the
  // limit, so its message adds a row and makes 2001: the limit applies to the first listing, not
  // to later arrivals.
  for (const Case& c : {Case{cids_[500], 2000}, Case{cids_[3], 2001}}) {
    // Cuts off the five characters "1001:", so "1001:20500" gives the sender 20500.
    Inject(c.cid.substr(5), c.cid, "news");
    ASSERT_TRUE(Until([&] { return Cids().size() == c.listed && Cids().front() == c.cid; })) << c.cid;
    Quiet();
    EXPECT_EQ(rows, View()->model());
    const Variant top = rows->index(0, 0).data(Qt::UserRole + 1).value<IMListItemData>().data;
    EXPECT_EQ(2, top.at("red_point").asInt64()) << c.cid << ": the seeded message and this one";
    EXPECT_EQ("news", top.at("last_msg_text").asConstString()) << c.cid;
    ASSERT_TRUE(open_row.isValid());
    EXPECT_EQ(open, CidAt(View(), open_row));
    // The highlight still sits on the same row object, now further down, since each case brought a
    // row in above it or moved one there.
    EXPECT_EQ(QModelIndex(open_row), View()->currentIndex());
  }
  EXPECT_LE(screens_.title_bar->events.size(), title_events + 1);
}

}  // namespace
}  // namespace client_zell
