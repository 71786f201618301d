// For widget tests: what the callback a window, dialog or popup was opened with got back. UI thread.
#ifndef VONMIR_UI_TESTING_ANSWERS_H_
#define VONMIR_UI_TESTING_ANSWERS_H_

#include <memory>
#include <string>
#include <vector>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace ui_testing {

// Each answer itself and in one line, in order. An answer that comes once the recorder is gone is dropped: a
// window kept from one test to the next may still hold an earlier test's callback.
class Answers {
 public:
  Answers() = default;
  Answers(const Answers&) = delete;
  Answers& operator=(const Answers&) = delete;

  client_zell::AlertCallback Callback() {
    std::weak_ptr<Answers*> alive = self_;
    return [alive](client_zell::VariantPtr value) {
      if (std::shared_ptr<Answers*> self = alive.lock()) {
        (*self)->values.push_back(value);
        (*self)->results.push_back(value ? value->dump() : "<none>");
      }
    };
  }

  std::vector<client_zell::VariantPtr> values;
  std::vector<std::string> results;

 private:
  std::shared_ptr<Answers*> self_ = std::make_shared<Answers*>(this);
};

}  // namespace ui_testing

#endif  // VONMIR_UI_TESTING_ANSWERS_H_
