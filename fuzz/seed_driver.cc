// A fuzz target's own main in the ordinary build: runs the target over the files and folders it is given (its
// seeds), each once, then a few fixed variations of them (cut short, a byte turned), so that every target is built
// and run by the test command and none can rot unseen. fuzz/run_fuzzers.sh links libFuzzer instead.
#include <dirent.h>
#include <stdint.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

constexpr size_t kVariations = 6;
constexpr size_t kMostVariations = 600;

void Collect(const std::string& path, std::vector<std::string>* files) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    std::fprintf(stderr, "no such seed: %s\n", path.c_str());
    return;
  }
  if (!S_ISDIR(st.st_mode)) {
    files->push_back(path);
    return;
  }
  DIR* dir = opendir(path.c_str());
  if (!dir)
    return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..")
      Collect(path + "/" + name, files);
  }
  closedir(dir);
}

// Each input in a buffer of its own exact size, as libFuzzer gives it, so that a read past its end is a read past
// an allocation.
void Run(const std::vector<uint8_t>& input) {
  std::vector<uint8_t> exact(input);
  exact.shrink_to_fit();
  LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize)
    LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-')
      Collect(argv[i], &files);
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no seeds\n");
    return 1;
  }
  // Variations of every seed of a small corpus, of evenly spread ones of a large: a few seconds of each target.
  const size_t step = std::max<size_t>(1, (files.size() * kVariations + kMostVariations - 1) / kMostVariations);
  size_t runs = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    std::ifstream in(files[i], std::ios::binary);
    const std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Run(seed);
    ++runs;
    if (seed.empty() || i % step != 0)
      continue;
    // Cut at a half and at one byte short; one byte in each quarter turned.
    Run(std::vector<uint8_t>(seed.begin(), seed.begin() + seed.size() / 2));
    Run(std::vector<uint8_t>(seed.begin(), seed.end() - 1));
    runs += 2;
    for (size_t quarter = 0; quarter < 4; ++quarter) {
      std::vector<uint8_t> turned(seed);
      turned[seed.size() * quarter / 4] ^= 0xff;
      Run(turned);
      ++runs;
    }
  }
  std::printf("ran %zu inputs from %zu seeds\n", runs, files.size());
  return 0;
}
