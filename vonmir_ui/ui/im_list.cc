/*
 * Keeps the conversation rows in step with the view-model and turns clicks, keys and menu choices
 * into requests. The item model, row_cids_ (the id at each row) and items_ (the item of each id)
 * describe the same rows, and setupData() and moveRow() keep them in agreement. Property changes
 * arrive at the handlers listed in IMListView::bind(). Switches and web pages go by path to other
 * views, while commands on a conversation pass through IMListView::notify() to the view-model.
 * last_select_cid_ names the conversation taken as open, which can differ from the highlighted
 * row.
 */
#include "vonmir_ui/ui/im_list.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <QAction>
#include <QBoxLayout>
#include <QCursor>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QToolButton>

#include "biz/biz_others/web_content_manager.h"
#include "vonmir_mvvm/ui_base/base_proto.h"
#include "vonmir_mvvm/ui_base/base_proto_define.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_vm/im_list_item_record.h"
#include "vonmir_mvvm/ui_vm/im_list_view_mode.h"
#include "vonmir_ui/ui/im_list_item_delegate.h"
#include "vonmir_ui/ui/interactive_label.h"
#include "vonmir_ui/ui/red_point_button.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"
#include "vonmir_ui/ui_base/widget_binding.h"

namespace client_zell {

namespace {

constexpr int kItemRole = Qt::UserRole + 1;
constexpr int kToolsHeight = 42;
constexpr int kFoldedBarHeight = 48;
constexpr int kHeaderButtonSide = 32;
constexpr int kHeaderGlyphPixels = 20;
constexpr int kBackButtonSide = 20;
constexpr int kFoldedLabelHeight = 22;
constexpr int kBackTextPixels = 14;
constexpr int kFoldedTitlePixels = 12;
constexpr int kEmptyHintPixels = 14;
constexpr int kEmptyHintTop = 40;
constexpr int kEmptyHintSide = 10;
// The view's events sit this far above the view-model's actions of the same meaning.
constexpr int kEventToAction = im_list_view::kViewEventShowProfile - im_list_view_mode::kActionShowProfile;

const char kIMView[] = "MainView.IMView";
const char kChatView[] = "MainView.IMView.ChatView";
const char kTitleBar[] = "MainView.IMView.ChatView.TitleBar";

const char kToolsStyle[] = "border-top: 1px solid #DDDDDD;";
const char kListStyle[] = "border:none;";
const char kEmptyHintStyle[] = "color:#A3A4A6; background:transparent;";
const char kListScrollQss[] = ":/qss/qlistview.qss";
const char kMenuQss[] = ":/qss/qmenu.qss";
const char kEntrance[] = "entrance";

// A file that cannot be opened gives a null string, which setupUi() tests before it touches the
// scroll bars.
QString ReadResource(const char* path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromUtf8(file.readAll());
}

// The record a row's value holds, read in place: the value shares it with the row. Null for another value.
const Variant* RecordIn(const QVariant& value) {
  // constData() is untyped, so the exact type test is what makes the cast below valid.
  if (value.userType() != qMetaTypeId<IMListItemData>())
    return nullptr;
  return &static_cast<const IMListItemData*>(value.constData())->data;
}

// Copies the record out, so the result stays good after the row is changed or removed.
Variant RecordAt(const QModelIndex& index) {
  const Variant* record = RecordIn(index.data(kItemRole));
  return record ? *record : Variant();
}

std::string CidIn(const QVariant& value) {
  const Variant* record = RecordIn(value);
  return record ? page_args::Text(*record, "cid") : std::string();
}

// The record's id in place; the empty text when it has none.
const std::string& CidOf(const Variant& record) {
  // A returned reference needs something lasting behind it, so records without an id share this
  // one empty string. Other results point into `record` and must not outlive it.
  static const std::string none;
  const Variant* member = page_args::Member(record, "cid");
  return member && member->isString() ? member->asConstString() : none;
}

// Whether two values hold the same, so that a row whose record did not change is left alone.
bool SameValue(const Variant& a, const Variant& b) {
  // With the kinds known to be equal, each std::get on `b` below matches its get_if on `a` and
  // cannot throw. Function values count as different, so a record holding one is written to its
  // row at every update.
  if (a.v.index() != b.v.index() || a.is_valid != b.is_valid || a.is_function || b.is_function)
    return false;
  if (const auto* map = std::get_if<Variant::Map>(&a.v)) {
    const Variant::Map& other = std::get<Variant::Map>(b.v);
    if (map->size() != other.size())
      return false;
    // The sizes are equal at this point, so one end test serves both iterators.
    for (auto one = map->begin(), two = other.begin(); one != map->end(); ++one, ++two) {
      if (one->first != two->first || !SameValue(one->second, two->second))
        return false;
    }
    return true;
  }
  if (const auto* text = std::get_if<std::string>(&a.v))
    return *text == std::get<std::string>(b.v);
  if (const auto* array = std::get_if<Variant::Array>(&a.v)) {
    const Variant::Array& other = std::get<Variant::Array>(b.v);
    // The size test has to come first: this form of std::equal reads `other` without knowing where
    // it ends. Passing SameValue makes the comparison recurse into nested values.
    return array->size() == other.size() && std::equal(array->begin(), array->end(), other.begin(), SameValue);
  }
  if (const auto* flag = std::get_if<bool>(&a.v))
    return *flag == std::get<bool>(b.v);
  if (const auto* number = std::get_if<int64_t>(&a.v))
    return *number == std::get<int64_t>(b.v);
  if (const auto* number = std::get_if<uint64_t>(&a.v))
    return *number == std::get<uint64_t>(b.v);
  if (const auto* number = std::get_if<double>(&a.v))
    return *number == std::get<double>(b.v);
  return true;  // the empty kind
}

// Whether the chat title bar shows two records alike.
bool SameTitle(const Variant& a, const Variant& b) {
  // Only these members matter to the title bar. A new red_point, for instance, refreshes the row
  // but does not count as a new title.
  for (const char* key : {"type", "title", "orgline", "parent_cid", "avatar_media_id"}) {
    if (page_args::Text(a, key) != page_args::Text(b, key))
      return false;
  }
  return true;
}

// A row whose record did not change is left alone: a change repaints it. True when the title bar would show the
// new record otherwise (a group renamed by anyone).
bool Refresh(QStandardItem* item, const Variant& record) {
  // Held in a named variable because `shown` points into it. The titles are compared before
  // setData() replaces the row's record.
  const QVariant held = item->data(kItemRole);
  const Variant* shown = RecordIn(held);
  if (shown && SameValue(*shown, record))
    return false;
  const bool retitled = shown && !SameTitle(*shown, record);
  item->setData(QVariant::fromValue(IMListItemData{record}), kItemRole);
  return retitled;
}

// The caller owns the item until it is inserted into the model, which then deletes it with its
// row.
QStandardItem* NewRow(const Variant& record) {
  auto* item = new QStandardItem();
  item->setData(QVariant::fromValue(IMListItemData{record}), kItemRole);
  return item;
}

// The path is looked up at each send, so no view pointer is kept; when no view is found there, the
// event is dropped.
void SendTo(const char* path, int event, VariantPtr value) {
  if (View* view = View::getViewFromPath(path))
    view->notify(event, value);
}

// The "next" member that selectConv() also reads is not written here, so it stays as the factory
// made it.
VariantPtr SwitchRecord(const std::string& cid, bool open_setting, bool scroll) {
  VariantPtr record = ProtoFactory::create(proto_define::swtich_conversation);
  ProtoWriter writer(proto_define::swtich_conversation, record);
  writer.set_string("cid", cid);
  writer.set_bool("open_setting", open_setting);
  writer.set_bool("scroll", scroll);
  return record;
}

ZVRedPointButton* MakeHeaderButton(QWidget* parent, const char* name, const char* glyph, const char* tooltip_key) {
  auto* button = new ZVRedPointButton(parent);
  button->setObjectName(name);
  button->setFixedSize(kHeaderButtonSide, kHeaderButtonSide);
  button->setStyleSheet(g_button_sub_style);
  button->setFont(GetFontNewIcon(kHeaderGlyphPixels));
  button->setCursor(Qt::PointingHandCursor);
  button->setText(IconFontText(glyph));
  button->setToolTip(Localized(tooltip_key));
  return button;
}

}  // namespace

IMListViewUI::IMListViewUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {}

void IMListViewUI::setupUi(VariantPtr value) {
  EnsureImListResources();
  frame_tools = new QWidget(this);
  frame_tools->setObjectName("frame_tools");
  frame_tools->setFixedHeight(kToolsHeight);
  frame_tools->setStyleSheet(kToolsStyle);
  button_work_notice = MakeHeaderButton(frame_tools, "button_work_notice", "&#xe844;", "pc_im_tools_work_noticy");
  button_announcement = MakeHeaderButton(frame_tools, "button_announcement", "&#xe7fa;", "pc_im_tools_announcement");
  button_zell = MakeHeaderButton(frame_tools, "button_zell", "&#xe8be;", "pc_im_tools_zell");

  frame_muti_conv = new QWidget(this);
  frame_muti_conv->setObjectName("frame_muti_conv");
  frame_muti_conv->setFixedHeight(kFoldedBarHeight);
  frame_muti_conv->setStyleSheet(QString());
  // Hidden until the "show_sub_list" property turns it on through setshowSubList().
  frame_muti_conv->hide();
  button_muti_conv_back = new QToolButton(frame_muti_conv);
  button_muti_conv_back->setFixedSize(kBackButtonSide, kBackButtonSide);
  button_muti_conv_back->setStyleSheet("border:none;");
  button_muti_conv_back->setText(IconFontText("&#xe70c;"));
  button_muti_conv_back->setCursor(Qt::PointingHandCursor);
  lable_muti_conv_back = new ZVInteractiveLabel(frame_muti_conv);
  lable_muti_conv_back->setStyleSheet("color:black;");
  lable_muti_conv_back->setFont(GetFontRegular(kBackTextPixels));
  lable_muti_conv_back->setFixedHeight(kFoldedLabelHeight);
  lable_muti_conv_back->setCursor(Qt::PointingHandCursor);
  lable_muti_conv_back->setText(Localized("pc_conv_list_muti_conv_back"));
  lable_muti_conv_title = new ZVInteractiveLabel(frame_muti_conv);
  lable_muti_conv_title->setStyleSheet("color:gray;");
  lable_muti_conv_title->setFont(GetFontRegular(kFoldedTitlePixels));
  lable_muti_conv_title->setFixedHeight(kFoldedLabelHeight);
  lable_muti_conv_title->setText(Localized("pc_conv_list_muti_conv_title"));

  list_view = new QListView(this);
  list_view->setObjectName("listView");
  list_view->setStyleSheet(kListStyle);
  list_view->setSelectionMode(QAbstractItemView::SingleSelection);
  list_view->setContextMenuPolicy(Qt::CustomContextMenu);
  // Without tracking, the viewport gets mouse moves only while a button is held down.
  list_view->setMouseTracking(true);
  // Every row is as high as the painter's; measuring one stands for all.
  list_view->setUniformItemSizes(true);
  // setModel() and setItemDelegate() do not take ownership, so the model and the delegate get Qt
  // parents that delete them.
  rows_ = new QStandardItemModel(list_view);
  list_view->setModel(rows_);
  auto* delegate = new IMListItemDelegate(this);
  list_view->setItemDelegate(delegate);
  empty_hint_ = new QLabel(Localized("pc_conv_list_empty_hint"), list_view->viewport());
  empty_hint_->setObjectName("empty_hint");
  empty_hint_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  empty_hint_->setFont(GetFontRegular(kEmptyHintPixels));
  empty_hint_->setStyleSheet(kEmptyHintStyle);
  // The hint lies over the viewport; clicks and right clicks on it have to reach the list beneath.
  empty_hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Nothing sets the hint's first state: the model starts empty and the label starts unhidden,
  // which already agree. From then on these signals keep it right.
  for (auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(rows_, changed, this, &IMListViewUI::showEmptyHint);
  connect(rows_, &QAbstractItemModel::modelReset, this, &IMListViewUI::showEmptyHint);
  const QString scroll_qss = ReadResource(kListScrollQss);
  if (!scroll_qss.isNull()) {
    list_view->verticalScrollBar()->setStyleSheet(scroll_qss);
    list_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }

  connect(button_work_notice, &QToolButton::clicked, this, &IMListViewUI::workNoticeClicked);
  connect(button_announcement, &QToolButton::clicked, this, &IMListViewUI::announcementClicked);
  connect(button_zell, &QToolButton::clicked, this, &IMListViewUI::zellClicked);
  connect(button_muti_conv_back, &QToolButton::clicked, this, &IMListViewUI::onConvBackClicked);
  connect(lable_muti_conv_back, &ZVInteractiveLabel::clicked, this, &IMListViewUI::onConvBackClicked);
  connect(list_view, &QListView::customContextMenuRequested, this, &IMListViewUI::showContextListviewMenu);
  connect(delegate, &IMListItemDelegate::selectClicked, this, &IMListViewUI::onConvItemClicked);
  connect(delegate, &IMListItemDelegate::deleteClicked, this, &IMListViewUI::onConvItemDeleteClicked);
  // Key presses go to the list view itself and not to its viewport, so the filter for Enter sits
  // on the view.
  list_view->installEventFilter(this);
  // Comes last, as the layouts take in the widgets made above.
  setupLayout(value);
}

void IMListViewUI::setupLayout(VariantPtr value) {
  auto* tools = new QHBoxLayout(frame_tools);
  tools->addSpacing(5);
  tools->addWidget(button_work_notice);
  tools->addSpacing(10);
  tools->addWidget(button_announcement);
  tools->addSpacing(10);
  tools->addWidget(button_zell);
  tools->addStretch();

  auto* folded = new QHBoxLayout(frame_muti_conv);
  folded->setSpacing(0);
  folded->setContentsMargins(0, 0, 0, 0);
  folded->addSpacing(5);
  folded->addWidget(button_muti_conv_back, 0, Qt::AlignVCenter);
  folded->addWidget(lable_muti_conv_back, 0, Qt::AlignVCenter);
  folded->addStretch();
  folded->addWidget(lable_muti_conv_title, 0, Qt::AlignVCenter);
  folded->addSpacing(5);

  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(frame_tools);
  column->addWidget(frame_muti_conv);
  column->addWidget(list_view);

  // A layout on the viewport makes the hint follow the list's width: a viewport 280 pixels wide
  // leaves it 280 - 2 * 10 = 260, starting 40 pixels down.
  auto* hint = new QVBoxLayout(list_view->viewport());
  hint->setContentsMargins(kEmptyHintSide, kEmptyHintTop, kEmptyHintSide, 0);
  hint->addWidget(empty_hint_);
  hint->addStretch();

  // The list fills the container the message page gives it.
  if (QWidget* parent = parentWidget()) {
    // A widget can have just one layout. When the container already has its own, it is left as it
    // is and the list is not added to it.
    if (!parent->layout()) {
      auto* outer = new QHBoxLayout(parent);
      outer->setSpacing(0);
      outer->setContentsMargins(0, 0, 0, 0);
      outer->addWidget(this);
    }
  }
}

void IMListViewUI::showEmptyHint() {
  empty_hint_->setVisible(rows_->rowCount() == 0);
}

void IMListViewUI::setConvList(VariantPtr old_value, VariantPtr new_value) {
  setupData(new_value);
}

void IMListViewUI::setupData(VariantPtr value) {
  // A value of another kind leaves the rows as they are, while an empty array removes them all.
  if (!value || !value->isArray())
    return;
  const Variant::Array& given = value->asConstArray();
  // Read before any row is touched, since removing and moving rows changes the view's current
  // index.
  const std::string highlighted = highlightedCid();
  // One row per conversation, as rows are found by their id: a later record of an id already listed is left out.
  std::vector<const Variant*> records;
  // These pointers, and the keys of `position`, refer to texts inside `value`, so its records must
  // stay unchanged until this method ends.
  std::vector<const std::string*> cids;
  std::unordered_map<std::string_view, int> position;
  records.reserve(given.size());
  cids.reserve(given.size());
  position.reserve(given.size());
  for (const Variant& record : given) {
    const std::string& cid = CidOf(record);
    // records.size() is the row the record will end up in: ids A, B, A give A row 0 and B row 1,
    // and the second A is skipped. Records without an id share the empty text, so the first of
    // them stands for all.
    if (!position.emplace(cid, static_cast<int>(records.size())).second)
      continue;
    records.push_back(&record);
    cids.push_back(&cid);
  }
  const int count = static_cast<int>(records.size());

  // Rows of conversations no longer listed go first, a run at a time, so that the walk below only inserts,
  // moves and updates.
  for (int row = static_cast<int>(row_cids_.size()) - 1; row >= 0;) {
    // `first` walks up to the nearest row that stays. With rows A, B, C, D and only A and D still
    // listed, D is stepped over, then from C it climbs to A and rows 1 to 2 go in one call.
    int first = row;
    while (first >= 0 && position.count(row_cids_[first]) == 0)
      --first;
    if (first == row) {
      --row;
      continue;
    }
    for (int gone = first + 1; gone <= row; ++gone) {
      // Must run before removeRows(), which deletes the items. The pointer test keeps an entry
      // that belongs to another row with the same id.
      auto indexed = items_.find(row_cids_[gone]);
      if (indexed != items_.end() && indexed->second == rows_->item(gone))
        items_.erase(indexed);
    }
    rows_->removeRows(first + 1, row - first);
    row_cids_.erase(row_cids_.begin() + first + 1, row_cids_.begin() + row + 1);
    row = first;
  }

  // Rows 0..n-1 hold the first n records; the rows below them are the conversations still to place.
  for (int n = 0; n < count;) {
    auto found = items_.find(*cids[n]);
    if (found == items_.end()) {
      // Neighbouring new records go in together, so the view hears of one insertion. With A and D
      // in place and A, X, Y, D wanted, n = 1 gathers X and Y, inserts them at row 1 and goes on
      // at n = 3.
      QList<QStandardItem*> fresh;
      int next = n;
      for (; next < count && items_.count(*cids[next]) == 0; ++next)
        fresh.append(NewRow(*records[next]));
      // The model is ahead of row_cids_ while this call emits its signals. The slot connected
      // here, showEmptyHint(), reads only the row count; a slot that used row_cids_ would find it
      // out of step.
      rows_->invisibleRootItem()->insertRows(n, fresh);
      row_cids_.insert(row_cids_.begin() + n, fresh.size(), std::string());
      for (int placed = n; placed < next; ++placed) {
        row_cids_[placed] = *cids[placed];
        items_.emplace(*cids[placed], fresh[placed - n]);
      }
      n = next;
      continue;
    }
    QStandardItem* item = found->second;
    if (rows_->item(n) != item) {
      // One row moves: the one here when it sank (its follower belongs here), else the one that climbed.
      int from = n;
      int to = item->row();
      // Telling the two cases apart saves moves. Rows A, B, C, D becoming B, C, D, A need one: A
      // goes from 0 to 3. Always lifting the wanted row would take three.
      if (rows_->item(n + 1) == item) {
        // The final row can lie past the present end while new records wait to be inserted. Rows
        // A, B becoming B, X, Y, A give A position 3, cut to the last row, 1; X and Y then push it
        // down. The lookup adds no key, as rows missing from `position` are already gone.
        to = std::min(position[row_cids_[n]], rows_->rowCount() - 1);
      } else {
        // The wanted row climbed. Rows A, B, C, D becoming D, A, B, C take D from row 3 to row 0,
        // after which the rest match.
        std::swap(from, to);
      }
      moveRow(from, to);
    }
    // Comes after the move, because retitled() looks up the id by the item's row.
    if (Refresh(item, *records[n]))
      retitled(item);
    ++n;
  }
  // Closes the walk on its rule: as many rows as records, in the model and in row_cids_ alike.
  if (rows_->rowCount() > count) {
    rows_->removeRows(count, rows_->rowCount() - count);
    row_cids_.resize(count);
  }
  // Waits until the rows have settled, since taking a row out for a move also drops its selection.
  keepHighlight(highlighted);
}

void IMListViewUI::retitled(QStandardItem* item) {
  // The open conversation's title bar follows its row, as it does when the row is chosen.
  if (row_cids_[item->row()] == last_select_cid_)
    SendTo(kTitleBar, title_bar_view::kViewEventUpdateInfo, std::make_shared<Variant>(RecordAt(item->index())));
}

void IMListViewUI::moveRow(int from, int to) {
  // takeRow() hands the items over without deleting them, so the pointers in items_ stay good.
  // `to` is the row's final place, counted with the row already taken out.
  const QList<QStandardItem*> moving = rows_->takeRow(from);
  rows_->insertRow(to, moving);
  // Repeats the move on the ids. For A, B, C, D, a move from 0 to 3 gives B, C, D, A, and one from
  // 3 to 0 gives D, A, B, C.
  if (from < to)
    std::rotate(row_cids_.begin() + from, row_cids_.begin() + from + 1, row_cids_.begin() + to + 1);
  else
    std::rotate(row_cids_.begin() + to, row_cids_.begin() + from, row_cids_.begin() + from + 1);
}

// The highlight is the view's current row and not last_select_cid_: the arrow keys move it without
// opening a conversation. row_cids_ must match the model when this is called.
std::string IMListViewUI::highlightedCid() const {
  const QModelIndex current = list_view->currentIndex();
  return current.isValid() ? row_cids_[current.row()] : std::string();
}

void IMListViewUI::keepHighlight(const std::string& highlighted) {
  // The highlighted conversation keeps its highlight wherever its row went, without telling the title bar
  // again; failing that the open one; failing both, no row is highlighted.
  QModelIndex current = rowOf(highlighted);
  if (!current.isValid())
    current = rowOf(last_select_cid_);
  if (!current.isValid()) {
    list_view->selectionModel()->clear();
    return;
  }
  // Qt keeps the current row and the selection apart, so a row that is current but no longer
  // selected still has to be set again.
  if (current == list_view->currentIndex() && list_view->selectionModel()->isSelected(current))
    return;
  // With auto-scroll on, setting the current row would scroll to it, and a list update would pull
  // the user away from the rows being read.
  const bool auto_scroll = list_view->hasAutoScroll();
  list_view->setAutoScroll(false);
  list_view->setCurrentIndex(current);
  list_view->setAutoScroll(auto_scroll);
}

void IMListViewUI::setConvCurrent(VariantPtr old_value, VariantPtr new_value) {
  if (!new_value || !new_value->isString())
    return;
  const std::string cid = new_value->asConstString();
  if (cid == last_select_cid_)
    return;
  // Looked up before last_select_cid_ changes. An id without a row leaves the old one in place, so
  // the same id can be given again once its row exists and is not taken for a repeat.
  const QModelIndex index = rowOf(cid);
  if (!index.isValid())
    return;
  last_select_cid_ = cid;
  list_view->setCurrentIndex(index);
  SendTo(kTitleBar, title_bar_view::kViewEventUpdateInfo, std::make_shared<Variant>(RecordAt(index)));
}

void IMListViewUI::setshowSubList(VariantPtr old_value, VariantPtr new_value) {
  if (new_value && new_value->isBool())
    frame_muti_conv->setVisible(new_value->asBool());
}

// The open conversation left the list: so does its chat.
void IMListViewUI::closeConv(VariantPtr, VariantPtr value) {
  // The text itself is not compared with the open id; a string of whatever content closes the open
  // conversation.
  if (!value || !value->isString())
    return;
  // Cleared so that setConvCurrent() does not turn away the same conversation as already chosen
  // when it comes back.
  last_select_cid_.clear();
  list_view->setCurrentIndex(QModelIndex());
  SendTo(kIMView, im_view::kViewEventCloseConversation, nullptr);
}

void IMListViewUI::selectConv(VariantPtr old_value, VariantPtr new_value) {
  if (!new_value || !new_value->isMap())
    return;
  const ProtoReader reader(proto_define::swtich_conversation, new_value);
  const QModelIndex index = rowOf(reader.get_string("cid"));
  if (!index.isValid())
    return;
  const bool open_setting = reader.get_bool("open_setting");
  const bool scroll = reader.get_bool("scroll");
  // Here the given id is a starting point and the row below it is asked for, wrapping at the end:
  // with 5 rows, row 4 leads to row 0. The switch is only requested; highlight and
  // last_select_cid_ stay unchanged on this path.
  if (reader.get_bool("next")) {
    const int rows = list_view->model()->rowCount();
    const QModelIndex target = list_view->model()->index(index.row() + 1 < rows ? index.row() + 1 : 0, 0);
    SendTo(kIMView, im_view::kViewEventSwitchConversation,
           SwitchRecord(CidIn(target.data(kItemRole)), open_setting, scroll));
    return;
  }
  list_view->setCurrentIndex(index);
  // Set before the other views are told, so a list update that starts from their handlers already
  // counts this conversation as open.
  last_select_cid_ = reader.get_string("cid");
  if (scroll)
    list_view->scrollTo(index, QAbstractItemView::PositionAtTop);
  // The pane writes its input's draft into this very value before the title bar reads it.
  SendTo(kChatView, chat_view::kViewEventSwitchConversation, new_value);
  // One lookup serves both notices. Their order matters: the title bar gets the conversation's
  // data before it is asked to open the settings.
  View* title_bar = View::getViewFromPath(kTitleBar);
  if (!title_bar)
    return;
  title_bar->notify(title_bar_view::kViewEventUpdateInfo, new_value);
  if (open_setting)
    title_bar->notify(title_bar_view::kViewEventOpenSetting, nullptr);
}

void IMListViewUI::switchRedConv(VariantPtr old_value, VariantPtr new_value) {
  if (!new_value)
    return;
  QAbstractItemModel* model = list_view->model();
  const int rows = model ? model->rowCount() : 0;
  if (rows == 0)
    return;
  const std::string current_id = page_args::Text(*new_value, "current_id");
  const QModelIndex current = rowOf(current_id);
  QModelIndex target = model->index(0, 0);
  // Only below the current row; without one, or when none qualifies, the first row whatever its state.
  for (int row = current.isValid() ? current.row() : rows; row < rows; ++row) {
    const QVariant held = model->index(row, 0).data(kItemRole);
    const Variant* record = RecordIn(held);
    // Muted conversations are passed over, and so are the rows that open a sub-list when clicked
    // and not a chat.
    if (record && page_args::Int(*record, "red_point") != 0 && !page_args::Bool(*record, "is_multi_conv") &&
        !page_args::Bool(*record, "is_notify_off")) {
      target = model->index(row, 0);
      break;
    }
  }
  // Compared by id, so that landing on the conversation already current, as in a list of one row,
  // sends nothing.
  const std::string target_id = CidIn(target.data(kItemRole));
  if (target_id != current_id)
    SendTo(kIMView, im_view::kViewEventSwitchConversation, SwitchRecord(target_id, false, true));
}

void IMListViewUI::setUnReadZell(VariantPtr old_value, VariantPtr new_value) {
  // The mute flag is not read for this button, so its number setting is left alone.
  setBadge(button_zell, new_value, false);
}

void IMListViewUI::setUnReadWorkNotice(VariantPtr old_value, VariantPtr new_value) {
  setBadge(button_work_notice, new_value, true);
}

void IMListViewUI::setUnReadAnnouncement(VariantPtr old_value, VariantPtr new_value) {
  setBadge(button_announcement, new_value, true);
}

void IMListViewUI::setBadge(ZVRedPointButton* button, const VariantPtr& value, bool with_mute) {
  if (!value)
    return;
  button->setRedPoint(static_cast<int>(page_args::Int(*value, "count")));
  // A muted source shows a plain dot.
  if (with_mute)
    button->setNumberVisible(!page_args::Bool(*value, "mute"));
}

QModelIndex IMListViewUI::rowOf(const std::string& cid) const {
  // The item knows its own row, so the index is right after moves without row numbers being
  // stored. An empty id finds nothing, even though a record without an id may be listed under the
  // empty text.
  auto found = items_.find(cid);
  return cid.empty() || found == items_.end() ? QModelIndex() : found->second->index();
}

void IMListViewUI::sendCommand(int event, const Variant& record) {
  // CidOf() gives a text only when "cid" is present and a string, so this test also covers the
  // at() below. The request carries the id alone, not the whole record.
  if (CidOf(record).empty())
    return;
  auto request = std::make_shared<Variant>(Variant::Map());
  (*request)["cid"] = record.at("cid");
  if (View* view = getView())
    view->notify(event, request);
}

// The menu commands share one signature, taking the record, so that buildContextMenu() can pass
// them as member pointers.
void IMListViewUI::setTopConv(const Variant& record) {
  sendCommand(im_list_view::kViewEventSetTopConversation, record);
}

void IMListViewUI::cancelTopConv(const Variant& record) {
  sendCommand(im_list_view::kViewEventCancelTopConversation, record);
}

void IMListViewUI::removeConv(const Variant& record) {
  sendCommand(im_list_view::kViewEventRemoveConversation, record);
}

void IMListViewUI::clearMessage(const Variant& record) {
  sendCommand(im_list_view::kViewEventClearConversation, record);
}

void IMListViewUI::setNotifyOff(const Variant& record) {
  sendCommand(im_list_view::kViewEventSetNotifyOff, record);
}

void IMListViewUI::cancelNotifyOff(const Variant& record) {
  sendCommand(im_list_view::kViewEventCancelNotifyOff, record);
}

void IMListViewUI::showUserInfo(const Variant& record) {
  if (CidOf(record).empty())
    return;
  // The card opens where the pointer is when the entry is chosen.
  const QPoint point = QCursor::pos();
  // A copy takes the pointer position, so px and py do not enter the row's own record, where they
  // would make the next comparison fail.
  auto request = std::make_shared<Variant>(record);
  (*request)["px"] = Variant(static_cast<long>(point.x()));
  (*request)["py"] = Variant(static_cast<long>(point.y()));
  if (View* view = getView())
    view->notify(im_list_view::kViewEventShowProfile, request);
}

void IMListViewUI::showGroupSetting(const Variant& record) {
  if (CidOf(record).empty())
    return;
  // The settings belong to the chat's title bar, so the conversation is switched to with
  // "open_setting" on, the flag selectConv() reads.
  SendTo(kIMView, im_view::kViewEventSwitchConversation, SwitchRecord(record.at("cid").asConstString(), true, false));
}

void IMListViewUI::showWebPage(const char* page, bool show_title) {
  View* im_view = View::getViewFromPath(kIMView);
  if (!im_view)
    return;
  auto request = std::make_shared<Variant>(Variant::Map());
  (*request)["url"] = Variant(biz::WebContentManager::Instance().GetHtmlPath(page));
  (*request)["show_title"] = Variant(show_title);
  // C++ ignores variables when it looks up a name before `::`, so im_view:: still means the
  // namespace despite the local of that name.
  im_view->notify(im_view::kViewEventShowWebView, request);
}

void IMListViewUI::workNoticeClicked() {
  showWebPage("notification", true);
}

void IMListViewUI::announcementClicked() {
  showWebPage("announcement", true);
}

void IMListViewUI::zellClicked() {
  showWebPage("zellList", false);
}

void IMListViewUI::onConvBackClicked() {
  // The bar is not hidden here; that waits for the "show_sub_list" property.
  if (View* view = getView())
    view->notify(im_list_view::kViewEventGetConversation, nullptr);
}

void IMListViewUI::onConvItemClicked(const QModelIndex& index) {
  // A copy, because the requests below may lead to a list update that makes `index` stale.
  const Variant record = RecordAt(index);
  if (page_args::Bool(record, "is_multi_conv")) {
    auto request = std::make_shared<Variant>(Variant::Map());
    (*request)["entrance_id"] = Variant(page_args::Text(record, "entrance_id"));
    if (View* view = getView())
      view->notify(im_list_view::kViewEventGetSubConversation, request);
    return;
  }
  // last_select_cid_ is left for selectConv() to set, so a click that leads to no switch changes
  // nothing here.
  if (!CidOf(record).empty())
    SendTo(kIMView, im_view::kViewEventSwitchConversation, SwitchRecord(page_args::Text(record, "cid"), false, false));
}

bool IMListViewUI::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_view && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Returning true keeps the key from the list view. Enter with a modifier, or without a current
    // row, goes on to Qt's own handling.
    if (enter && key->modifiers() == Qt::NoModifier && list_view->currentIndex().isValid()) {
      onConvItemClicked(list_view->currentIndex());
      return true;
    }
  }
  return BaseQtUI<QWidget>::eventFilter(watched, event);
}

void IMListViewUI::onConvItemDeleteClicked(const QModelIndex& index) {
  const Variant record = RecordAt(index);
  // Entrance rows are not removable; the context menu keeps to this by offering removal for
  // "single" and "group" alone.
  if (page_args::Text(record, "type") != kEntrance)
    removeConv(record);
}

QMenu* IMListViewUI::buildContextMenu(const QPoint& pos) {
  // Qt gives this position in viewport coordinates, the ones indexAt() expects. Below the last row
  // the index is invalid and no menu is built.
  index_menu = list_view->indexAt(pos);
  if (!index_menu.isValid())
    return nullptr;
  auto* menu = new QMenu(list_view);
  const Variant record = RecordAt(index_menu);
  // The record is captured by value: the list can be updated while the menu is open, and the
  // chosen entry still acts on the conversation that was clicked, wherever its row is by then.
  auto add = [this, menu, record](const char* key, void (IMListViewUI::*slot)(const Variant&)) {
    QAction* action = menu->addAction(Localized(key));
    connect(action, &QAction::triggered, this, [this, slot, record] { (this->*slot)(record); });
  };
  // Entries offer the opposite of the present state: a top_rank of 1 offers cancelling, 0 offers
  // setting. Types other than "single" and "group" get this entry and no more.
  if (page_args::Int(record, "top_rank") > 0)
    add("pc_conv_list_menu_cancel_top", &IMListViewUI::cancelTopConv);
  else
    add("pc_conv_list_menu_set_top", &IMListViewUI::setTopConv);
  const std::string type = page_args::Text(record, "type");
  if (type == "single" || type == "group") {
    add("pc_conv_list_menu_remove", &IMListViewUI::removeConv);
    if (page_args::Bool(record, "is_notify_off"))
      add("pc_conv_list_cancel_notify_off", &IMListViewUI::cancelNotifyOff);
    else
      add("pc_conv_list_set_notify_off", &IMListViewUI::setNotifyOff);
    menu->addSeparator();
    if (type == "single")
      add("pc_conv_list_menu_info", &IMListViewUI::showUserInfo);
    else
      add("pc_conv_list_menu_group_setting", &IMListViewUI::showGroupSetting);
    add("pc_conv_list_menu_clear_msg", &IMListViewUI::clearMessage);
  }
  menu->setStyleSheet(ReadResource(kMenuQss));
  return menu;
}

void IMListViewUI::showContextListviewMenu(const QPoint& pos) {
  // The pointer is read before the menu is built, so the menu opens where the click was.
  const QPoint at = QCursor::pos();
  QMenu* menu = buildContextMenu(pos);
  if (!menu)
    return;
  menu->exec(at);
  // The menu is a child of list_view; without this, each right click on a row would leave one
  // behind until the list itself is deleted.
  menu->deleteLater();
}

// ---------------------------------------------------------------------------------------------------------------

IMListView::IMListView() = default;

IMListView::~IMListView() = default;

QWidget* IMListView::getWidget() {
  return ui_;
}

QWidget* IMListView::getContainer() {
  return ui_ ? ui_->parentWidget() : nullptr;
}

void IMListView::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  struct Binding {
    const char* property;
    void (IMListViewUI::*handler)(VariantPtr, VariantPtr);
  };
  // A further property needs an entry here and a handler taking the old and the new value. The
  // names must match the view-model's exactly, as they are plain text.
  const Binding bindings[] = {
      {"conv_list", &IMListViewUI::setConvList},
      {"conv_current", &IMListViewUI::setConvCurrent},
      {"show_sub_list", &IMListViewUI::setshowSubList},
      {"un_read_zell", &IMListViewUI::setUnReadZell},
      {"un_read_work_notice", &IMListViewUI::setUnReadWorkNotice},
      {"un_read_announcement", &IMListViewUI::setUnReadAnnouncement},
      {"select_conv", &IMListViewUI::selectConv},
      {"close_conv", &IMListViewUI::closeConv},
      {"switch_red_conv", &IMListViewUI::switchRedConv},
  };
  for (const Binding& binding : bindings)
    BindToWidget(*this, *view_model, binding.property, &IMListView::ui, binding.handler);
}

void IMListView::create(VariantPtr value) {
  if (ui_)
    return;
  BaseQtView* parent = getParentQt();
  ui_ = new IMListViewUI(parent ? parent->getChildContainer("ListView") : nullptr);
  ui_->createQt(shared_from_this(), value);
  ViewModelPtr view_model = ViewModeFactory::Instance().createObject("IMListViewModel");
  // Without a view-model the widget stays, showing its empty hint, and notify() finds nothing to
  // pass commands to.
  if (!view_model)
    return;
  bind(view_model);
  activate();
  // The first fetch comes after bind(), so the conversations it brings have a handler to reach.
  view_model->action(im_list_view_mode::kActionGetConversation, nullptr);
}

void IMListView::show() {
  if (ui_)
    ui_->show();
}

void IMListView::hide() {
  if (ui_)
    ui_->hide();
}

void IMListView::dispose() {
  DeleteScreen(ui_);
}

void IMListView::notify(int event, VariantPtr value) {
  // The range test and the subtraction below rest on both enums listing the same entries in the
  // same order: kViewEventShowProfile lands on kActionShowProfile and its followers keep step. An
  // entry added to one enum alone would shift those after it. Events outside the range are
  // dropped.
  if (event < im_list_view::kViewEventShowProfile || event > im_list_view::kViewEventCancelNotifyOff)
    return;
  if (ViewModelPtr model = viewModel())
    model->action(event - kEventToAction, value);
}

View* IMListView::getChild(std::string name) {
  return nullptr;
}

QWidget* IMListView::getChildContainer(std::string name) {
  return nullptr;
}

QWidget* IMListView::getChildWidget(std::string name) {
  return nullptr;
}

}  // namespace client_zell
