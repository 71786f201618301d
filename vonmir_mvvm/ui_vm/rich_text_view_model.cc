/*
 * Builds an editor page's address, publishes it as a property and adjusts it when the display
 * changes. requestUrl composes the whole address, while showRichEditor only flips the popup flag
 * inside the stored one, so it depends on how the address was put together. Screenshots are left
 * to the view, which is given a function that answers the page. Events not handled here go on to
 * CefViewModel.
 */
#include "vonmir_mvvm/ui_vm/rich_text_view_model.h"

#include <map>
#include <memory>
#include <utility>

#include "biz/application/general_config.h"
#include "utility/url_codec.h"
#include "vonmir_mvvm/ui_base/page_args.h"

namespace client_zell {

const char kUrl[] = "url";
const char kShowMode[] = "show_mode";
const char kRichTextInputParamConvTypeGroup[] = "1";
const char kRichTextInputParamConvTypeSingle[] = "0";

namespace {

// Ends in "?", which RichTextEditorUrl checks for when it places the separators.
const char kEditorPath[] = "/we-message/index.html/#/desktop?";
const char kPopupOn[] = "&popup=1";
const char kPopupOff[] = "&popup=0";

VariantPtr Answer(Variant::Array paths) {
  Variant::Map answer;
  answer["result"] = Variant(paths);
  return std::make_shared<Variant>(answer);
}

}  // namespace

// For cid "12:34", title "a&b" and popup "0" the part after "?" is
// banWords=false&cid=12%3A34&conv_title=a%26b&conv_type=0&popup=0.
std::string RichTextEditorUrl(const std::string& host, const std::string& cid, const std::string& title,
                              const std::string& popup) {
  // Ordered by name, as the page reads them.
  const std::map<std::string, std::string> params = {
      {"banWords", "false"},
      {"cid", cid},
      {"conv_title", title},
      {"conv_type",
       cid.find(':') == std::string::npos ? kRichTextInputParamConvTypeGroup : kRichTextInputParamConvTypeSingle},
      {"popup", popup},
  };
  std::string url = "https://" + host + kEditorPath;
  for (const auto& param : params) {
    // True for every parameter but the first: afterwards the address ends in "=" or in an encoded
    // character, never in a bare "?".
    if (url.back() != '?')
      url += "&";
    url += param.first + "=" + utility::encodeUrl(param.second);
  }
  return url;
}

RichTextViewModel::RichTextViewModel() = default;

RichTextViewModel::~RichTextViewModel() = default;

bool RichTextViewModel::actionImpl(int action, VariantPtr args) {
  switch (action) {
    case base_view_mode::kActionSetBrowserID:
      return onSetBrowserID(args);
    case rich_text_view_model::kActionRequestUrl:
      return requestUrl(args);
    default:
      return false;
  }
}

void RichTextViewModel::activate() {
  activate_ = true;
}

void RichTextViewModel::inactivate() {
  activate_ = false;
}

void RichTextViewModel::onEvent(int event, VariantPtr args, vonmir_jsapi_pivot::CEFBROWSERID browser_id, int thread_id,
                                vonmir_jsapi_pivot::SuccessCallBack success,
                                vonmir_jsapi_pivot::FailureCallBack failure) {
  switch (event) {
    case vonmir_jsapi_pivot::ShowRichEditor:
      showRichEditor(args);
      break;
    case vonmir_jsapi_pivot::GetScreenShotImage:
      getScreenShotImage(std::move(success));
      break;
    default:
      CefViewModel::onEvent(event, args, browser_id, thread_id, std::move(success), std::move(failure));
      break;
  }
}

// Replaces the whole address, including a popup flag that showRichEditor has flipped since.
bool RichTextViewModel::requestUrl(VariantPtr args) {
  const std::string url = RichTextEditorUrl(biz::GeneralConfig::Instance().gateway(), page_args::Text(args, "cid"),
                                            page_args::Text(args, "title"), page_args::Text(args, "popup"));
  setProperty(kUrl, std::make_shared<Variant>(url), true);
  return true;
}

// The mode is published even when no address has been requested yet; only the flag needs one. With
// popup true, "&popup=0" becomes "&popup=1", and an address that already has the wanted flag is
// set again unchanged.
void RichTextViewModel::showRichEditor(VariantPtr args) {
  setProperty(kShowMode, args, true);
  const VariantPtr current = getProperty(kUrl);
  if (!current || !current->isString())
    return;
  std::string url = current->asConstString();
  const bool popup = page_args::Bool(args, "popup");
  // Values are form-coded, so "&popup=" is only ever the flag itself, the last parameter.
  const std::string from = popup ? kPopupOff : kPopupOn;
  const std::string to = popup ? kPopupOn : kPopupOff;
  // Continuing behind the replaced text keeps the search moving forward.
  for (size_t at = url.find(from); at != std::string::npos; at = url.find(from, at + to.size()))
    url.replace(at, from.size(), to);
  setProperty(kUrl, std::make_shared<Variant>(url), true);
}

// Without a view the page is answered at once with an empty list, so it does not wait for a
// capture that cannot happen.
void RichTextViewModel::getScreenShotImage(vonmir_jsapi_pivot::SuccessCallBack success) {
  View* view = getView();
  if (!view) {
    if (success)
      success(Answer({}));
    return;
  }
  // Holds its own copy of the page's callback, because the view may call it after this method has
  // returned.
  Variant::Function done = [success](VariantPtr path) {
    // Only a saved capture is answered: a cancelled one leaves the page's request as it is.
    if (success && path && path->isString() && !path->asConstString().empty())
      success(Answer({Variant(path->asConstString())}));
  };
  view->notify(rich_text_view::kViewEventGetScreenShot, std::make_shared<Variant>(done));
}

}  // namespace client_zell
