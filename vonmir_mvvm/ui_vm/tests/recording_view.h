// For view-model tests: a screen without a widget that hands each event it is told to the test, tells whether
// it shows as the test sets it, and holds named children.
#ifndef VONMIR_MVVM_UI_VM_TESTS_RECORDING_VIEW_H_
#define VONMIR_MVVM_UI_VM_TESTS_RECORDING_VIEW_H_

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {
namespace vm_test {

class RecordingView : public BaseQtView {
 public:
  using Record = std::function<void(const std::string& who, int event, const VariantPtr& args)>;

  RecordingView(std::string name, Record record) : name_(std::move(name)), record_(std::move(record)) {}
  using BaseQtView::create;
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void show() override {}
  void hide() override {}
  void dispose() override {}
  void notify(int event, VariantPtr args) override {
    record_(name_, event, args);
    if (on_notify)
      on_notify(event);
  }
  Info info() override {
    Info info;
    info.is_visible = visible;
    return info;
  }
  View* getChild(std::string name) override {
    auto found = children.find(name);
    return found == children.end() ? nullptr : found->second.get();
  }

  std::map<std::string, ViewPtr> children;
  bool visible = true;
  // Runs after the event is recorded.
  std::function<void(int event)> on_notify;

 private:
  std::string name_;
  Record record_;
};

}  // namespace vm_test
}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_TESTS_RECORDING_VIEW_H_
