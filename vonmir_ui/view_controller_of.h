// The top-level controller of a window of class V, kept by name in the view router: it makes its view on the
// first create and keeps it until dispose, so the window can go (at sign-in) while the controller stays.
#ifndef VONMIR_UI_VIEW_CONTROLLER_OF_H_
#define VONMIR_UI_VIEW_CONTROLLER_OF_H_

#include <memory>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

template <typename V>
class ViewControllerOf : public ViewController {
 public:
  // A second create, with its arguments, is ignored while the view exists.
  void create(VariantPtr args) override {
    if (view_)
      return;
    view_ = std::make_shared<V>();
    view_->create(args);
  }
};

}  // namespace client_zell

#endif  // VONMIR_UI_VIEW_CONTROLLER_OF_H_
