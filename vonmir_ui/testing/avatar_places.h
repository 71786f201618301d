// The three places that paint avatars, built as the client builds them, for the tests and the benchmark:
// conversation rows (the conversation list's row delegate in a list view, parented to the list's screen), member
// rows (the @ popup's row delegate in its list view) and ZVAvatar widgets (profile card, title bar, viewers,
// meeting dialog). Each shows `count` avatars of one media id in a top-level window of its own. The benchmark's
// meter measures how long they hold the UI thread.
#ifndef VONMIR_UI_TESTING_AVATAR_PLACES_H_
#define VONMIR_UI_TESTING_AVATAR_PLACES_H_

#include <QListView>
#include <QObject>
#include <QRect>
#include <QStandardItemModel>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vonmir_mvvm/ui_vm/im_list_item_record.h"
#include "vonmir_ui/benchmarks/ui_stall_meter.h"
#include "vonmir_ui/ui/avatar.h"
#include "vonmir_ui/ui/avatar_pictures.h"
#include "vonmir_ui/ui/im_list_item_delegate.h"
#include "vonmir_ui/ui/member_at_popup.h"
#include "vonmir_ui/ui/tests/im_list_test_rows.h"

namespace avatar_places {

enum class Kind { kConversationRows, kMemberRows, kAvatarWidgets };
constexpr Kind kKinds[] = {Kind::kConversationRows, Kind::kMemberRows, Kind::kAvatarWidgets};

struct Place {
  std::unique_ptr<QWidget> window;
  // What a repaint repaints: a list's viewport, or the window.
  QWidget* painted = nullptr;
  // The first avatar, in the window.
  QRect avatar;
  // What the screen does when the avatar changed: a list repaints its rows, an avatar widget is given its media id
  // again.
  std::function<void()> renew;
};

inline const char* Name(Kind kind) {
  switch (kind) {
    case Kind::kConversationRows:
      return "conversation rows";
    case Kind::kMemberRows:
      return "member rows";
    case Kind::kAvatarWidgets:
      return "avatar widgets";
  }
  return "";
}

// Item data in the role both row delegates read.
constexpr int kRowRole = Qt::UserRole + 1;
constexpr int kConversationRowWidth = 280;
constexpr int kMemberRowWidth = 240;
constexpr int kMemberRowHeight = 48;
constexpr int kAvatarWidgetSide = 40;
constexpr int kAvatarWidgetGap = 8;

inline QListView* ListIn(QWidget* window, const QSize& size) {
  window->resize(size);
  auto* list = new QListView(window);
  list->setFrameShape(QFrame::NoFrame);
  list->setGeometry(QRect(QPoint(0, 0), size));
  list->setModel(new QStandardItemModel(list));
  return list;
}

inline Place Make(Kind kind, const std::string& media_id, int count) {
  Place place;
  place.window = std::make_unique<QWidget>();
  QWidget* window = place.window.get();
  if (kind == Kind::kAvatarWidgets) {
    window->resize(count * (kAvatarWidgetSide + kAvatarWidgetGap), kAvatarWidgetSide + kAvatarWidgetGap);
    std::vector<client_zell::ZVAvatar*> avatars;
    for (int i = 0; i < count; ++i) {
      auto* avatar = new client_zell::ZVAvatar(window);
      avatar->setGeometry(i * (kAvatarWidgetSide + kAvatarWidgetGap) + kAvatarWidgetGap / 2, kAvatarWidgetGap / 2,
                          kAvatarWidgetSide, kAvatarWidgetSide);
      avatar->setImageWording("Li");
      avatar->setImageMediaId(QString::fromStdString(media_id));
      avatars.push_back(avatar);
    }
    place.painted = window;
    place.avatar = avatars.front()->geometry();
    place.renew = [avatars, media_id] {
      for (client_zell::ZVAvatar* avatar : avatars)
        avatar->setImageMediaId(QString::fromStdString(media_id));
    };
    return place;
  }

  using client_zell::Variant;
  const bool conversations = kind == Kind::kConversationRows;
  const int row_height = conversations ? client_zell::IMListItemDelegate::kRowHeight : kMemberRowHeight;
  QListView* list = ListIn(window, QSize(conversations ? kConversationRowWidth : kMemberRowWidth, count * row_height));
  auto* rows = static_cast<QStandardItemModel*>(list->model());
  for (int i = 0; i < count; ++i) {
    auto* item = new QStandardItem();
    const std::string name = "Member " + std::to_string(i);
    if (conversations) {
      const Variant record = ui_testing::ListRow("cid-" + std::to_string(i), name,
                                                 [&](Variant& row) { row["avatar_media_id"] = Variant(media_id); });
      item->setData(QVariant::fromValue(client_zell::IMListItemData{record}), kRowRole);
    } else {
      Variant row{Variant::Map()};
      row["uid"] = Variant(static_cast<long>(1000 + i));
      row["name"] = Variant(name);
      row["avatar_media_id"] = Variant(media_id);
      row["enable"] = Variant(true);
      row["queryed_domain_tag"] = Variant("");
      item->setData(QVariant::fromValue(client_zell::MemberAtIemData{row}), kRowRole);
    }
    rows->appendRow(item);
  }
  // As the conversation list does, its row delegate belongs to the list's screen, not to the list view.
  if (conversations)
    list->setItemDelegate(new client_zell::IMListItemDelegate(window));
  else
    list->setItemDelegate(new client_zell::MemberAtIemDelegate(list));
  place.painted = list->viewport();
  const QRect in_row = conversations ? QRect(16, 12, 42, 42) : QRect(6, 8, 32, 32);
  place.avatar = QRect(list->viewport()->mapTo(window, in_row.topLeft()), in_row.size());
  place.renew = [list] { list->viewport()->update(); };
  return place;
}

// Shows the place and repaints it every 20 ms, as a list does while it scrolls or its rows change, until it has
// been repainted five times and the avatar painter has made what it asked for; measured by `meter`.
inline vonmir_bench::StepResult PaintedUntilMade(vonmir_bench::StallMeter& meter, const std::string& step,
                                                 const Place& place, int limit_ms = 600000) {
  constexpr int kRepaints = 5;
  constexpr int kRepaintMs = 20;
  int repaints = 0;
  QTimer repainter;
  repainter.setInterval(kRepaintMs);
  QObject::connect(&repainter, &QTimer::timeout, [&] {
    place.painted->repaint();
    ++repaints;
  });
  return meter.Measure(
      step,
      [&] {
        place.window->show();
        repainter.start();
      },
      [&] { return repaints >= kRepaints && !client_zell::AvatarPictures::Instance().decoding(); }, limit_ms);
}

}  // namespace avatar_places

#endif  // VONMIR_UI_TESTING_AVATAR_PLACES_H_
