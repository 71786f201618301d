// The login window's signing-in screen (id 1014): the logo under a looping animation and one line of text,
// in front while a login request runs. No controls, no view-model. UI thread only.
#ifndef VONMIR_UI_UI_LOGIN_WAITING_VIEW_H_
#define VONMIR_UI_UI_LOGIN_WAITING_VIEW_H_

#include <string>

#include <QWidget>

#include "vonmir_mvvm/ui_base/base_router.h"

class QLabel;
class QMovie;
class QResizeEvent;

namespace client_zell {

class LoginWaitingViewUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  explicit LoginWaitingViewUI(QWidget* parent);

  virtual void setupUi(VariantPtr args) override;
  virtual void setupLayout(VariantPtr args);

  QMovie* movie() const { return movie_gif; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* label_background_image = nullptr;
  QLabel* label_gif = nullptr;
  // Owned by the widget, so that it stops when the widget goes.
  QMovie* movie_gif = nullptr;
  QLabel* label_logging = nullptr;
};

class LoginWaitingView : public BaseQtView {
 public:
  QWidget* getWidget() override;
  QWidget* getContainer() override;
  void bind(ViewModelPtr view_model) override;
  void create(VariantPtr args) override;
  void show() override;
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  View* getChild(std::string name) override;
  QWidget* getChildContainer(std::string name) override;

 private:
  LoginWaitingViewUI* ui_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_LOGIN_WAITING_VIEW_H_
