// The video viewer's view-model: the card of the person who sent the video (property "profile", or "error"),
// the page event that turns the video, opening the video's message in the main window, and saving the video
// file to a place the user picks through "FileDialog". Owned by a shared pointer, since its answers hold it
// weakly. UI thread only.
#ifndef VONMIR_MVVM_UI_VM_VIDEO_PERVIEW_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_VIDEO_PERVIEW_VIEW_MODEL_H_

#include <string>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_vm/sender_card_lookup.h"

namespace client_zell {

namespace video_preview_view_model {
enum view_action {
  kActionGetUserProfile = base_view_mode::kViewActionBaseEnd,  // 1004 {"uid", "tenant_id"}
  kActionRotateVideo,                                          // 1005 {"url_download"}
  kActionLocateVideo,                                          // 1006 {"cid", "mid", "created_at"}
  kActionSaveVideo,                                            // 1007 the viewer's map with "file_name"
};
}  // namespace video_preview_view_model

// The key by which the video page knows a video: the URL's host name followed by its path, without scheme,
// port, query or fragment.
std::string VideoKey(const std::string& url_download);

class VideoPreviewViewModel : public ViewModel {
 public:
  // 1004 to 1007 run their operation and are true; any other action is false and does nothing.
  bool actionImpl(int action, VariantPtr args) override;

  bool getUserProfile(VariantPtr args);
  // Fires "videoViewer.clockwiseRotation" with [{"src": VideoKey}], whether or not a page listens.
  bool rotateVideo(VariantPtr args);
  // Sends "MainView.IMView" the switch record of the message; the viewer stays.
  bool locateVideo(VariantPtr args);
  // The map goes to the file dialog as it is; a chosen path starts the download of the message's file there.
  bool saveVideo(VariantPtr args);

 private:
  SenderCardLookup sender_card_;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_VIDEO_PERVIEW_VIEW_MODEL_H_
