// The view-model registry: its construction fills the view-model factory with the creators of every view-model
// class of the client, once per process, before any view is made.
#ifndef VONMIR_MVVM_UI_BASE_ROUTER_H_
#define VONMIR_MVVM_UI_BASE_ROUTER_H_

#include <string>
#include <vector>

#include "utility/singleton.h"

namespace client_zell {

class ViewModeCreator : public utility::Singleton<ViewModeCreator> {
 public:
  ViewModeCreator();

  // The names it registers, in its order.
  static std::vector<std::string> Names();
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_BASE_ROUTER_H_
