// A PNG as its pixels need it: its chunks of pixels, palette and transparency (and an animation's frames), in
// their order, without its text, profile or any other chunk. libpng inflates compressed text and profiles as it
// meets them, whatever the reader keeps of them: a few hundred kilobytes of text inflate to a gigabyte.
#ifndef PICTURE_DECODER_PNG_PIXEL_CHUNKS_H_
#define PICTURE_DECODER_PNG_PIXEL_CHUNKS_H_

#include <cstdint>

#include <QByteArray>

class QIODevice;

namespace picture_decoder {

// The PNG `device` holds from its start with its pixel chunks alone, up to its end chunk or the end of the file. A null
// array when `device` holds no PNG or more than `most` bytes (the reader refuses such a file itself).
QByteArray PngPixelChunks(QIODevice* device, int64_t most);

}  // namespace picture_decoder

#endif  // PICTURE_DECODER_PNG_PIXEL_CHUNKS_H_
