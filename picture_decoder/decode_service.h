// The decoder process's work: requests read from its channel one at a time (utility/picture_decoder_wire.h), each
// picture decoded through the reader (utility/picture_reader.h) from the descriptor it came with, and answered with
// its fitted pixels in a sealed memory file, or the bytes written to the descriptor given for them.
//
// Threads: two, both started before the box (decoder_sandbox.h) and no other ever. Qt spreads a large picture's
// conversions and scaling over threads of its global pool, which it starts as it needs them, unless it already
// runs on one of them: the work runs on the pool's one thread, so Qt's image code runs inline there, while the main
// thread waits for it to end.
#ifndef PICTURE_DECODER_DECODE_SERVICE_H_
#define PICTURE_DECODER_DECODE_SERVICE_H_

namespace picture_decoder {

// On the pool's thread: loads every image-format plugin and whatever else a request reaches (each format, each
// kind of answer, decoded and written once), so that nothing is opened or loaded once the decoder is in its box
// and a client's first picture costs no more than the next; enters the box; then serves requests until the channel
// ends or a request breaks the channel's rules. Returns false at once when the box could not be entered.
bool ServeInTheBox(int channel);

// Serves requests on the calling thread, as the boxed loop does, until the channel ends or a request breaks its
// rules; nothing is loaded first and no box is entered (the fuzz target of the decoder's side of its channel).
void ServeDecodes(int channel);

}  // namespace picture_decoder

#endif  // PICTURE_DECODER_DECODE_SERVICE_H_
