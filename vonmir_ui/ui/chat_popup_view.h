// What the chat's popup views share: their widget, made once as a child of "MainView"'s widget and linked back
// to the view; property handlers that reach the widget through a weak reference to the view; and the callback
// of the latest opening, answered at most once. UI thread only.
#ifndef VONMIR_UI_UI_CHAT_POPUP_VIEW_H_
#define VONMIR_UI_UI_CHAT_POPUP_VIEW_H_

#include <memory>
#include <utility>

#include <QWidget>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

template <typename UI>
class ChatPopupView : public BaseQtPopupView {
 public:
  QWidget* getWidget() override { return popup_; }
  QWidget* getContainer() override { return popup_ ? popup_->parentWidget() : nullptr; }
  void hide() override {
    if (popup_)
      popup_->hide();
  }

 protected:
  using Setter = void (UI::*)(VariantPtr old_value, VariantPtr new_value);

  // Under "MainView"'s widget, or without a parent when there is no main window.
  void buildWidget(VariantPtr args) {
    View* main = View::getViewFromPath("MainView");
    popup_ = new UI(main ? main->getWidget() : nullptr);
    popup_->createQt(shared_from_this(), args);
  }

  // Makes the view-model by class name, binds it and activates it; nothing when the name is unknown.
  void makeViewModel(const char* class_name) {
    if (ViewModelPtr model = ViewModeFactory::Instance().createObject(class_name)) {
      bind(model);
      model->activate();
    }
  }

  void bindToWidget(const ViewModelPtr& model, const char* name, Setter setter) {
    std::weak_ptr<View> weak = shared_from_this();
    model->bind(name, [weak, setter](VariantPtr old_value, VariantPtr new_value) {
      std::shared_ptr<View> view = weak.lock();
      if (auto* self = static_cast<ChatPopupView*>(view.get()); self && self->popup_)
        (self->popup_->*setter)(old_value, new_value);
    });
  }

  // Replaces a held callback without calling it.
  void holdCallback(AlertCallback callback) { callback_ = std::make_shared<AlertCallback>(std::move(callback)); }

  // Dropped before the hide, whose own report then finds nothing to answer.
  void answerAndHide(VariantPtr value) {
    AlertCallbackPtr callback = std::move(callback_);
    callback_.reset();
    if (callback && *callback)
      (*callback)(value);
    hide();
  }

  UI* popup_ = nullptr;
  AlertCallbackPtr callback_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_CHAT_POPUP_VIEW_H_
