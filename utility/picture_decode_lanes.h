// The threads pictures from outside are decoded from, each decode asking a decoder process of its lane's
// (utility/picture_decoders.h), in two lanes: what the user opened (the image viewer, a copy) and what screens show
// by themselves (avatars, a chat's thumbnails). The opened lane runs one decode at a time, in the order given, so a
// slow picture in the background never delays one the user opened. The background lane runs its decodes in the
// order given in one quick place, which no picture holds much longer than kSlowAnswer, and up to kMostBesideSlow
// slow ones beside it, each with a decoder of its own: a picture whose header shows it heavier than any avatar
// waits for a place beside without holding the quick one, a decode that turns slow moves beside when a place is
// free and is otherwise stopped and asked again behind the heavy ones. So an ordinary avatar waits for no slow
// picture, however many are queued before it; every slow one is decoded in its turn; and at most four pictures
// are held decoded at once. A decode that waits on something other than its decoder (the same picture decoded by
// another row) gives up its place and decoder meanwhile. The lanes cannot tell whether a decode is still wanted:
// a task checks that itself when it starts (a LatestRequest ticket, a flag its screen clears) and returns at once
// if not. Any thread.
#ifndef UTILITY_PICTURE_DECODE_LANES_H_
#define UTILITY_PICTURE_DECODE_LANES_H_

#include <cstdint>
#include <functional>
#include <string>

class QThreadPool;

namespace utility {

class PictureFile;

// The background lane's decodes that may go on beside its quick place.
constexpr int kMostBesideSlow = 2;
// A picture of more pixels than this, its frames counted, is heavy: no avatar comes near it (a phone's photo is
// 12 million), and its decode takes about kSlowAnswer or more.
constexpr int64_t kHeavyPicturePixels = 20 * 1000 * 1000;

enum class DecodeLane {
  kOpened,      // what the user opened
  kBackground,  // what a screen shows without being asked
};

// The pool both lanes run on: a task waiting in a lane is started in it by the task before it, so the pool's
// waitForDone() accounts for every decode given and not yet done, and its active threads for every one but those
// waiting outside their lane.
QThreadPool* PictureDecodeThreads();

// `picture`, when given, is the file the decode is about: the background lane walks its header first (in its
// quick place, before the task starts), and a heavy one waits, not yet started, for a place beside the slow ones.
void StartPictureDecode(DecodeLane lane, std::function<void()> decode, const std::string& picture = std::string());

// Called by a decode whose decoder has not answered within kSlowAnswer. In the background lane's quick place it
// moves beside the slow ones when a place is free, and the lane starts its next decode: true. False when none is:
// the decode stops its decoder (its place is left to the next), LeaveLane()s and asks again after
// WaitForLaneDecoder(). Anywhere else, true and nothing.
bool MoveBesideSlow();
// Called by a decode whose request was stopped: it gives up its place and its decoder, and the lane goes on. In the
// opened lane, nothing.
void LeaveLane();
// Runs `wait`, something a decode waits on that is not its decoder (another row's decode of the same picture),
// with the decode's place and decoder given up, as LeaveLane does, and its thread set aside: the lane goes on.
void WaitOutsideLane(const std::function<void()>& wait);
// Called before a decode asks its decoder: one that left its place waits, behind the heavy pictures and with its
// thread set aside, for a place beside the slow ones. False when the decodes are being ended meanwhile (nothing is
// to be asked).
bool WaitForLaneDecoder();
// Which of its lane's decoders the calling decode uses, from 0: each of a lane's decodes under way has its own.
// 0 outside a decode.
int LaneDecoderSlot();
// Called by a decode before it asks its decoder for `file`: in the background lane's quick place, a picture whose
// header shows it heavy leaves that place at once (true), and waits for a place beside in WaitForLaneDecoder, as a
// heavy picture its task was told of does. Its header is walked once per task; anywhere else, false.
bool LeaveQuickPlaceIfHeavy(const PictureFile& file);

// When the calling decode's task was asked for: a number that grows with each StartPictureDecode, 0 outside a
// lane's task. A task asked for while a decode ran may share what that decode gave (utility/picture_decoders.h).
uint64_t LaneTaskAsked();
// The last task asked for so far, in either lane.
uint64_t LastTaskAsked();
// The earliest task asked for that has not started yet, in either lane; LastTaskAsked() + 1 when none waits.
uint64_t EarliestTaskWaiting();

// Drops the decodes still waiting in both lanes, ends the decoder processes (utility/picture_decoders.h), so that
// the decodes running fail at once, and waits for them: at quitting, and at the process's exit, since a decode must
// not outlive the libraries its code and data are in. Leaves no decoder process; the next decode starts one.
void EndPictureDecodes();

}  // namespace utility

#endif  // UTILITY_PICTURE_DECODE_LANES_H_
