// For tests of slow pictures: while a StallingDecoders lives, the client's picture decoders are the tests' stalling
// decoder (testing/stalling_picture_decoder.cc, the program a test target's STALLING_PICTURE_DECODER names, see
// vonmir_uses_stalling_picture_decoder), which passes every request to the real decoder, and holds those of a
// picture the test stalled as long as the test says: a slow decode is one the test makes slow, on any machine, never
// a picture that happens to take long on this one. A picture is told by its bytes, whatever file holds them.
//   StallingDecoders stalls;
//   stalls.Stall(bytes);            its requests held until Release(bytes)
//   stalls.Stall(bytes, "1000");    held a second
//   stalls.Stall(bytes, "rest");    an animation's frames after its first held until Release(bytes)
//   stalls.Stall(bytes, "pixels");  a request for its pixels (anything but its claim) held until Release(bytes)
//   stalls.WaitUntilHeld(bytes, n); once the decoders have held it n times
#ifndef TESTING_STALLED_PICTURES_H_
#define TESTING_STALLED_PICTURES_H_

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <QByteArray>

#include "utility/picture_decode_lanes.h"
#include "utility/picture_decoder_process.h"

namespace picture_testing {

class StallingDecoders {
 public:
  // Made where no decode of the test's runs: the decoders of before end, and the next decode starts a stalling one.
  StallingDecoders() {
    utility::EndPictureDecodes();
    char pattern[] = "/tmp/stalled_pictures_XXXXXX";
    if (mkdtemp(pattern))
      folder_ = std::string(pattern) + "/";
    // Started by this name, the decoder finds the stalls beside it.
    const std::string program = folder_ + "vonmir_stalling_picture_decoder";
    if (!folder_.empty() && symlink(STALLING_PICTURE_DECODER, program.c_str()) == 0)
      utility::PictureDecoderProcess::SetProgramForTesting(program);
  }
  ~StallingDecoders() {
    utility::PictureDecoderProcess::SetProgramForTesting(std::string());
    std::error_code ignored;
    if (!folder_.empty())
      std::filesystem::remove_all(folder_, ignored);
  }
  StallingDecoders(const StallingDecoders&) = delete;
  StallingDecoders& operator=(const StallingDecoders&) = delete;

  void Stall(const QByteArray& picture, const std::string& how = std::string()) {
    std::ofstream(Path(picture, ".stall")) << how << "\n";
  }
  void Release(const QByteArray& picture) { std::remove(Path(picture, ".stall").c_str()); }
  // How many times a decoder has held a request of `picture`.
  int Held(const QByteArray& picture) const {
    std::ifstream held(Path(picture, ".held"));
    int count = 0;
    for (std::string line; std::getline(held, line);)
      ++count;
    return count;
  }
  // Far above a loaded machine's start of a decoder.
  bool WaitUntilHeld(const QByteArray& picture, int times,
                     std::chrono::seconds limit = std::chrono::seconds(60)) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (Held(picture) < times && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return Held(picture) >= times;
  }

 private:
  // The picture's bytes hashed as the stalling decoder hashes them (64-bit FNV-1a).
  std::string Path(const QByteArray& picture, const char* ending) const {
    uint64_t hash = 14695981039346656037ull;
    for (const char byte : picture)
      hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    char key[17];
    std::snprintf(key, sizeof(key), "%016llx", static_cast<unsigned long long>(hash));
    return folder_ + key + ending;
  }

  std::string folder_;
};

}  // namespace picture_testing

#endif  // TESTING_STALLED_PICTURES_H_
