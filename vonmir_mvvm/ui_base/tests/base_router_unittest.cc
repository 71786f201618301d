#include "vonmir_mvvm/ui_base/base_router.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace client_zell {
namespace {

// A view without widgets that records what reaches it.
class RecordingView : public BaseQtView {
 public:
  using BaseQtView::create;

  // Both widgets are null, so a test can make views without building anything in Qt.
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  // Only counts. The overload with a parent, brought in from the base, ends up here as well.
  void create(VariantPtr args) override { ++creates; }
  void show() override { ++shows; }
  void hide() override { ++hides; }
  void dispose() override { ++disposes; }
  void notify(int event, VariantPtr args) override { events.push_back(event); }
  // Recording comes before forwarding, so a toast that came back to this view would be seen as a
  // second entry.
  void toast(VariantPtr value) override {
    toasts.push_back(value);
    if (forward_toasts)
      BaseQtView::toast(value);
  }
  // Notes each name asked for, found or not, so a test can follow a path walk step by step. The
  // result is a raw pointer; `children` keeps the ownership.
  View* getChild(std::string name) override {
    child_names_asked.push_back(name);
    auto found = children.find(name);
    return found == children.end() ? nullptr : found->second.get();
  }

  int creates = 0;
  int shows = 0;
  int hides = 0;
  int disposes = 0;
  // Off by default, so a toast ends here; when on, it goes on to the routing of the base class.
  bool forward_toasts = false;
  std::vector<int> events;
  std::vector<VariantPtr> toasts;
  std::vector<std::string> child_names_asked;
  std::map<std::string, ViewPtr> children;
};

// Records the actions that reach it. The argument pointer is kept as given, so a test can compare
// identity and not just content.
class RecordingViewModel : public ViewModel {
 public:
  bool actionImpl(int code, VariantPtr args) override {
    actions.push_back(code);
    last_args = args;
    return true;
  }
  // Makes the inherited activation flag readable to the tests.
  bool active() const { return activate_; }

  std::vector<int> actions;
  VariantPtr last_args;
};

// Keeps the pointers themselves, because the tests tell the stored object from a copy by comparing
// addresses.
struct Fired {
  VariantPtr old_value;
  VariantPtr new_value;
};

// An active view-model with a handler on "p" that records each call.
class PropertyTest : public ::testing::Test {
 protected:
  // The order matters: a handler bound after activation is ignored, and an inactive model does not
  // fire.
  void SetUp() override {
    model_->bind("p", [this](VariantPtr old_value, VariantPtr new_value) { fired_.push_back({old_value, new_value}); });
    model_->activate();
  }

  std::shared_ptr<RecordingViewModel> model_ = std::make_shared<RecordingViewModel>();
  std::vector<Fired> fired_;
};

// Setting a property to the pointer it already holds is no change, so the second call stays
// silent.
TEST_F(PropertyTest, TheSamePointerFiresOnce) {
  auto value = std::make_shared<Variant>(1L);
  model_->setProperty("p", value, true);
  model_->setProperty("p", value, true);
  ASSERT_EQ(1u, fired_.size());
  // Nothing was stored under the name before, so the old value is null.
  EXPECT_EQ(nullptr, fired_[0].old_value);
  // The handler gets a fresh copy, never the stored pointer.
  ASSERT_NE(nullptr, fired_[0].new_value);
  EXPECT_NE(value, fired_[0].new_value);
  EXPECT_EQ(1, fired_[0].new_value->asInt64());
}

// Change is judged by pointer, not by content: two separate values "same" count as a change. The
// old value handed over is the stored pointer itself, while the new one is a copy.
TEST_F(PropertyTest, EqualValuesBehindAnotherPointerFireAgain) {
  auto first = std::make_shared<Variant>("same");
  auto second = std::make_shared<Variant>("same");
  model_->setProperty("p", first, true);
  model_->setProperty("p", second, true);
  ASSERT_EQ(2u, fired_.size());
  EXPECT_EQ(first, fired_[1].old_value);
  EXPECT_NE(second, fired_[1].new_value);
  EXPECT_EQ("same", fired_[1].new_value->asConstString());
}

TEST_F(PropertyTest, NullRemovesAndFiresWithNull) {
  // With nothing stored the handler still hears (null, null).
  model_->setProperty("p", nullptr, true);
  ASSERT_EQ(1u, fired_.size());
  EXPECT_EQ(nullptr, fired_[0].old_value);
  EXPECT_EQ(nullptr, fired_[0].new_value);
  EXPECT_EQ(nullptr, model_->getProperty("p"));

  auto stored = std::make_shared<Variant>(2L);
  // Stored without firing, so the count rises from 1 to 2 through the removal alone.
  model_->setProperty("p", stored, false);
  model_->setProperty("p", nullptr, true);
  ASSERT_EQ(2u, fired_.size());
  EXPECT_EQ(stored, fired_[1].old_value);
  EXPECT_EQ(nullptr, fired_[1].new_value);
  EXPECT_EQ(nullptr, model_->getProperty("p"));
}

// Contrasts the two ways to read: getProperty returns a copy and leaves the property in place,
// while pickProperty returns the stored pointer and removes it.
TEST_F(PropertyTest, WithoutFireOnlyStores) {
  auto value = std::make_shared<Variant>(Variant::Map{{"k", Variant("v")}});
  model_->setProperty("p", value, false);
  EXPECT_TRUE(fired_.empty());
  VariantPtr read = model_->getProperty("p");
  ASSERT_NE(nullptr, read);
  EXPECT_NE(value, read);
  EXPECT_EQ("{k:v; }", read->dump());
  // Changing the copy leaves the stored property as it was.
  (*read)["k"] = Variant("changed");
  EXPECT_EQ("v", model_->getProperty("p")->at(std::string("k")).asConstString());
  // The stored pointer is the one given: picking it takes it out.
  EXPECT_EQ(value, model_->pickProperty("p"));
  EXPECT_EQ(nullptr, model_->getProperty("p"));
}

TEST_F(PropertyTest, ChangingWhatTheHandlerGetsLeavesThePropertyAlone) {
  // A fresh model is needed: SetUp has already bound "p" on the old one and activated it, so
  // another handler would be ignored.
  model_ = std::make_shared<RecordingViewModel>();
  model_->bind("p", [](VariantPtr, VariantPtr new_value) { (*new_value)["k"] = Variant("handler"); });
  model_->activate();
  model_->setProperty("p", std::make_shared<Variant>(Variant::Map{{"k", Variant("v")}}), true);
  EXPECT_EQ("v", model_->getProperty("p")->at(std::string("k")).asConstString());
}

// A change made while inactive is stored but not queued. After activation it can be found with
// getProperty, but the handler does not hear of it.
TEST_F(PropertyTest, InactiveStoresWithoutFiringAndActivationReplaysNothing) {
  model_->inactivate();
  model_->setProperty("p", std::make_shared<Variant>(1L), true);
  EXPECT_TRUE(fired_.empty());
  model_->activate();
  EXPECT_TRUE(fired_.empty());
  EXPECT_EQ(1, model_->getProperty("p")->asInt64());
  // A name without a handler stores silently.
  model_->setProperty("unbound", std::make_shared<Variant>(2L), true);
  EXPECT_EQ(2, model_->getProperty("unbound")->asInt64());
}

// Of three bindings one survives: "second" loses because "p" is already bound, and "late" because
// the model is active by then. Neither refusal throws, so a binding made too late goes unnoticed.
TEST(ViewModelBindTest, FirstBindingWinsAndNoneAfterActivation) {
  auto model = std::make_shared<RecordingViewModel>();
  std::vector<std::string> calls;
  model->bind("p", [&](VariantPtr, VariantPtr) { calls.push_back("first"); });
  model->bind("p", [&](VariantPtr, VariantPtr) { calls.push_back("second"); });
  model->activate();
  model->bind("q", [&](VariantPtr, VariantPtr) { calls.push_back("late"); });
  model->setProperty("p", std::make_shared<Variant>(1L), true);
  model->setProperty("q", std::make_shared<Variant>(1L), true);
  EXPECT_EQ(std::vector<std::string>{"first"}, calls);
}

// Binding an empty handler is accepted and fails only when it fires. The value is stored before
// the handler is called, so the property reads 3 although setProperty threw.
TEST(ViewModelBindTest, EmptyHandlerThrowsAfterStoring) {
  auto model = std::make_shared<RecordingViewModel>();
  model->bind("p", PropertyHandler());
  model->activate();
  EXPECT_THROW(model->setProperty("p", std::make_shared<Variant>(3L), true), std::bad_function_call);
  EXPECT_EQ(3, model->getProperty("p")->asInt64());
}

// Unlike a new property value, action arguments are passed on without a copy. The model was not
// activated either: actions do not wait for that.
TEST(ViewModelBindTest, ActionPassesTheSamePointer) {
  auto model = std::make_shared<RecordingViewModel>();
  auto args = std::make_shared<Variant>(1L);
  model->action(base_view_mode::kViewActionBaseEnd, args);
  EXPECT_EQ(std::vector<int>{1004}, model->actions);
  EXPECT_EQ(args, model->last_args);
}

// Binding gives the model a way back to the view and a handler for its toasts; activating or
// inactivating the view does the same to the model.
TEST(ViewBindTest, ToastReachesTheViewWhileActive) {
  auto view = std::make_shared<RecordingView>();
  auto model = std::make_shared<RecordingViewModel>();
  view->bind(model);
  EXPECT_EQ(view.get(), model->getView());

  auto toast = std::make_shared<Variant>(Variant::Map{{"message", Variant("hi")}});
  model->toast(toast);
  EXPECT_TRUE(view->toasts.empty());  // inactive: stored only
  view->activate();
  EXPECT_TRUE(model->active());
  auto second = std::make_shared<Variant>(Variant::Map{{"message", Variant("again")}});
  model->toast(second);
  // Only the second toast arrives: the one sent while inactive is not replayed. It comes as a
  // copy, as a new property value does.
  ASSERT_EQ(1u, view->toasts.size());
  EXPECT_NE(second, view->toasts[0]);
  EXPECT_EQ("{message:again; }", view->toasts[0]->dump());
  view->inactivate();
  EXPECT_FALSE(model->active());

  // The view-model does not keep the view alive.
  view.reset();
  EXPECT_EQ(nullptr, model->getView());
}

// A late bind works by half: the model knows its view, but the toast handler is refused because
// the model is already active.
TEST(ViewBindTest, BindAfterActivationBindsNoToast) {
  auto view = std::make_shared<RecordingView>();
  auto model = std::make_shared<RecordingViewModel>();
  model->activate();
  view->bind(model);
  model->toast(std::make_shared<Variant>(Variant::Map{{"message", Variant("hi")}}));
  EXPECT_TRUE(view->toasts.empty());
  EXPECT_EQ(view.get(), model->getView());
}

// Binding needs a shared pointer to the view, which an object on the stack cannot give. The
// exception comes before the model is touched, so it has neither a view nor a toast handler
// afterwards.
TEST(ViewBindTest, AViewNotOwnedBySharedPointerCannotBind) {
  RecordingView view;
  auto model = std::make_shared<RecordingViewModel>();
  EXPECT_THROW(view.bind(model), std::bad_weak_ptr);
  model->activate();
  model->toast(std::make_shared<Variant>(Variant::Map{{"message", Variant("hi")}}));
  EXPECT_TRUE(view.toasts.empty());
  EXPECT_EQ(nullptr, model->getView());
}

// The child does not keep its parent alive, so getParent can turn null at any later time and
// callers have to check it.
TEST(ViewTest, ParentIsHeldWeakly) {
  auto parent = std::make_shared<RecordingView>();
  auto child = std::make_shared<RecordingView>();
  child->create(parent, nullptr);
  EXPECT_EQ(1, child->creates);
  EXPECT_EQ(parent.get(), child->getParent());
  EXPECT_EQ(parent.get(), child->getParentQt());
  parent.reset();
  EXPECT_EQ(nullptr, child->getParent());
  EXPECT_EQ(nullptr, BaseQtView::getQtView(nullptr));
}

class RecordingController : public ViewController {
 public:
  // Makes a view only when none is held, so a repeated create reuses the view, and a create after
  // dispose starts with a new one.
  void create(VariantPtr args) override {
    if (!view_)
      view_ = std::make_shared<RecordingView>();
    view_->create(args);
  }
  // The cast holds because create above puts nothing but a RecordingView into view_. Null before
  // create and after dispose.
  RecordingView* view() { return static_cast<RecordingView*>(view_.get()); }
};

// Before create and after dispose the controller has no view, and calls to it do nothing instead
// of failing.
TEST(ViewControllerTest, ForwardsOnlyWhileItHasAView) {
  auto controller = std::make_shared<RecordingController>();
  controller->show();
  controller->hide();
  controller->notify(1011, nullptr);
  controller->dispose();
  EXPECT_EQ(nullptr, controller->getView());

  controller->create(nullptr);
  // Keeps the first view alive past dispose. Without it the count could not be read, and the next
  // view might get the same address, which would spoil the last comparison.
  std::shared_ptr<View> first = controller->view()->shared_from_this();
  controller->show();
  controller->hide();
  controller->notify(1011, nullptr);
  EXPECT_EQ(1, controller->view()->shows);
  EXPECT_EQ(1, controller->view()->hides);
  EXPECT_EQ(std::vector<int>{1011}, controller->view()->events);

  controller->dispose();
  // The second call finds no view any more, so the view hears of one dispose only.
  controller->dispose();
  EXPECT_EQ(1, static_cast<RecordingView*>(first.get())->disposes);
  EXPECT_EQ(nullptr, controller->getView());
  controller->create(nullptr);
  EXPECT_NE(first.get(), controller->getView());
}

TEST(ObjectFactoryTest, FirstCreatorWinsAndEachRequestMakesAnObject) {
  ObjectFactory<RecordingView> factory;
  EXPECT_TRUE(factory.registerObjectCreator("a", [] {
    auto view = std::make_shared<RecordingView>();
    // Marks objects of the first creator, so that the check on `second` shows the refused
    // registration did not replace it.
    view->shows = 1;
    return view;
  }));
  EXPECT_FALSE(factory.registerObjectCreator("a", [] { return std::make_shared<RecordingView>(); }));
  auto first = factory.createObject("a");
  auto second = factory.createObject("a");
  ASSERT_NE(nullptr, first);
  EXPECT_NE(first, second);
  EXPECT_EQ(1, second->shows);
  EXPECT_EQ(nullptr, factory.createObject("b"));
}

TEST(ObjectContainerTest, KeepsWhatItMadeUnderTheName) {
  ObjectContainer<RecordingView> container;
  int made = 0;
  container.getObjectFactory().registerObjectCreator("type", [&] {
    ++made;
    return std::make_shared<RecordingView>();
  });
  // This creator succeeds in running but yields no object, which is a different case from an
  // unknown type.
  container.getObjectFactory().registerObjectCreator("nothing", [] { return nullptr; });

  // With the flag false the container only looks up; it does not make the object even though the
  // type is known.
  EXPECT_EQ(nullptr, container.getObject("name", "type", false));
  RecordingView* first = container.getObject("name", "type", true);
  ASSERT_NE(nullptr, first);
  // Only constructed: the caller creates it.
  EXPECT_EQ(0, first->creates);
  // Once held, the name answers whatever the type and the flag say.
  EXPECT_EQ(first, container.getObject("name", "other", true));
  // The form without a type uses the name as the type too, but for a name already held that plays
  // no part.
  EXPECT_EQ(first, container.getObject("name", false));
  EXPECT_EQ(1, made);

  EXPECT_EQ(nullptr, container.getObject("unknown", true));
  EXPECT_EQ(nullptr, container.getObject("empty", "nothing", true));
  // The null from "nothing" was not kept as an object: "empty" still answers null.
  EXPECT_EQ(nullptr, container.getObject("empty", "type", false));
}

// Only a trailing delimiter is dropped. So "." gives one empty part, the text before it, while an
// empty text gives none. The delimiter may be longer than one character.
TEST(SplitStringTest, Parts) {
  struct Case {
    const char* text;
    const char* delim;
    std::deque<std::string> parts;
  };
  const Case cases[] = {
      {"a.b.c", ".", {"a", "b", "c"}},
      {"a..b", ".", {"a", "", "b"}},
      {".a", ".", {"", "a"}},
      {"a.", ".", {"a"}},
      {".", ".", {""}},
      {"", ".", {}},
      {"abc", ".", {"abc"}},
      {"a.b", "", {}},
      {"a::b::", "::", {"a", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.parts, splitString(c.text, c.delim)) << c.text << " / " << c.delim;
  }
}

// The view router is the process's own and keeps what it made: each test, each time it runs, uses names of its
// own.
class ViewPathTest : public ::testing::Test {
 protected:
  // The counter is shared by all calls in the process, giving names such as "PathMainView1". With
  // a fixed name, a repeated run would find the controller left by the run before.
  static std::string NameOfThisRun(const std::string& name) {
    static int runs = 0;
    return name + std::to_string(++runs);
  }

  // Registers a creator and then only looks the name up, so the result is null until something has
  // the router make the controller. The pointer is owned by the router.
  static RecordingController* Register(const std::string& name) {
    ViewRouter::Instance().getObjectFactory().registerObjectCreator(
        name, [] { return std::make_shared<RecordingController>(); });
    return static_cast<RecordingController*>(ViewRouter::Instance().getObject(name, false));
  }
};

TEST_F(ViewPathTest, ControllerWithoutAViewIsKeptAndAnswersNull) {
  const std::string name = NameOfThisRun("PathMainView");
  ASSERT_EQ(nullptr, Register(name));
  // The walk itself makes the controller, as the next lookup shows, but it does not create the
  // view, so there is nothing to return yet.
  EXPECT_EQ(nullptr, View::getViewFromPath(name));
  auto* controller = static_cast<RecordingController*>(ViewRouter::Instance().getObject(name, false));
  ASSERT_NE(nullptr, controller);
  EXPECT_EQ(nullptr, controller->getView());

  controller->create(nullptr);
  RecordingView* main = controller->view();
  auto child = std::make_shared<RecordingView>();
  auto grandchild = std::make_shared<RecordingView>();
  main->children["IMView"] = child;
  child->children["ChatView"] = grandchild;

  // A null view stands for a path that resolves to nothing. A trailing point adds no part, so it
  // still names the main view.
  struct Case {
    std::string path;
    View* view;
  };
  const Case cases[] = {
      {name, main},
      {name + ".", main},
      {name + ".IMView", child.get()},
      {name + ".IMView.ChatView", grandchild.get()},
      {name + ".IMView.Missing", nullptr},
      {name + ".Missing.ChatView", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.view, View::getViewFromPath(c.path)) << c.path;
  }
  // A missing step ends the walk.
  EXPECT_EQ(std::vector<std::string>({"IMView", "IMView", "IMView", "Missing"}), main->child_names_asked);
  // The grandchild path asks for "ChatView" and the next path for "Missing"; the walk that fails
  // at the main view does not get this far.
  EXPECT_EQ(std::vector<std::string>({"ChatView", "Missing"}), child->child_names_asked);

  main->child_names_asked.clear();
  // The doubled point asks the main view for a child with an empty name. It has none, so "IMView"
  // is not asked for.
  EXPECT_EQ(nullptr, View::getViewFromPath(name + "..IMView"));
  EXPECT_EQ(std::vector<std::string>{""}, main->child_names_asked);

  // The router still holds the controller after dispose, but without a view the path resolves to
  // null again.
  controller->dispose();
  EXPECT_EQ(nullptr, View::getViewFromPath(name));
}

// A failed walk must leave the router as it was: no entry appears for a name without a creator.
TEST_F(ViewPathTest, UnknownFirstPartStoresNothing) {
  EXPECT_EQ(nullptr, View::getViewFromPath("NoSuchController.Child"));
  EXPECT_EQ(nullptr, ViewRouter::Instance().getObject("NoSuchController", false));
  // A single point asks for a controller with an empty name.
  EXPECT_EQ(nullptr, View::getViewFromPath("."));
  EXPECT_EQ(nullptr, ViewRouter::Instance().getObject("", false));
}

// The name is fixed here because toasts without a path go to "MainView". On a repeated run the
// router returns the same controller and view, so the child is set anew and the forwarding flag is
// reset at the end.
TEST_F(ViewPathTest, ToastGoesToTheRoutedView) {
  Register("MainView");
  auto* main_controller = static_cast<RecordingController*>(ViewRouter::Instance().getObject("MainView", true));
  ASSERT_NE(nullptr, main_controller);
  main_controller->create(nullptr);
  RecordingView* main = main_controller->view();
  auto im_view = std::make_shared<RecordingView>();
  main->children["IMView"] = im_view;

  auto sender = std::make_shared<RecordingView>();
  sender->forward_toasts = true;
  // A null target means that neither view may get the toast. That holds for a value without
  // "message", for one that is no map, and for a path that leads nowhere, which does not fall back
  // to the main view.
  struct Case {
    Variant toast;
    RecordingView* target;
  };
  const Case cases[] = {
      {Variant(Variant::Map{{"message", Variant("m")}}), main},
      {Variant(Variant::Map{{"message", Variant("m")}, {"toast_rout_path", Variant("")}}), main},
      {Variant(Variant::Map{{"message", Variant("m")}, {"toast_rout_path", Variant("MainView.IMView")}}),
       im_view.get()},
      {Variant(Variant::Map{{"messageType", Variant(1L)}}), nullptr},
      {Variant("not a map"), nullptr},
      {Variant(Variant::Map{{"message", Variant("m")}, {"toast_rout_path", Variant("MainView.Gone")}}), nullptr},
  };
  for (const Case& c : cases) {
    main->toasts.clear();
    im_view->toasts.clear();
    auto value = std::make_shared<Variant>(c.toast);
    sender->toast(value);
    // Both views are checked for each row, so a toast that reaches the right view and the other
    // one as well also fails.
    for (RecordingView* target : {main, im_view.get()}) {
      if (target == c.target) {
        ASSERT_EQ(1u, target->toasts.size()) << value->dump();
        // Routing passes the pointer on without a copy.
        EXPECT_EQ(value, target->toasts[0]);
      } else {
        EXPECT_TRUE(target->toasts.empty()) << value->dump();
      }
    }
  }

  // The toast owner forwarding to itself stops there.
  main->toasts.clear();
  // The default route of this toast is the sender itself. One entry shows that it is not delivered
  // again, which would otherwise recurse without end.
  main->forward_toasts = true;
  main->toast(std::make_shared<Variant>(Variant::Map{{"message", Variant("m")}}));
  EXPECT_EQ(1u, main->toasts.size());
  // The router keeps this view after the test, so the flag must not stay set.
  main->forward_toasts = false;
}

// Numbers default to -1, but visibility defaults to true, so is_visible alone does not show that a
// widget exists. A view whose widget is null reports the same width.
TEST(GetInfoTest, NullWidgetGivesTheDefaultRecord) {
  View::Info info = GetInfo(nullptr);
  for (int32_t value :
       {info.cursor_x, info.cursor_y, info.px, info.py, info.screen_px, info.screen_py, info.width, info.height})
    EXPECT_EQ(-1, value);
  EXPECT_TRUE(info.is_visible);
  EXPECT_EQ(-1, RecordingView().info().width);
}

}  // namespace
}  // namespace client_zell
