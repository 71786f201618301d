// What the login window and its screens share: the screen ids and the window's own event, the switch every
// screen sends the window by its view path, reading the view-models' records, and the window's resources.
// UI thread only.
#ifndef VONMIR_UI_UI_LOGIN_WINDOW_COMMON_H_
#define VONMIR_UI_UI_LOGIN_WINDOW_COMMON_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QString>

class QWidget;

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"

namespace client_zell {

extern const char kLoginWindowPath[];

namespace login_window {

// Sends the window at "LoginView" the switch with `record` (which holds "target"); nothing without the window.
void SwitchTo(Variant::Map record);
// The switch to a screen with no parameters.
void SwitchTo(int64_t target);
// Sends the window an event without a value.
void NotifyWindow(int event);

// The toast of a view-model's {"result", "reason"} answer: success when "result" is true, else an error.
void ShowResultToast(VariantPtr answer);

// The policy line: the text of `agree_key`, then each policy link whose localised address holds "http"
// (case-sensitive), the service link after the "and" text. Rich text.
QString PolicyLine(const std::string& agree_key);

// The style sheet of the account screens' input fields; empty when the resource cannot be read.
QString LineEditSheet();

// Shares `width` among the labels, check boxes and buttons of one row so that none grows past its share: items
// that fit keep their size, the others are capped and their texts elided, with the whole text as tool tip.
// Call again whenever the row's width changes; the full texts are kept on the widgets.
void FitRow(const std::vector<QWidget*>& items, int width);

// Registers the window's pictures and style sheets, and the toolkit's, once.
void EnsureResources();

// Starts the client again through its launcher's cleaner role: the whole executable path with "--type=cleaner"
// and "--restart", detached and without a shell. Starts nothing when the path cannot be read.
void StartRestart();
// Ends the own process with SIGKILL; nothing of the normal shutdown runs.
void EndProcess();
// StartRestart, then EndProcess, also when nothing could be started.
void RestartClient();

// A property handler that passes (old, new) to `handler` of the screen's widget while the screen and its
// widget both exist; `ui` is the screen's own widget member.
template <typename UI>
PropertyHandler ForwardTo(std::weak_ptr<View> screen, UI* const* ui, void (UI::*handler)(VariantPtr, VariantPtr)) {
  return [screen, ui, handler](VariantPtr old_value, VariantPtr new_value) {
    if (!screen.expired() && *ui)
      ((*ui)->*handler)(old_value, new_value);
  };
}

// A screen's widget, made in the window's content area and set up for `screen` with `args`.
template <typename UI>
UI* BuildInContent(BaseQtView& screen, VariantPtr args) {
  BaseQtView* window = screen.getParentQt();
  UI* ui = new UI(window ? window->getChildContainer("Content") : nullptr);
  ui->createQt(screen.weak_from_this(), std::move(args));
  return ui;
}

}  // namespace login_window
}  // namespace client_zell

#endif  // VONMIR_UI_UI_LOGIN_WINDOW_COMMON_H_
