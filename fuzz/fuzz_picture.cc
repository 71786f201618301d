// Pictures from peers and servers, whose headers may claim any sides: inspected and decoded through the client's
// one reader as its roads decode them (whole, fitted to an avatar, an animation's frames fitted to a screen). Each
// decode must stay within what the budget allows for its input, in memory and in time: a picture the reader
// refuses costs the reading of its header, one it decodes at most the budget beside its fitted copies. Time is the
// decoding thread's processor time, which a loaded machine does not stretch as it stretches the clock's.
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <functional>

#include <QByteArray>
#include <QImage>
#include <QSize>

#include "testing/peak_memory.h"
#include "utility/picture_reader.h"

namespace {

const QSize kAvatar(84, 84);
const QSize kScreen(1920, 1080);

// What a step may add beside the budget: fitted copies, the allocator's own, and AddressSanitizer's shadow (an
// eighth of what is allocated) and quarantine (run_fuzzers.sh keeps it small for this target).
constexpr double kSlackMb = 64;
// Reading a header, and what a decode may take for each megapixel its header claims (a JPEG's decoder walks every
// claimed block, however little it decodes) under the sanitizers, which slow it about fivefold; twice that, for
// what a busy machine's shared caches and cores still cost a thread's time.
constexpr double kHeaderMs = 1000;
constexpr double kMsPerClaimedMegapixel = 100;

double AllowedMb(const utility::PictureClaim& claim) {
  if (claim.verdict != utility::PictureVerdict::kDecodes)
    return kSlackMb;
  return utility::kPictureByteBudget * 9.0 / 8 / (1024 * 1024) + kSlackMb;
}

double AllowedMs(const utility::PictureClaim& claim, int frames) {
  if (claim.verdict != utility::PictureVerdict::kDecodes)
    return kHeaderMs;
  const double megapixels = double(claim.sides.width()) * claim.sides.height() / 1e6;
  return kHeaderMs + kMsPerClaimedMegapixel * megapixels * std::min(frames, utility::kMostAnimationFrames);
}

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Runs `decode` and stops the run when it took more memory or time than `claim` allows.
void WithinBudget(const char* what, const utility::PictureClaim& claim, int frames,
                  const std::function<void()>& decode) {
  const double start_ms = ThreadCpuMs();
  const double growth_mb = peak_memory::PeakGrowthMb(decode);
  const double ms = ThreadCpuMs() - start_ms;
  if (growth_mb > AllowedMb(claim) || ms > AllowedMs(claim, frames)) {
    fprintf(stderr, "%s of a picture claiming %d x %d (%d frames, verdict %d) took %.0f MB and %.0f ms\n", what,
            claim.sides.width(), claim.sides.height(), claim.frames, static_cast<int>(claim.verdict), growth_mb, ms);
    __builtin_trap();
  }
}

// What a decode may give: no more than the budget, no more than the fit asked for.
void CheckBounded(const QImage& image, const QSize& fit) {
  if (image.isNull())
    return;
  if (image.sizeInBytes() > utility::kPictureByteBudget)
    __builtin_trap();
  if (fit.isValid() && (image.width() > fit.width() || image.height() > fit.height()))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  for (const QSize& fit : {kAvatar, QSize()}) {
    const utility::PictureClaim claim = utility::InspectPicture(bytes, fit);
    QImage image;
    WithinBudget("a decode", claim, 1, [&] { image = utility::ReadPicture(bytes, fit); });
    CheckBounded(image, fit);
  }
  const utility::PictureClaim claim = utility::InspectPicture(bytes, kScreen);
  utility::PictureFrames frames;
  WithinBudget("an animation's decode", claim, claim.frames,
               [&] { frames = utility::ReadPictureFrames(bytes, kScreen); });
  for (const QImage& frame : frames.frames)
    CheckBounded(frame, kScreen);
  return 0;
}
