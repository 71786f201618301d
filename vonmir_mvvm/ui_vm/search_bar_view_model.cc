/*
 * Turns the bar's actions into calls on the popup, the search service, the main view and the
 * conference view. Each handler gives true whether or not its target was found, so true only says
 * that the action has a handler. The one way back is the callback handed over in showSearchPopup,
 * which sets the popup's placeholder and focus as properties of this view-model. Nothing is kept
 * between calls.
 */
#include "vonmir_mvvm/ui_vm/search_bar_view_model.h"

#include <memory>
#include <string>

#include "base/logging.h"
#include "biz/biz_others/search_impl.h"
#include "biz/contact/current_user.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/view_events.h"

namespace client_zell {

namespace {

constexpr char kSearchPopup[] = "SearchPopup";
// The prepare view's mode that prepares a new meeting.
constexpr long kPrepareNewMeeting = 2;

// Looked up again for each action rather than kept, so no stale pointer is held here; callers must
// check for null.
PopupView* SearchPopup() {
  PopupView* popup = PopupViewContainer::Instance().getObject(kSearchPopup, true);
  if (!popup)
    LOG(ERROR) << "SearchBarViewModel: no popup " << kSearchPopup;
  return popup;
}

}  // namespace

bool SearchBarViewModel::actionImpl(int code, VariantPtr value) {
  CEF_REQUIRE_UI_THREAD();
  switch (code) {
    case seach_view_mode::kActionShowSearchPopup:
      return showSearchPopup(value);
    case seach_view_mode::kActionHideSearchPopup:
      return hideSearchPopup(value);
    case seach_view_mode::kActionSearchText:
      return searchText(value);
    case seach_view_mode::kActionCreateConversation:
      return createConversation(value);
    case seach_view_mode::kActionCreateConference:
      return createConference(value);
    case seach_view_mode::kActionSearchPopupNativeFocus:
      return popupNativeFocus(value);
    default:
      return false;
  }
}

bool SearchBarViewModel::showSearchPopup(VariantPtr value) {
  PopupView* popup = SearchPopup();
  if (!popup)
    return true;
  // The popup outlives this view-model and keeps the newest callback.
  const std::weak_ptr<ViewModel> weak = shared_from_this();
  popup->showPopup(value, [weak](VariantPtr report) {
    std::shared_ptr<ViewModel> model = weak.lock();
    // The order matters: each check makes the next one possible, and "event" is read as text only
    // after all have passed. The locked pointer keeps the view-model alive until its property is
    // set.
    if (!model || !report || !report->isMap() || !report->has("event") || !report->at("event").isString())
      return;
    // The reference stays valid because `report` holds the record until the callback ends.
    const std::string& event = report->at("event").asConstString();
    // A report without its value member changes nothing; other events ("set_keyword") are not the bar's.
    if (event == "set_place_holder" && report->has("place_holder"))
      model->setProperty("place_holder", std::make_shared<Variant>(report->at("place_holder")), true);
    else if (event == "set_focus" && report->has("focus"))
      model->setProperty("focus", std::make_shared<Variant>(report->at("focus")), true);
  });
  return true;
}

bool SearchBarViewModel::hideSearchPopup(VariantPtr value) {
  if (PopupView* popup = SearchPopup())
    popup->hide();
  return true;
}

bool SearchBarViewModel::searchText(VariantPtr value) {
  // A null or non-text value becomes the empty text and still reaches the service, so clearing the
  // bar is passed on too.
  const std::string keyword = value && value->isString() ? value->asConstString() : std::string();
  biz::SearchImpl::Instance().StartSearch(keyword);
  return true;
}

bool SearchBarViewModel::createConversation(VariantPtr value) {
  auto request = std::make_shared<Variant>(Variant::Map());
  (*request)["uids"] = Variant(Variant::Array{Variant(static_cast<long>(biz::CurrentUser::GetOpenId()))});
  if (ViewController* main = ViewRouter::Instance().getObject("MainView", true))
    main->notify(main_view::kViewEventCreateConversation, request);
  return true;
}

bool SearchBarViewModel::createConference(VariantPtr value) {
  auto request = std::make_shared<Variant>(Variant::Map());
  (*request)["show_mode"] = Variant(kPrepareNewMeeting);
  // Without a conference view the request is dropped in silence and the action still counts as
  // handled.
  if (View* conference = View::getViewFromPath("MainView.ConferenceView"))
    conference->notify(conference_view::kViewEventShowPrepareView, request);
  return true;
}

bool SearchBarViewModel::popupNativeFocus(VariantPtr value) {
  if (PopupView* popup = SearchPopup())
    popup->notify(search_popup::kViewEventNativeFocus, value);
  return true;
}

}  // namespace client_zell
