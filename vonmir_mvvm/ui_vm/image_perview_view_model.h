// The image viewer's view-model: the card of the person who sent the image shown (property "profile", or
// "error"), saving the image to a file the user picks through "FileDialog" (a local copy, or the media
// downloaded first), and forwarding the image's message to the conversations picked in "SelectContactsDialog".
// Owned by a shared pointer, since its answers hold it weakly. UI thread only.
#ifndef VONMIR_MVVM_UI_VM_IMAGE_PERVIEW_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_IMAGE_PERVIEW_VIEW_MODEL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_vm/sender_card_lookup.h"

namespace client_zell {

// The forward targets of a picker selection: every "cids"."ids" entry, then the single chat of `own_id` with
// each "uids"."ids" entry that is a whole decimal number. A missing list counts as empty.
std::vector<std::string> ForwardTargets(const VariantPtr& selection, int64_t own_id);

// The name a save proposes when the caller gave none: the last segment of the media's "origin" URL for a
// media id ("@" or "$"), else the base name of the local path.
std::string SaveNameFor(const std::string& file_real_path);

class ImagePreviewViewModel : public ViewModel {
 public:
  ~ImagePreviewViewModel() override;

  // 1004 to 1006 run their operation and are true; any other action is false and does nothing.
  bool actionImpl(int action, VariantPtr args) override;

  // Forwards message `mid` of `from_cid` to the conversations of the picker's `selection`; each failed target
  // is logged, the user is not told.
  void ForwardMessage(const std::string& from_cid, const std::string& mid, const VariantPtr& selection);

 protected:
  bool getUserProfile(VariantPtr args);
  // Returns once the save dialog has closed; a download may still be under way.
  bool saveImage(VariantPtr args);
  // The picker opens on the next turn of the UI loop.
  bool forwardMessage(VariantPtr args);

 private:
  SenderCardLookup sender_card_;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_IMAGE_PERVIEW_VIEW_MODEL_H_
