// The card of the person who sent the picture or video a viewer shows, for the viewer's title bar: the property
// "profile" {"uid", "nick", "avatar_media_id"} of the view-model, or "error" {"result": false, "reason"}. Only
// the card asked for last is set, and only when it names the person asked for: the viewer may have moved on to
// another sender's item by the time an earlier card arrives.
#ifndef VONMIR_MVVM_UI_VM_SENDER_CARD_LOOKUP_H_
#define VONMIR_MVVM_UI_VM_SENDER_CARD_LOOKUP_H_

#include <memory>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

class LatestRequest;

class SenderCardLookup {
 public:
  SenderCardLookup();
  ~SenderCardLookup();

  // Asks the directory for the card of {"uid", "tenant_id"}; the answer reaches `model` on the UI thread while
  // it lives. UI thread; `model` is owned by a shared pointer.
  void Ask(ViewModel& model, const VariantPtr& args);

 private:
  std::unique_ptr<LatestRequest> requests_;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_SENDER_CARD_LOOKUP_H_
