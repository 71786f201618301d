// Why a picture brought into the chat box (dropped, pasted, put in by the pane) was not taken as one, from what its
// decoder said of it (utility/picture_decoders.h), and the words the box's toast tells the user that with, as it
// tells the paste's bound: the reason, then what became of it. Reasons: any thread; words: the UI thread.
#ifndef VONMIR_UI_UI_CHAT_EDIT_REFUSAL_H_
#define VONMIR_UI_UI_CHAT_EDIT_REFUSAL_H_

#include <string>

namespace utility {
class PictureFile;
struct DecodedPicture;
}  // namespace utility

namespace client_zell {

enum class PictureRefusal {
  kNone,
  kTooHeavy,     // its file or bytes past what a picture may weigh (utility::kLargestPictureFile)
  kTooLarge,     // refused by its header: sides, frames or scans past what the reader decodes
  kNotAPicture,  // no picture the reader takes, or data that does not hold what its header promised
  kTooSlow,      // given up after a long wait, now or before in this sign-in
  kFailed,       // its decoder died with it, it killed one before, no decoder could be asked, or no copy written
};

// What became of a picture not taken.
enum class RefusedAs {
  kNotPasted,   // pasted picture bytes: nothing
  kSentAsFile,  // a file: sent as a file at once
  kLeftOut,     // a picture the pane put in: left out
};

// Why `file` was not taken when its reader's claim (utility::ClaimOf) said it does not decode it: kNone when it
// does.
PictureRefusal RefusalOfClaim(const utility::PictureFile& file, const utility::DecodedPicture& claim);
// Why a picture whose claim said it decodes was not taken, from `made`, the decode after it: kNone when it gave it.
PictureRefusal RefusalOfDecode(const utility::DecodedPicture& made);

// Whether the file at `path` starts as a picture a page's engine shows, whatever its size: a file that does not is a
// file sent without a word about pictures.
bool StartsAsAPicture(const std::string& path);

// "图片尺寸过大，已作为文件发送" and the like; empty for kNone. UI thread.
std::string RefusalText(PictureRefusal why, RefusedAs as);

}  // namespace client_zell

#endif  // VONMIR_UI_UI_CHAT_EDIT_REFUSAL_H_
