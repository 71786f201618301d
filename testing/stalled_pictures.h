// For tests of slow pictures: the tests' picture decoder (testing/stalling_picture_decoder.cc, the program a test
// target's STALLING_PICTURE_DECODER names, installed with PictureDecoderProcess::SetProgramForTesting) passes every
// request to the real decoder beside it, and holds those of a picture the test stalled as long as the test says: a
// slow decode is one the test makes slow, on any machine, never a picture that happens to take long on this one.
//   Stall(path);                  held until Release(path)
//   Stall(path, "1000");          held a second
//   Stall(path, "rest");          an animation's frames after its first held until Release(path)
//   WaitUntilHeld(path, n);       once its decoders have held it n times
#ifndef TESTING_STALLED_PICTURES_H_
#define TESTING_STALLED_PICTURES_H_

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace picture_testing {

inline void Stall(const std::string& picture, const std::string& how = std::string()) {
  std::ofstream(picture + ".stall") << how << "\n";
}

inline void Release(const std::string& picture) {
  std::remove((picture + ".stall").c_str());
}

// How many times a decoder has held a request of `picture`.
inline int Held(const std::string& picture) {
  std::ifstream held(picture + ".held");
  int count = 0;
  for (std::string line; std::getline(held, line);)
    ++count;
  return count;
}

// Far above a loaded machine's start of a decoder.
inline bool WaitUntilHeld(const std::string& picture, int times,
                          std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (Held(picture) < times && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return Held(picture) >= times;
}

}  // namespace picture_testing

#endif  // TESTING_STALLED_PICTURES_H_
