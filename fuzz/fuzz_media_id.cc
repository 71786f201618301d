// Media ids in received messages: "@" (version 1) and "$" (version 2) texts and the names made from them.
#include <stdint.h>

#include <string>

#include "biz/biz_others/media_id_manager.h"

// No result is compared here, so an input fails only by crashing, hanging or tripping a sanitizer
// inside one of the calls.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  biz::MediaIdManager::UnPacker(data, size);
  // The parsed id is written back even when the text was no valid id, so the writer also meets
  // what the parser returns for bad input.
  const biz::MediaId id = biz::MediaIdManager::TransferToObject(text);
  biz::MediaIdManager::TransferToMediaId(id);
  biz::MediaIdManager::IsMediaIdUrl(text);
  biz::MediaIdManager::IsAuthMediaIdUrl(text);
  biz::MediaIdManager::FilterMediaIdDomain(text);
  for (biz::ImageMode mode : {biz::IMAGE_NORMAL, biz::IMAGE_ORIGIN, biz::IMAGE_THUMB}) {
    biz::MediaIdManager::TransferToFileName(text, mode, true, true, true, 90);
    biz::MediaIdManager::TransferAuthMediaToFileName(text, mode, false, true);
  }
  return 0;
}
