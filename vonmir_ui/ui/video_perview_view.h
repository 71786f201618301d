// The video viewer, view controller "VideoPreview": a frameless 800 x 600 window that plays the video of a chat
// message in the packed page "video_viewer". Its title bar shows who sent the video and when, and offers
// rotate, locate (open the message in its conversation) and save; the view-model "VideoPreviewViewModel" does
// that work. The window is built on the first opening and reused; each video arrives as event 1014 with the
// chat page's record plus "created_at". UI thread only.
#ifndef VONMIR_UI_UI_VIDEO_PERVIEW_VIEW_H_
#define VONMIR_UI_UI_VIDEO_PERVIEW_VIEW_H_

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

#include "include/internal/cef_ptr.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_ui/ui/window.h"
#include "vonmir_ui/view_controller_of.h"

class QLabel;
class QToolButton;

namespace client_zell {

class ToastUI;
class ZVAvatar;
class ZVCefView;

// The time line: as the image viewer's.
QString timeToDateString_(int64_t seconds);

class VideoPreviewViewUI : public BaseQtUI<ZVWindow> {
  Q_OBJECT

 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;

  explicit VideoPreviewViewUI(QWidget* parent);
  // Takes the page out of the window, out of the rotation's receivers, and lets it go.
  ~VideoPreviewViewUI() override;

  void setupUi(VariantPtr args) override;
  void setupLayout(VariantPtr args) override;
  // The close button only hides; the page stays until the next reload navigates it.
  void closeWindow() override;
  // Loads the video of `args` (the first time by making the page), clears the sender and time lines and asks
  // for the sender's card.
  void reload(VariantPtr args);
  // Bound to "profile": the avatar, "<nick><share text>" and the time of the video.
  virtual void setProfile(VariantPtr old_value, VariantPtr new_value);
  void showToast(VariantPtr value);
  void hideToast();

  ZVCefView* page() const { return cef_widget_.get(); }
  QLabel* userLine() const { return label_user_; }
  QLabel* timeLine() const { return label_time_; }
  ZVAvatar* avatar() const { return avatar_; }
  std::vector<QToolButton*> actionButtons() const { return {button_rotate_, button_locate_, button_save_}; }

 public slots:
  void rotateVideo();
  void locateVideo();
  void saveVideo();

 private:
  void cefHandlerEvent(const std::string& name, VariantPtr value);
  void tellView(int event, VariantPtr value);
  uint64_t token() const { return reinterpret_cast<uint64_t>(this); }

  ToastUI* view_toast = nullptr;
  QWidget* centralwidget = nullptr;
  QWidget* widget_bg = nullptr;
  QWidget* frame_content = nullptr;
  QWidget* frame_title = nullptr;
  QToolButton* button_minimize = nullptr;
  QToolButton* button_maxmize = nullptr;
  QToolButton* button_restore = nullptr;
  QToolButton* button_close = nullptr;
  QToolButton* button_rotate_ = nullptr;
  QToolButton* button_locate_ = nullptr;
  QToolButton* button_save_ = nullptr;
  ZVAvatar* avatar_ = nullptr;
  CefRefPtr<ZVCefView> cef_widget_;
  QLabel* label_user_ = nullptr;
  QLabel* label_time_ = nullptr;
  VariantPtr data_;
};

class VideoPreviewView : public BaseQtView {
 public:
  QWidget* getWidget() override;
  QWidget* getContainer() override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;
  // The base binding, then "profile".
  void bind(ViewModelPtr view_model) override;
  // The window and its view-model once; later calls do nothing.
  void create(VariantPtr args) override;
  // 1014 reloads; 1015 to 1018 become the view-model's actions 1004 to 1007; others are ignored.
  void notify(int event, VariantPtr args) override;
  // At 800 x 600 in the middle of the desktop, active and raised.
  void show() override;
  using BaseQtView::show;
  void hide() override;
  // Deletes the window.
  void dispose() override;
  void toast(VariantPtr value) override;
  View* getChild(std::string name) override;
  std::vector<std::string> getChildNames() override;

  VideoPreviewViewUI* ui() const { return ui_; }

 private:
  VideoPreviewViewUI* ui_ = nullptr;
};

// The router's "VideoPreview": makes the video viewer on its first create.
class VideoPreviewController : public ViewControllerOf<VideoPreviewView> {};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_VIDEO_PERVIEW_VIEW_H_
