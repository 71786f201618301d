// The threads pictures from outside are decoded from, each decode asking a decoder process of its lane's
// (utility/picture_decoders.h), in two lanes: what the user opened (the image viewer, a copy) and what screens show
// by themselves (avatars, a chat's thumbnails). Each lane runs one decode at a time, in the order given, so a slow
// picture in the background never delays one the user opened. A background decode that waits on something slow
// (a decoder that has not answered within kSlowAnswer, the same picture decoded by another row) lets the lane go on
// beside it with a decoder of its own, up to kMostBesideSlow at once: rows of slow pictures do not keep an ordinary
// one waiting, and at most four pictures are held decoded at once. The lanes cannot tell whether a decode is still
// wanted: a task checks that itself when it starts (a LatestRequest ticket, a flag its screen clears) and returns at
// once if not. Any thread.
#ifndef UTILITY_PICTURE_DECODE_LANES_H_
#define UTILITY_PICTURE_DECODE_LANES_H_

#include <functional>

class QThreadPool;

namespace utility {

// The background lane's decodes that may go on beside the one it waits for.
constexpr int kMostBesideSlow = 2;

enum class DecodeLane {
  kOpened,      // what the user opened
  kBackground,  // what a screen shows without being asked
};

// The pool both lanes run on: a task waiting in a lane is started in it by the task before it, so the pool's
// active threads and waitForDone() account for every decode given and not yet done.
QThreadPool* PictureDecodeThreads();

void StartPictureDecode(DecodeLane lane, std::function<void()> decode);

// Called by a decode that waits on something slow: its lane starts its next decode beside it, when the lane may.
// Outside a decode of the background lane, or once called, nothing.
void LetLaneGoOn();
// Which of its lane's decoders the calling decode uses, from 0: each of a lane's decodes under way has its own.
// 0 outside a decode.
int LaneDecoderSlot();

// Drops the decodes still waiting in both lanes, ends the decoder processes (utility/picture_decoders.h), so that
// the decodes running fail at once, and waits for them: at quitting, and at the process's exit, since a decode must
// not outlive the libraries its code and data are in. Leaves no decoder process; the next decode starts one.
void EndPictureDecodes();

}  // namespace utility

#endif  // UTILITY_PICTURE_DECODE_LANES_H_
