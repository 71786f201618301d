// The image viewer "ImagePreview": a frameless window that shows the images of a conversation one at a time,
// with previous and next over the picture, zoom, actual size, rotation, save and forward in the title bar, and
// the sender's avatar, name and send time. The view maps its events to the actions of "ImagePreviewViewModel"
// and shows that view-model's toasts inside the window. Closing only hides the window. UI thread only.
#ifndef VONMIR_UI_UI_IMAGE_PERVIEW_VIEW_H_
#define VONMIR_UI_UI_IMAGE_PERVIEW_VIEW_H_

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_ui/ui/window.h"
#include "vonmir_ui/view_controller_of.h"

class QLabel;
class QToolButton;

namespace client_zell {

class Sketchpad;
class ToastUI;
class ZVAvatar;

// "yyyy/MM/dd  hh:mm" in the process's local time zone; empty for 0 or a time that does not convert.
QString timeToDateString(int64_t seconds);

class ImagePreviewViewUI : public BaseQtUI<ZVWindow> {
  Q_OBJECT

 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;

  explicit ImagePreviewViewUI(QWidget* parent);
  ~ImagePreviewViewUI() override;

  void setupUi(VariantPtr args) override;
  void setupLayout(VariantPtr args) override;
  // Hides the window and empties its canvas; the list stays until the next reload.
  void closeWindow() override;
  // Bound to the view-model's "profile": applied only while shown and only to the current image's sender.
  void setProfile(VariantPtr old_value, VariantPtr new_value);

  // Shows the first image marked "is_current", else the first one.
  void reload(VariantPtr list);
  void onImageDownloadDone(VariantPtr result);
  void showToast(VariantPtr value);
  // Only while shown.
  void showFit();
  void ensureNormal();

  int current() const { return current_; }
  Sketchpad* canvas() const { return image_; }
  ZVAvatar* avatar() const { return avatar_; }
  QLabel* userLabel() const { return label_user_; }
  QLabel* timeLabel() const { return label_time_; }
  ToastUI* toastUi() const { return view_toast; }
  // Previous, next, then the six tool buttons in the order of the title bar.
  std::vector<QToolButton*> imageButtons() const;

 public slots:
  // Nothing for an index outside the list.
  void selectImage(int index);
  void nextImage();
  void prevImage();
  void addImageZoom();
  void restoreImageZoom();
  void cutImageZoom();
  void rotateImage();
  void forwardImage();
  void saveImage();

 private:
  // The item shown, or null.
  const Variant* currentItem() const;
  void tellView(int event, VariantPtr args);

  ToastUI* view_toast = nullptr;
  QWidget* centralwidget = nullptr;
  QWidget* widget_bg = nullptr;
  QWidget* frame_content = nullptr;
  QWidget* frame_title = nullptr;
  QToolButton* button_minimize = nullptr;
  QToolButton* button_maxmize = nullptr;
  QToolButton* button_restore = nullptr;
  QToolButton* button_close = nullptr;
  QToolButton* button_prev_image_ = nullptr;
  QToolButton* button_next_image_ = nullptr;
  QToolButton* button_add_zoom_ = nullptr;
  QToolButton* button_restore_zoom_ = nullptr;
  QToolButton* button_cut_zoom_ = nullptr;
  QToolButton* button_rotate_ = nullptr;
  QToolButton* button_forward_ = nullptr;
  QToolButton* button_save_ = nullptr;
  ZVAvatar* avatar_ = nullptr;
  Sketchpad* image_ = nullptr;
  QLabel* label_user_ = nullptr;
  QLabel* label_time_ = nullptr;
  VariantPtr data_;
  int current_ = 0;
};

class ImagePreviewView : public BaseQtView {
 public:
  ImagePreviewView();
  ~ImagePreviewView() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;
  // The first call (and the first after dispose) builds the window and a new "ImagePreviewViewModel", bound
  // and active; while a window exists it does nothing.
  void create(VariantPtr args) override;
  using BaseQtView::create;
  void bind(ViewModelPtr view_model) override;
  void notify(int event, VariantPtr args) override;
  // At 800 x 600, in the middle of the primary screen's available area, the image fitted.
  void show() override;
  using BaseQtView::show;
  void hide() override;
  // Deletes the window; the view-model stays bound.
  void dispose() override;
  // Every toast of the viewer is shown inside it.
  void toast(VariantPtr value) override;
  View* getChild(std::string name) override;
  std::vector<std::string> getChildNames() override;

  ImagePreviewViewUI* ui() const { return ui_; }

 private:
  ImagePreviewViewUI* ui_ = nullptr;
};

// The router's "ImagePreview": makes the image viewer on its first create.
class ImagePreviewController : public ViewControllerOf<ImagePreviewView> {};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_IMAGE_PERVIEW_VIEW_H_
