// The meeting window "ConferenceVideoView": a frameless top-level window with a light title bar over the web
// meeting page, opened only by the prepare dialog's view-model with {"meeting_code", "url"}. The page host is
// made at the first navigation and kept for every later meeting. The page's "invite_member" and
// "meeting_ending" go to "ConferenceVideoViewModel"; the page's full-screen requests are followed; closing the
// window in any way hides it, empties the page and leaves the meeting. Main thread.
#ifndef VONMIR_UI_UI_CONFERENCE_VIDEO_VIEW_H_
#define VONMIR_UI_UI_CONFERENCE_VIDEO_VIEW_H_

#include <QByteArray>

#include <cstdint>
#include <string>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/screenshot/easy_widget.h"

class QCloseEvent;

namespace client_zell {

class ConferenceVideoViewUI : public BaseQtUI<EasyWidget> {
  Q_OBJECT

 public:
  explicit ConferenceVideoViewUI(QWidget* parent);
  // Unbinds and closes the page host first: nothing of this widget runs afterwards.
  ~ConferenceVideoViewUI() override;

  void setupUi(VariantPtr value) override;
  virtual void setupLayout();

  // The first call makes the page host ("about:blank" for an empty address); later ones only navigate it.
  void navigatge(const std::string& url);
  // Unloads the meeting page.
  void reset();
  // 0 without a page host or before its browser exists.
  int getBrowserID();
  void onRequestFullScreen(bool full);
  void cefHandlerEvent(const std::string& name, VariantPtr value);
  void uninitWebContent();

  ZVCefView* pageWidget() const { return cef_widget_.get(); }
  QWidget* titleWidget() const { return title_widget_; }

 protected:
  // The window manager's close only hides: the window is kept for the next meeting.
  void closeEvent(QCloseEvent* event) override;

 private:
  void hideView();
  uint64_t token() const { return reinterpret_cast<uint64_t>(this); }

  CefRefPtr<ZVCefView> cef_widget_;
  QWidget* title_widget_ = nullptr;
  QByteArray geometry_;
};

class ConferenceVideoView : public BaseQtDialogView {
 public:
  ConferenceVideoView();
  ~ConferenceVideoView() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  void bind(ViewModelPtr view_model) override;
  // Builds the window once; every call makes and binds a new view-model.
  void create(VariantPtr value) override;
  using DialogView::create;
  // Leaves the meeting: the view-model inactive, the page at "about:blank", the window hidden.
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr value) override;
  // Shows nothing.
  void doModal(VariantPtr request, AlertCallback callback) override;
  // Loads the request's "url" and shows the window non-modal, active and raised; the callback is not called.
  void showDialog(VariantPtr request, AlertCallback callback) override;

  void onSetUrl(VariantPtr old_value, VariantPtr new_value);

 private:
  ConferenceVideoViewUI* dialog_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_CONFERENCE_VIDEO_VIEW_H_
