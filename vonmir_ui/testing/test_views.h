// For widget tests: a view that records what reaches it, and top-level controllers of the process's view
// router made of such views. Every test of a program takes its controllers from here, so that a name is
// always backed by the same kind.
#ifndef VONMIR_UI_TESTING_TEST_VIEWS_H_
#define VONMIR_UI_TESTING_TEST_VIEWS_H_

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace ui_testing {

// Its widget and children are whatever the test gives it.
class TestView : public client_zell::BaseQtView {
 public:
  QWidget* getWidget() override { return widget; }
  QWidget* getContainer() override { return widget; }
  void create(client_zell::VariantPtr) override {}
  void show() override {}
  void hide() override {}
  void dispose() override {}
  void notify(int event, client_zell::VariantPtr args) override { events.emplace_back(event, args); }
  client_zell::View* getChild(std::string name) override {
    auto found = children.find(name);
    return found == children.end() ? nullptr : found->second.get();
  }

  QWidget* widget = nullptr;
  std::vector<std::pair<int, client_zell::VariantPtr>> events;
  std::map<std::string, std::shared_ptr<TestView>> children;
};

class TestController : public client_zell::ViewController {
 public:
  void create(client_zell::VariantPtr) override {
    if (!view_)
      view_ = std::make_shared<TestView>();
  }
  TestView* view() { return static_cast<TestView*>(view_.get()); }
};

// A named dialog of the dialog container that keeps what each doModal gave it, for the test to look at and answer.
class RecordingDialog : public client_zell::BaseQtDialogView {
 public:
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(client_zell::VariantPtr) override {}
  void hide() override {}
  void notify(int, client_zell::VariantPtr) override {}
  void doModal(client_zell::VariantPtr args, client_zell::AlertCallback done) override {
    inputs.push_back(args);
    callbacks.push_back(done);
  }
  void showDialog(client_zell::VariantPtr, client_zell::AlertCallback) override {}

  std::vector<client_zell::VariantPtr> inputs;
  std::vector<client_zell::AlertCallback> callbacks;
};

// The router's controller of `name`, made on first use; it has no view until the test creates one.
inline TestController* Controller(const std::string& name) {
  auto& router = client_zell::ViewRouter::Instance();
  router.getObjectFactory().registerObjectCreator(name, [] { return std::make_shared<TestController>(); });
  return static_cast<TestController*>(router.getObject(name, true));
}

}  // namespace ui_testing

#endif  // VONMIR_UI_TESTING_TEST_VIEWS_H_
