// For the tests of the chat input box and the panes around it: what is brought into the box (a paste, a drop, a
// file) is made ready by the decoder of the lane of what the user opened (a paste after the paste worker read the
// clipboard) and lands afterwards; these wait for it.
#ifndef VONMIR_UI_TESTING_BOX_PICTURES_H_
#define VONMIR_UI_TESTING_BOX_PICTURES_H_

#include <QCoreApplication>
#include <QString>
#include <QThreadPool>

#include "include/cef_app.h"
#include "utility/picture_decode_lanes.h"
#include "vonmir_mvvm/ui_base/base_variant.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/chat_edit.h"

namespace ui_testing {

// Until what was brought in has landed: every paste answered, the lanes idle, then the deliveries they posted done.
inline bool WaitForBox() {
  const bool idle = WaitFor([] {
    return client_zell::ZVChatEdit::pastesUnanswered() == 0 &&
           utility::PictureDecodeThreads()->activeThreadCount() == 0;
  });
  // What the lanes posted back comes through the runtime's UI queue; what it leads to, through Qt's.
  CefDoMessageLoopWork();
  QCoreApplication::sendPostedEvents();
  return idle;
}

inline size_t PicturesIn(client_zell::ZVChatEdit* box) {
  size_t count = 0;
  // Held: the array lives in it.
  const client_zell::VariantPtr content = box->content();
  for (const client_zell::Variant& item : content->asConstArray())
    count += item.at("type").asInt64() == client_zell::ZVChatEdit::CONTENT_TYPE_IMAGE;
  return count;
}

// `path` brought into `box` as a picture is, at its cursor; false when it did not land as one.
inline bool PutPicture(client_zell::ZVChatEdit* box, const QString& path) {
  const size_t before = PicturesIn(box);
  box->takeFiles({path});
  return WaitForBox() && PicturesIn(box) > before;
}

}  // namespace ui_testing

#endif  // VONMIR_UI_TESTING_BOX_PICTURES_H_
