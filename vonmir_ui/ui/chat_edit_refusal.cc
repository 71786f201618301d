#include "vonmir_ui/ui/chat_edit_refusal.h"

#include <cstdint>
#include <iterator>
#include <limits>

#include "biz/biz_others/i18n_manager.h"
#include "utility/picture_decoders.h"
#include "utility/picture_file.h"
#include "utility/picture_walk.h"

namespace client_zell {

namespace {

// By PictureRefusal from kTooHeavy on, and by RefusedAs.
const char* const kReasonKeys[] = {
    "pc_conv_chat_edit_picture_too_heavy", "pc_conv_chat_edit_picture_too_large", "pc_conv_chat_edit_picture_invalid",
    "pc_conv_chat_edit_picture_too_slow",  "pc_conv_chat_edit_picture_failed",
};
const char* const kOutcomeKeys[] = {
    "pc_conv_chat_edit_picture_not_pasted",
    "pc_conv_chat_edit_picture_sent_as_file",
    "pc_conv_chat_edit_picture_left_out",
};
static_assert(std::size(kReasonKeys) == static_cast<size_t>(PictureRefusal::kFailed), "a reason without words");
static_assert(std::size(kOutcomeKeys) == static_cast<size_t>(RefusedAs::kLeftOut) + 1, "an outcome without words");

}  // namespace

PictureRefusal RefusalOfClaim(const utility::PictureFile& file, const utility::DecodedPicture& claim) {
  if (file.state() == utility::PictureFile::State::kTooLarge)
    return PictureRefusal::kTooHeavy;
  // Refused from its header, whose sides the reader read: past its bounds, however long a decoder's start made the
  // answer wait.
  if (claim.outcome == utility::DecodeOutcome::kRefused && claim.sides.isValid())
    return PictureRefusal::kTooLarge;
  return RefusalOfDecode(claim);
}

PictureRefusal RefusalOfDecode(const utility::DecodedPicture& made) {
  if (made.decoded())
    return PictureRefusal::kNone;
  if (made.given_up)
    return PictureRefusal::kTooSlow;
  return made.outcome == utility::DecodeOutcome::kFailed ? PictureRefusal::kFailed : PictureRefusal::kNotAPicture;
}

bool StartsAsAPicture(const std::string& path) {
  // Its first bytes alone, as a page's engine tells a picture: a file of any size, read no further.
  const utility::PictureFile file = utility::PictureFile::Open(path, std::numeric_limits<int64_t>::max());
  return file.opened() && !utility::PagePictureFormat(file.Read(0, utility::kPagePictureLead)).isEmpty();
}

std::string RefusalText(PictureRefusal why, RefusedAs as) {
  if (why == PictureRefusal::kNone)
    return std::string();
  biz::I18NManager& texts = biz::I18NManager::Instance();
  return texts.GetLocalizedString(kReasonKeys[static_cast<int>(why) - 1]) + "，" +
         texts.GetLocalizedString(kOutcomeKeys[static_cast<int>(as)]);
}

}  // namespace client_zell
