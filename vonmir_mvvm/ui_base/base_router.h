// Views, view-models and controllers, the codes they share, the registries that make them by name, and the
// dotted view paths by which screens find each other ("MainView.IMView.ChatView").
//
// A view makes its view-model by class name (ViewModeFactory), binds it (View::bind, then its own handlers),
// activates it, and turns its events into numbered actions on it; the view-model answers only by setting named
// properties, whose bound handlers update the view. Everything here belongs to the UI thread and takes no lock.
#ifndef VONMIR_MVVM_UI_BASE_BASE_ROUTER_H_
#define VONMIR_MVVM_UI_BASE_BASE_ROUTER_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "utility/singleton.h"
#include "vonmir_mvvm/ui_base/base_variant.h"

class QWidget;

namespace client_zell {

class View;
class ViewModel;
class ViewController;
class DialogView;
class PopupView;

using ViewPtr = std::shared_ptr<View>;
using ViewModelPtr = std::shared_ptr<ViewModel>;
// Called with (old value, new value) when a property fires.
using PropertyHandler = std::function<void(VariantPtr, VariantPtr)>;
// The one result channel of dialogs and popups.
using AlertCallback = std::function<void(VariantPtr)>;
using AlertCallbackPtr = std::shared_ptr<AlertCallback>;

// Events every view may receive through notify(); a view numbers its own from kViewEventBaseEnd.
namespace base_event {
enum view_event {
  kViewEventBaseStart = 1000,
  kViewEventCloseWindow,
  kViewEventMaxmizeWindow,
  kViewEventRestoreWindow,
  kViewEventMinimizeWindow,
  kViewEventGoBackWindow,
  kViewEventReloadWindow,
  kViewEventShowToast,
  kViewEventSetWindowTitle,
  kViewEventSetBrowserID,
  kViewEventClear,
  kViewEventBaseEnd,
};
}  // namespace base_event

// A dialog numbers its own events from kViewEventDialogEnd.
namespace base_dialog {
enum view_event {
  kViewEventSuccess = 1011,
  kViewEventFailed,
  kViewEventGetCursorPosition,
  kViewEventDialogEnd,
};
}  // namespace base_dialog

// A popup numbers its own events from kViewEventEnd.
namespace base_popup {
enum view_event {
  kViewEventSuccess = 1011,
  kViewEventFailed,
  kViewEventNotify,
  kViewEventEnd,
};
}  // namespace base_popup

// Actions every view-model may receive through action(); a view-model numbers its own from kViewActionBaseEnd.
namespace base_view_mode {
enum view_action {
  kActionShowPopup = 1000,
  kActionRegisterWebEvent,
  kActionSetBrowserID,
  kActionClear,
  kViewActionBaseEnd,
};
}  // namespace base_view_mode

// The Qt face of a view.
class BaseWidget {
 public:
  // The view's top widget.
  virtual QWidget* getWidget() = 0;
  // The widget into which child views are placed.
  virtual QWidget* getContainer() = 0;

 protected:
  ~BaseWidget() = default;
};

// A view is always owned by a shared pointer: bind() hands its view-model a weak reference to it.
class View : public BaseWidget, public std::enable_shared_from_this<View> {
 public:
  // A view's geometry; a record not filled from a widget holds -1 and is_visible true.
  struct Info {
    int32_t cursor_x = -1;
    int32_t cursor_y = -1;
    int32_t px = -1;
    int32_t py = -1;
    int32_t screen_px = -1;
    int32_t screen_py = -1;
    int32_t width = -1;
    int32_t height = -1;
    bool is_visible = true;
  };

  View();
  virtual ~View();

  // Keeps `view_model` (not null), links it back to this view (std::bad_weak_ptr when this view is not owned by
  // a shared pointer) and, unless it is already active, binds "show_toast" to toast(). A view's own bind calls
  // this first, then binds its own handlers, all before activate().
  virtual void bind(ViewModelPtr view_model);
  virtual void activate();
  virtual void inactivate();
  // Keeps `parent`, then builds the view with create(args).
  virtual void create(std::weak_ptr<View> parent, VariantPtr args);
  virtual void create(VariantPtr args) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void dispose() = 0;
  virtual void notify(int event, VariantPtr args) = 0;
  virtual void toast(VariantPtr value);
  virtual Info info() = 0;
  virtual void show(VariantPtr args);
  // Null once the parent is gone.
  virtual View* getParent();
  // Null for a name the view does not know.
  virtual View* getChild(std::string name) = 0;
  virtual std::vector<std::string> getChildNames();

  // The first part names a controller of the view router (made, but not created, on first use); each further
  // part is a getChild() step. Null when any step finds nothing. Looked up anew on every call.
  static View* getViewFromPath(std::string path);

  BaseWidget* getBaseWidgetQt();

 protected:
  ViewModelPtr viewModel();
  // The handler of "show_toast".
  void showToastImpl(VariantPtr old_value, VariantPtr new_value);

  ViewModelPtr view_model_;
  std::weak_ptr<View> parent_;
};

// Base of the named dialogs of the dialog container: no parent, no children.
class DialogView : public View {
 public:
  void show() override;
  void dispose() override;
  View* getParent() override;
  View* getChild(std::string name) override;
  std::vector<std::string> getChildNames() override;
  // Shows the dialog application-modal; the dialog reports its result through `done`, as each dialog defines.
  virtual void doModal(VariantPtr args, AlertCallback done) = 0;
  virtual void showDialog(VariantPtr args, AlertCallback done) = 0;
};

// Base of the named popups of the popup container: no parent, no children.
class PopupView : public View {
 public:
  void show() override;
  void dispose() override;
  View* getParent() override;
  View* getChild(std::string name) override;
  std::vector<std::string> getChildNames() override;
  virtual void showPopup(VariantPtr args, AlertCallback done) = 0;
};

// The geometry of `widget`; the default record for a null widget.
View::Info GetInfo(QWidget* widget);

// Base of the Qt views that are neither dialogs nor popups.
class BaseQtView : public View {
 public:
  // Forwards a toast map with "message" to the view at "toast_rout_path" ("MainView" when absent or empty).
  // A view that is itself that target shows nothing here: it overrides toast().
  void toast(VariantPtr value) override;
  Info info() override;
  // The widget inside which the named child view builds its own; null by default.
  virtual QWidget* getChildContainer(std::string name);
  virtual QWidget* getChildWidget(std::string name);

  // `view` as a BaseQtView, or null (also for a null view).
  static BaseQtView* getQtView(View* view);
  BaseQtView* getParentQt();
  BaseQtView* getChildQt(std::string name);
};

class BaseQtDialogView : public DialogView {
 public:
  Info info() override;
  static BaseQtDialogView* getQtView(View* view);
};

class BaseQtPopupView : public PopupView {
 public:
  Info info() override;
  static BaseQtPopupView* getQtView(View* view);
};

// The Qt side of a view: the screens' widget classes derive from an instance over their Qt class. It refers to
// its view weakly; the view owns it.
template <typename Type>
class BaseQtUI : public Type {
 public:
  explicit BaseQtUI(QWidget* parent) : Type(parent) {}

  // Keeps `view`, then builds the widgets.
  virtual void createQt(std::weak_ptr<View> view, VariantPtr args) {
    view_ = std::move(view);
    setupUi(args);
  }

 protected:
  // Where Type already declares a virtual setupUi(VariantPtr), this is that same operation.
  virtual void setupUi(VariantPtr args) = 0;
  // Null once the view is gone.
  View* getView() { return view_.lock().get(); }

  std::weak_ptr<View> view_;
};

// Owner of a top-level window, kept by name in the view router. Destroyed only through the shared pointer its
// creator made for the concrete class, hence no virtual destructor.
class ViewController {
 public:
  // Makes the view once and calls its create(args).
  virtual void create(VariantPtr args) = 0;
  // Disposes of the view and lets it go; a later create() makes a new one.
  virtual void dispose();
  virtual void show();
  virtual void hide();
  virtual void notify(int event, VariantPtr args);

  // Null before create() and after dispose().
  View* getView();

 protected:
  ~ViewController() = default;

  ViewPtr view_;
};

class ViewModel : public std::enable_shared_from_this<ViewModel> {
 public:
  ViewModel();
  virtual ~ViewModel();

  // Runs actionImpl() and drops its result.
  virtual void action(int code, VariantPtr args);
  virtual bool actionImpl(int code, VariantPtr args) = 0;
  virtual void activate();
  virtual void inactivate();
  // setProperty("show_toast", value, true): reaches the bound view's toast() while active.
  virtual void toast(VariantPtr value);

  void setView(std::weak_ptr<View> view);
  // Null once the view is gone.
  View* getView();
  // Only while inactive, and the first handler of a name stays.
  void bind(const std::string& name, PropertyHandler handler);
  // Stores `value` itself (null removes the property). With `fire`, unless `value` is the very pointer stored
  // before, the bound handler gets (old, fresh copy of value) while active. std::bad_function_call for an
  // empty handler, after storing.
  void setProperty(const std::string& name, VariantPtr value, bool fire);
  // A fresh copy, so that changing it leaves the property as it is; null when absent.
  VariantPtr getProperty(const std::string& name);
  // Removes the property and returns the stored pointer.
  VariantPtr pickProperty(const std::string& name);
  void fireProperty(const std::string& name, VariantPtr old_value, VariantPtr new_value);

 protected:
  std::weak_ptr<View> view_;
  std::unordered_map<std::string, PropertyHandler> handlers_;
  std::unordered_map<std::string, VariantPtr> propertys_;
  bool activate_ = false;
};

// Creators by type name; a new object on every request.
template <typename T>
class ObjectFactory {
 public:
  using ObjectCreator = std::function<std::shared_ptr<T>()>;
  using ObjectCreators = std::unordered_map<std::string, ObjectCreator>;

  virtual ~ObjectFactory() = default;

  // False, keeping the first creator, when `type` already has one.
  bool registerObjectCreator(const std::string& type, ObjectCreator creator) {
    return objectCreators_.emplace(type, std::move(creator)).second;
  }

  // Null when `type` has no creator.
  std::shared_ptr<T> createObject(const std::string& type) {
    auto found = objectCreators_.find(type);
    if (found == objectCreators_.end())
      return nullptr;
    return found->second();
  }

 protected:
  ObjectCreators objectCreators_;
};

// Named objects made on first request by the factory and kept until the container goes.
template <typename T>
class ObjectContainer {
 public:
  ObjectContainer() : objectFactory_(std::make_shared<ObjectFactory<T>>()) {}
  virtual ~ObjectContainer() = default;

  ObjectFactory<T>& getObjectFactory() { return *objectFactory_; }

  // The object held under `name` (`type` and `create` unread); else, with `create`, a new one from the creator
  // of `type`, kept under `name`. Only constructed: the caller calls its create(). Null when nothing results.
  T* getObject(const std::string& name, const std::string& type, bool create) {
    auto found = objects_.find(name);
    if (found != objects_.end())
      return found->second.get();
    if (!create)
      return nullptr;
    std::shared_ptr<T> object = objectFactory_->createObject(type);
    if (!object)
      return nullptr;
    T* raw = object.get();
    objects_.emplace(name, std::move(object));
    return raw;
  }

  T* getObject(const std::string& name, bool create) { return getObject(name, name, create); }

  // Lets go of every object now, while the services their view-models unregister from still exist: a container
  // left to the end of the process may outlive them.
  void clear() { objects_.clear(); }

 protected:
  std::shared_ptr<ObjectFactory<T>> objectFactory_;
  std::unordered_map<std::string, std::shared_ptr<T>> objects_;
};

// The top-level view controllers by name: the first part of every view path.
class ViewRouter : public ObjectContainer<ViewController>, public utility::Singleton<ViewRouter> {};

class PopupViewContainer : public ObjectContainer<PopupView>, public utility::Singleton<PopupViewContainer> {};

class DialogContainer : public ObjectContainer<DialogView>, public utility::Singleton<DialogContainer> {};

// Makes the views that screens build inside themselves ("ChatView"), a new one on every request; the registry
// fills it once at start-up, so a screen needs no header of the view it contains.
class ChildViewFactory : public ObjectFactory<View>, public utility::Singleton<ChildViewFactory> {
 public:
  using ObjectFactory<View>::ObjectCreator;
};

// Makes view-models by class name; the registry fills it once at start-up.
class ViewModeFactory : public ObjectFactory<ViewModel>, public utility::Singleton<ViewModeFactory> {
 public:
  // The singleton base has a private type of the same name.
  using ObjectFactory<ViewModel>::ObjectCreator;
};

// The parts of `s` between occurrences of `delim`: an empty part between two delimiters or before a leading
// one, none after a trailing one, none at all for an empty text or delimiter.
std::deque<std::string> splitString(const std::string& s, const std::string& delim);

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_BASE_BASE_ROUTER_H_
