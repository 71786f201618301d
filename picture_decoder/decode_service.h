// The decoder process's work: requests read from its channel one at a time (utility/picture_decoder_wire.h), each
// picture decoded through the reader (utility/picture_reader.h) from the descriptor it came with, and answered with
// its fitted pixels in a sealed memory file, or the bytes written to the descriptor given for them. Single-threaded.
#ifndef PICTURE_DECODER_DECODE_SERVICE_H_
#define PICTURE_DECODER_DECODE_SERVICE_H_

namespace picture_decoder {

// Serves requests until the channel ends or a request breaks the channel's rules; then returns.
void ServeDecodes(int channel);

}  // namespace picture_decoder

#endif  // PICTURE_DECODER_DECODE_SERVICE_H_
