/*
 * Gives the login screens their common helpers: messages to the login window, texts and style
 * sheets, the fitting of a row of widgets, and the client's restart. Messages look the window up
 * by its path on each call, so no pointer to it is kept and a call without a window does nothing.
 * Row fitting keeps its state on the widgets themselves, which is what lets it be repeated at any
 * width.
 */
#include "vonmir_ui/ui/login_window_common.h"

#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui_base/base_view.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QAbstractButton>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QVariant>
#include <QWidget>
#include <QtGlobal>

#include "base/logging.h"
#include "utility/process_seam.h"
#include "vonmir_ui/ui/policy_links.h"
#include "vonmir_ui/ui/toolkit_resources.h"
#include "vonmir_ui/ui_base/localized.h"

// Qt's macro must be used outside any namespace.
static void InitLoginWindowResources() {
  Q_INIT_RESOURCE(login_window);
}

namespace client_zell {

const char kLoginWindowPath[] = "LoginView";

namespace login_window {

namespace {

const char kFullTextProperty[] = "login_full_text";
// Two style attributes, as the policy links have always carried them.
constexpr char kLinkTemplate[] = "<a href=\"%1\" style=\"color:#3F9DFB\" style=\"text-decoration:none\">%2</a>";

QString ShownText(const QWidget* item) {
  if (const auto* label = qobject_cast<const QLabel*>(item))
    return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(item))
    return button->text();
  return QString();
}

void SetShownText(QWidget* item, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(item))
    label->setText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(item))
    button->setText(text);
}

// The text the item was given, remembered on the first fitting.
QString FullText(QWidget* item) {
  // The kept text wins over what the item shows now, which may be an elided one. A text set on the
  // item after its first fitting is therefore replaced by the kept one at the next.
  const QVariant kept = item->property(kFullTextProperty);
  if (kept.isValid())
    return kept.toString();
  const QString text = ShownText(item);
  item->setProperty(kFullTextProperty, text);
  return text;
}

}  // namespace

void SwitchTo(Variant::Map record) {
  if (View* window = View::getViewFromPath(kLoginWindowPath))
    window->notify(login_view::kViewEventSwitchView, std::make_shared<Variant>(std::move(record)));
}

void SwitchTo(int64_t target) {
  SwitchTo(Variant::Map{{"target", Variant(static_cast<long>(target))}});
}

void NotifyWindow(int event) {
  if (View* window = View::getViewFromPath(kLoginWindowPath))
    window->notify(event, nullptr);
}

QString PolicyLine(const std::string& agree_key) {
  QString text = Localized(agree_key);
  const QString private_link = PolicyLink("pc_loginview_policy_private_link");
  // The two-argument arg() fills both markers in one pass, so a percent sequence inside the link
  // is not taken for a marker.
  if (private_link.contains("http", Qt::CaseSensitive))
    text += QString(kLinkTemplate).arg(private_link, Localized("pc_loginview_policy_private"));
  const QString service_link = PolicyLink("pc_loginview_policy_service_link");
  if (service_link.contains("http", Qt::CaseSensitive)) {
    text += Localized("pc_loginview_policy_login_and");
    text += QString(kLinkTemplate).arg(service_link, Localized("pc_loginview_policy_service"));
  }
  return text;
}

QString LineEditSheet() {
  // The sheet is a compiled-in resource, and its path can be opened only after registration.
  EnsureResources();
  QFile sheet(":/qss/qlineedit_login.qss");
  if (!sheet.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromUtf8(sheet.readAll());
}

void FitRow(const std::vector<QWidget*>& items, int width) {
  struct Entry {
    QWidget* item;
    QString full;
    int natural;
    int budget;
  };
  std::vector<Entry> entries;
  for (QWidget* item : items) {
    if (!item || item->isHidden())
      continue;
    // The style sheet's font must be applied before measuring. The full text and the open maximum
    // width then undo an earlier fitting, so that a row that has become wider can grow back.
    item->ensurePolished();
    const QString full = FullText(item);
    SetShownText(item, full);
    item->setMaximumWidth(QWIDGETSIZE_MAX);
    entries.push_back({item, full, item->sizeHint().width(), 0});
  }
  // The narrowest first: what they leave of their share goes to the wider ones.
  std::vector<Entry*> by_width;
  // The pointers stay valid because entries gets no more elements from here on.
  for (Entry& entry : entries)
    by_width.push_back(&entry);
  std::stable_sort(by_width.begin(), by_width.end(),
                   [](const Entry* a, const Entry* b) { return a->natural < b->natural; });
  int left = std::max(0, width);
  int remaining = static_cast<int>(by_width.size());
  // Each item gets at most an equal part of what is left. Width 200 with natural widths 40, 90 and
  // 120: the first takes 40 of 66, the second 80 of 160 / 2, the third the last 80. The divisor is
  // at least 1 inside the loop, and an empty row skips it.
  for (Entry* entry : by_width) {
    entry->budget = std::min(entry->natural, left / remaining);
    left -= entry->budget;
    --remaining;
  }
  for (Entry& entry : entries) {
    if (entry.budget >= entry.natural) {
      // Removes only the tip set by an earlier eliding; a different tool tip stays.
      if (entry.item->toolTip() == entry.full)
        entry.item->setToolTip(QString());
      continue;
    }
    const QFontMetrics metrics = entry.item->fontMetrics();
    // What the item needs besides its text, such as a check box's indicator. Natural width 120
    // with a text of 100 leaves 20, so a budget of 80 elides the text to 60.
    const int chrome = entry.natural - metrics.horizontalAdvance(entry.full);
    SetShownText(entry.item, metrics.elidedText(entry.full, Qt::ElideRight, std::max(0, entry.budget - chrome)));
    entry.item->setMaximumWidth(entry.budget);
    entry.item->setToolTip(entry.full);
  }
}

void EnsureResources() {
  EnsureToolkitResources();
  static const bool registered = (InitLoginWindowResources(), true);
  (void)registered;
}

void StartRestart() {
  utility::ProcessSeam& seam = utility::CurrentProcessSeam();
  const std::string executable = seam.ExecutablePath();
  if (executable.empty()) {
    LOG(ERROR) << "Restart: own executable path unreadable";
    return;
  }
  if (!seam.StartDetached({executable, "--type=cleaner", "--restart"}))
    LOG(ERROR) << "Restart: launcher start failed";
}

void EndProcess() {
  utility::CurrentProcessSeam().KillSelf();
}

void RestartClient() {
  // The new process must be started first, since nothing after EndProcess runs.
  StartRestart();
  EndProcess();
}

void ShowResultToast(VariantPtr answer) {
  const bool result = page_args::Bool(answer, "result");
  ViewHelper::ShowLoginViewToast(page_args::Text(answer, "reason"),
                                 result ? ToastUI::MessageSuccess : ToastUI::MessageError);
}

}  // namespace login_window
}  // namespace client_zell
