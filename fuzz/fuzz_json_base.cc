// The base layer's JSON reader (local files, page arguments, stored JSON columns).
#include <stdint.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<base::Value> value = base::JSONReader::Read(text);
  if (!value)
    return 0;
  // What was read writes out and reads back as the same value.
  std::string written;
  if (!base::JSONWriter::Write(*value, &written))
    abort();
  std::unique_ptr<base::Value> again = base::JSONReader::Read(written);
  if (!again || !again->Equals(value.get()))
    abort();
  return 0;
}
