// MessagePack records from other clients: the cursor that walks them and the version-2 media id record.
#include <stdint.h>

#include <string>

#include "biz/biz_others/media_id_ext.h"
#include "biz/biz_others/msgpack_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  biz::MsgpackCursor cursor(bytes);
  biz::MsgpackHeader header;
  // Only strings, binaries and extensions have a payload read; after any other header the loop
  // goes on to the next one.
  while (cursor.ReadHeader(&header)) {
    int32_t number = 0;
    biz::ReadMsgpackInt32(header, &number);
    if (header.kind == biz::MsgpackHeader::kStr || header.kind == biz::MsgpackHeader::kBin ||
        header.kind == biz::MsgpackHeader::kExt) {
      // The size comes from the input's own header and may claim more bytes than remain, so a
      // failed read ends the walk.
      std::string payload;
      if (!cursor.ReadPayload(header.size, &payload))
        break;
    }
  }
  // Skipping works on a copy, which keeps `bytes` whole for the record below. The loop ends only
  // if successful skips keep shortening `rest`.
  std::string rest = bytes;
  while (!rest.empty() && biz::skipOneObject(&rest)) {
  }

  mediaId::MediaIdExt record;
  std::string input = bytes;
  if (record.unpackb(&input)) {
    std::string packed;
    record.packb(&packed);
    mediaId::MediaIdExt again;
    again.unpackb(&packed);
  }
  return 0;
}
