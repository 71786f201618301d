// A view's property handlers reach its widget through a weak reference to the view: the view-model may outlive
// its view (a task that holds it is running), and then what it sets reaches nothing. UI thread only.
#ifndef VONMIR_UI_UI_BASE_WIDGET_BINDING_H_
#define VONMIR_UI_UI_BASE_WIDGET_BINDING_H_

#include <memory>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"

namespace client_zell {

// Binds the property `name` of `model` to `setter` of the widget that `widget` of `view` returns (null once the
// widget has gone). `view` is owned by a shared pointer.
template <typename V, typename UI>
void BindToWidget(V& view, ViewModel& model, const char* name, UI* (V::*widget)() const,
                  void (UI::*setter)(VariantPtr, VariantPtr)) {
  const std::weak_ptr<V> weak = WeakSelf(&view);
  model.bind(name, [weak, widget, setter](VariantPtr old_value, VariantPtr new_value) {
    std::shared_ptr<V> alive = weak.lock();
    if (UI* ui = alive ? ((*alive).*widget)() : nullptr)
      (ui->*setter)(old_value, new_value);
  });
}

}  // namespace client_zell

#endif  // VONMIR_UI_UI_BASE_WIDGET_BINDING_H_
