// vonmir_picture_decoder --memory-mb=N --cpu-seconds=N
// The client's picture decoder: started by the client (utility/picture_decoders.h) with its channel as descriptor 3
// and nothing else of the client's, it limits itself as told, loads all it will need and enters its box
// (decoder_sandbox.h) before it reads a single request, then decodes what it is asked until the channel ends.
// Whatever a picture does to it costs this process alone, and reaches nothing of the user's.
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "picture_decoder/decode_service.h"
#include "utility/picture_decoder_wire.h"
#include "utility/sanitized_build.h"

namespace {

// What one answer may write: an animation's frames at most half the reader's budget, a still picture fitted into
// the largest screen, a picture encoded.
constexpr rlim_t kLargestWrite = rlim_t{256} * 1024 * 1024;

bool Limit(int resource, rlim_t most) {
  const rlimit limit{most, most};
  return setrlimit(resource, &limit) == 0;
}

// The number after `name` in `arg`, or 0.
long NumberAfter(const char* arg, const char* name) {
  const size_t length = std::strlen(name);
  if (std::strncmp(arg, name, length) != 0)
    return 0;
  char* end = nullptr;
  const long value = std::strtol(arg + length, &end, 10);
  return end && *end == '\0' && value > 0 ? value : 0;
}

}  // namespace

int main(int argc, char** argv) {
  long memory_mb = 0;
  long cpu_seconds = 0;
  for (int i = 1; i < argc; ++i) {
    if (long value = NumberAfter(argv[i], "--memory-mb="))
      memory_mb = value;
    else if (long value = NumberAfter(argv[i], "--cpu-seconds="))
      cpu_seconds = value;
    else
      return 2;
  }
  if (memory_mb <= 0 || cpu_seconds <= 0)
    return 2;
  // A client gone while an answer is sent ends the write, not the process by a signal; a write past the limit
  // fails instead of ending it.
  signal(SIGPIPE, SIG_IGN);
  // One heap for its two threads: another would reserve address space the limit below counts.
  mallopt(M_ARENA_MAX, 1);
  signal(SIGXFSZ, SIG_IGN);
  bool limited = Limit(RLIMIT_CORE, 0) && Limit(RLIMIT_CPU, static_cast<rlim_t>(cpu_seconds)) &&
                 Limit(RLIMIT_FSIZE, kLargestWrite);
#ifndef VONMIR_SANITIZED_BUILD
  // A sanitizer's shadow memory takes terabytes of address space: under one, only the other limits hold.
  limited = limited && Limit(RLIMIT_AS, static_cast<rlim_t>(memory_mb) * 1024 * 1024);
#endif
  if (!limited)
    return 3;
  return picture_decoder::ServeInTheBox(picture_wire::kChannelDescriptor) ? 0 : picture_wire::kNoBoxStatus;
}
