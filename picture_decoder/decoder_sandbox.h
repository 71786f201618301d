// The box a picture decoder decodes in once it has loaded all it will ever need: no new privileges, the few
// descriptors it uses, and a system-call filter that lets it read and write what it holds, receive and send on its
// channel, map memory (never executable), make and seal memory files, wait on futexes and read clocks. Opening a
// path, a socket or a connection, a new program or process, tracing and signals to other processes end it with
// SIGSYS. Under a sanitizer the filter also lets the sanitizer's runtime report (its reports, its leak check at
// exit) and nothing more. There is no way out of the box for the process or what it starts.
#ifndef PICTURE_DECODER_DECODER_SANDBOX_H_
#define PICTURE_DECODER_DECODER_SANDBOX_H_

namespace picture_decoder {

// Descriptors a decoder opens for a request beyond those it holds when it enters the box (the standard three, its
// channel, its threads' wake-ups): the request's picture and the file to write, and the memory file of the answer's
// pixels. Its open-file limit allows these and no more.
constexpr int kRequestDescriptors = 3;

// Enters the box for good, with every thread the process has and all it will start; false (and the process best
// ended) when any step of it failed.
bool EnterDecoderSandbox();

}  // namespace picture_decoder

#endif  // PICTURE_DECODER_DECODER_SANDBOX_H_
