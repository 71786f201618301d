/*
 * Carries values between views and view-models and finds views by dotted path. A view-model
 * answers through setProperty, which stores the value first and then calls the bound handler. The
 * activate_ flag gates both sides: handlers are accepted only while it is off and called only
 * while it is on. Ownership runs from controller to view to view-model with weak links back, so
 * the raw pointers handed out by the getters are good only while an owner keeps the object. Toasts
 * travel as a property to the view, then by path to the view that displays them.
 */
#include "vonmir_mvvm/ui_base/base_router.h"

#include <QCursor>
#include <QWidget>

namespace client_zell {

namespace {

const char kShowToastProperty[] = "show_toast";
const char kDefaultToastPath[] = "MainView";

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// View

View::View() = default;

View::~View() = default;

void View::bind(ViewModelPtr view_model) {
  view_model_ = view_model;
  std::weak_ptr<View> self = shared_from_this();
  view_model->setView(self);
  // The handler holds the view weakly: the view owns the view-model that owns the handler.
  view_model->bind(kShowToastProperty, [self](VariantPtr old_value, VariantPtr new_value) {
    // The lock also keeps the view alive until the toast has been handled; once the view is gone
    // the toast is dropped.
    if (ViewPtr view = self.lock())
      view->showToastImpl(old_value, new_value);
  });
}

void View::activate() {
  if (view_model_)
    view_model_->activate();
}

void View::inactivate() {
  if (view_model_)
    view_model_->inactivate();
}

void View::create(std::weak_ptr<View> parent, VariantPtr args) {
  // Stored before building, so that create(args) can already call getParent().
  parent_ = std::move(parent);
  create(args);
}

void View::toast(VariantPtr value) {}

void View::show(VariantPtr args) {}

View* View::getParent() {
  // The temporary shared pointer ends with this statement, so the result does not keep the parent
  // alive: use it at once and do not store it.
  return parent_.lock().get();
}

std::vector<std::string> View::getChildNames() {
  return {};
}

View* View::getViewFromPath(std::string path) {
  // "MainView.IMView.ChatView" gives three parts: the router supplies the controller "MainView",
  // its view is asked for the child "IMView", and that one for "ChatView".
  std::deque<std::string> parts = splitString(path, ".");
  if (parts.empty())
    return nullptr;
  const std::string& first = parts.front();
  ViewController* controller = ViewRouter::Instance().getObject(first, first, true);
  if (!controller)
    return nullptr;
  // Null for a controller that was only just made by the lookup, or was disposed of; the loop is
  // then skipped and the caller gets null.
  View* view = controller->getView();
  for (size_t i = 1; view && i < parts.size(); ++i)
    view = view->getChild(parts[i]);
  return view;
}

BaseWidget* View::getBaseWidgetQt() {
  return this;
}

ViewModelPtr View::viewModel() {
  return view_model_;
}

void View::showToastImpl(VariantPtr old_value, VariantPtr new_value) {
  // The old value is of no use to a toast. The new one is null when the property was removed, so
  // an override of toast() must accept null.
  toast(new_value);
}

// ---------------------------------------------------------------------------------------------------------------
// DialogView and PopupView

void DialogView::show() {}
void DialogView::dispose() {}
View* DialogView::getParent() {
  return nullptr;
}
View* DialogView::getChild(std::string name) {
  return nullptr;
}
std::vector<std::string> DialogView::getChildNames() {
  return {};
}

void PopupView::show() {}
void PopupView::dispose() {}
View* PopupView::getParent() {
  return nullptr;
}
View* PopupView::getChild(std::string name) {
  return nullptr;
}
std::vector<std::string> PopupView::getChildNames() {
  return {};
}

// ---------------------------------------------------------------------------------------------------------------
// Qt views

View::Info GetInfo(QWidget* widget) {
  View::Info info;
  if (!widget)
    return info;
  QPoint pos = widget->pos();
  info.px = pos.x();
  info.py = pos.y();
  // The widget's own mapping of its parent-relative position, as the screens expect it; not of its origin.
  QPoint screen = widget->mapToGlobal(pos);
  // For a child at (10, 20) in a parent whose origin is at screen (100, 100), the child's origin
  // is at (110, 120) and this gives (120, 140).
  info.screen_px = screen.x();
  info.screen_py = screen.y();
  info.width = widget->width();
  info.height = widget->height();
  info.is_visible = widget->isVisible();
  QPoint cursor = QCursor::pos();
  info.cursor_x = cursor.x();
  info.cursor_y = cursor.y();
  return info;
}

void BaseQtView::toast(VariantPtr value) {
  // The map test must come first, because Variant::has() throws on any other kind.
  if (!value || !value->isMap())
    return;
  Variant toast_map = *value;
  if (!toast_map.has("message"))
    return;
  std::string path = kDefaultToastPath;
  if (toast_map.has("toast_rout_path")) {
    // Refers into the local copy, which outlives its use. A route that is not a string is ignored
    // and the default path stays.
    const Variant& route = toast_map.at("toast_rout_path");
    if (route.isString() && !route.asConstString().empty())
      path = route.asConstString();
  }
  View* target = getViewFromPath(path);
  // A view that owns the toast area overrides toast(); reaching itself here would recurse.
  if (!target || target == this)
    return;
  // The original pointer is passed on, route included. If the target has no toast() of its own, it
  // resolves the same path, finds itself and stops there.
  target->toast(value);
}

View::Info BaseQtView::info() {
  return GetInfo(getWidget());
}

QWidget* BaseQtView::getChildContainer(std::string name) {
  return nullptr;
}

QWidget* BaseQtView::getChildWidget(std::string name) {
  return nullptr;
}

BaseQtView* BaseQtView::getQtView(View* view) {
  // The cast yields null for a dialog or popup view, so getParentQt() and getChildQt() can return
  // null even when the view exists.
  return dynamic_cast<BaseQtView*>(view);
}

BaseQtView* BaseQtView::getParentQt() {
  return getQtView(getParent());
}

BaseQtView* BaseQtView::getChildQt(std::string name) {
  return getQtView(getChild(std::move(name)));
}

View::Info BaseQtDialogView::info() {
  return GetInfo(getWidget());
}

BaseQtDialogView* BaseQtDialogView::getQtView(View* view) {
  return dynamic_cast<BaseQtDialogView*>(view);
}

View::Info BaseQtPopupView::info() {
  return GetInfo(getWidget());
}

BaseQtPopupView* BaseQtPopupView::getQtView(View* view) {
  return dynamic_cast<BaseQtPopupView*>(view);
}

// ---------------------------------------------------------------------------------------------------------------
// ViewController

void ViewController::dispose() {
  if (!view_)
    return;
  // The view is disposed of while still held, then released. A second call finds view_ empty and
  // does nothing.
  view_->dispose();
  view_.reset();
}

void ViewController::show() {
  if (view_)
    view_->show();
}

void ViewController::hide() {
  if (view_)
    view_->hide();
}

void ViewController::notify(int event, VariantPtr args) {
  if (view_)
    view_->notify(event, args);
}

View* ViewController::getView() {
  return view_.get();
}

// ---------------------------------------------------------------------------------------------------------------
// ViewModel

ViewModel::ViewModel() = default;

ViewModel::~ViewModel() = default;

void ViewModel::action(int code, VariantPtr args) {
  actionImpl(code, args);
}

void ViewModel::activate() {
  // Only opens the gate: properties set while inactive stay stored but are not replayed to their
  // handlers here.
  activate_ = true;
}

void ViewModel::inactivate() {
  activate_ = false;
}

void ViewModel::toast(VariantPtr value) {
  setProperty(kShowToastProperty, value, true);
}

void ViewModel::setView(std::weak_ptr<View> view) {
  view_ = std::move(view);
}

View* ViewModel::getView() {
  return view_.lock().get();
}

void ViewModel::bind(const std::string& name, PropertyHandler handler) {
  if (activate_)
    return;
  handlers_.emplace(name, std::move(handler));
}

void ViewModel::setProperty(const std::string& name, VariantPtr value, bool fire) {
  // Takes the old value out of the map, which is why a null `value` amounts to removal. Setting
  // the same pointer twice stores it again but fires once; a null value fires even if nothing was
  // stored, with (null, null).
  VariantPtr old_value = pickProperty(name);
  if (value)
    propertys_[name] = value;
  if (!fire)
    return;
  // Identity decides, not equality: a different pointer to an equal value fires.
  if (value && value == old_value)
    return;
  // A copy, so that a handler cannot change the stored property through it.
  VariantPtr new_value = value ? std::make_shared<Variant>(*value) : nullptr;
  // The property is already stored here, so a handler that calls getProperty() sees the new value.
  fireProperty(name, old_value, new_value);
}

VariantPtr ViewModel::getProperty(const std::string& name) {
  auto found = propertys_.find(name);
  if (found == propertys_.end() || !found->second)
    return nullptr;
  return std::make_shared<Variant>(*found->second);
}

VariantPtr ViewModel::pickProperty(const std::string& name) {
  auto found = propertys_.find(name);
  if (found == propertys_.end())
    return nullptr;
  // Moved out before the erase, which destroys the map's entry; the caller receives the very
  // pointer that was stored, so setProperty can compare identity.
  VariantPtr value = std::move(found->second);
  propertys_.erase(found);
  return value;
}

void ViewModel::fireProperty(const std::string& name, VariantPtr old_value, VariantPtr new_value) {
  if (!activate_)
    return;
  // A property without a handler is normal: it is simply kept for getProperty().
  auto found = handlers_.find(name);
  if (found == handlers_.end())
    return;
  // Called through a copy: the handler may release the view that owns this view-model.
  PropertyHandler handler = found->second;
  handler(old_value, new_value);
}

// ---------------------------------------------------------------------------------------------------------------
// Paths

std::deque<std::string> splitString(const std::string& s, const std::string& delim) {
  // With "." as delimiter, "a..b" gives "a", "", "b"; "a." gives just "a"; "." gives one empty
  // part.
  std::deque<std::string> parts;
  if (delim.empty() || s.empty())
    return parts;
  size_t pos = 0;
  while (true) {
    size_t found = s.find(delim, pos);
    if (found == std::string::npos) {
      parts.push_back(s.substr(pos));
      return parts;
    }
    parts.push_back(s.substr(pos, found - pos));
    pos = found + delim.size();
    // Stops after a trailing delimiter; without this test the next round would add an empty last
    // part.
    if (pos >= s.size())
      return parts;
  }
}

}  // namespace client_zell
