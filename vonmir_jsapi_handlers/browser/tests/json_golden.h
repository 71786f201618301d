// Golden JSON files of testdata/ and jq as an outside reader of the texts the client writes.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_JSON_GOLDEN_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_JSON_GOLDEN_H_

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace obj_to_dict_testing {

inline std::string GoldenPath(const std::string& name) {
  return VONMIR_SOURCE_DIR "/vonmir_jsapi_handlers/browser/tests/testdata/" + name;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The golden text without the file's final line end, which the writers do not add.
inline std::string Golden(const std::string& name) {
  std::string text = ReadFile(GoldenPath(name));
  if (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

struct JqResult {
  int status = -1;
  std::string output;  // standard output and error together
};

// What a shell command writes to standard output, without its final line end, and its status as pclose gives
// it.
inline JqResult RunCommand(const std::string& command) {
  JqResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    result.output.append(buffer, n);
  result.status = pclose(pipe);
  if (!result.output.empty() && result.output.back() == '\n')
    result.output.pop_back();
  return result;
}

// jq's compact answer to `filter` over the file at `path`.
inline JqResult Jq(const std::string& filter, const std::string& path) {
  return RunCommand("jq -c '" + filter + "' '" + path + "' 2>&1");
}

}  // namespace obj_to_dict_testing

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_JSON_GOLDEN_H_
