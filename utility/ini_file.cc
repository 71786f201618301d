#include "utility/ini_file.h"

#include <cstdlib>

namespace utility {

namespace {

// fgets reads at most 255 bytes a time; a longer physical line is handled as several lines.
constexpr int kLineBuffer = 256;

void EraseFirst(std::string* line, char c) {
  const size_t pos = line->find(c);
  if (pos != std::string::npos)
    line->erase(pos, 1);
}

}  // namespace

IniFile::IniFile() : m_fp(nullptr) {}

IniFile::~IniFile() {
  CloseFile();
}

INI_RES IniFile::OpenFile(const char* pathName, const char* mode) {
  CloseFile();
  // Close-on-exec: a program started while the file is open gets nothing of it.
  m_fp = fopen(pathName, (std::string(mode ? mode : "r") + "e").c_str());
  if (!m_fp) {
    printf("open inifile %s error!\n", pathName);
    return INI_OPENFILE_ERROR;
  }

  main_key_map_.clear();
  std::string section;
  KEY_MAP pairs;
  char buffer[kLineBuffer];
  while (fgets(buffer, kLineBuffer, m_fp)) {
    std::string line(buffer);
    EraseFirst(&line, '\n');
    EraseFirst(&line, '\r');

    const size_t open = line.find('[');
    const size_t close = line.find(']');
    if (open != std::string::npos && close != std::string::npos) {
      line.erase(open, 1);
      // Removing "[" shifted a "]" that followed it one place left. A "]" at the very start of the
      // line has no character before it; then the "]" itself goes.
      line.erase(close == 0 ? 0 : close - 1, 1);
      StoreSection(section, pairs);
      pairs.clear();
      section = line;
      continue;
    }

    const size_t equals = line.find('=');
    if (equals == std::string::npos)
      continue;
    pairs[line.substr(0, equals)] = line.substr(equals + 1);
  }
  StoreSection(section, pairs);

  // Nothing reads the stream after the whole file is in memory; closing here keeps a reader that is
  // opened again, or never closed, from holding descriptors.
  CloseFile();
  return INI_SUCCESS;
}

INI_RES IniFile::CloseFile() {
  if (m_fp) {
    fclose(m_fp);
    m_fp = nullptr;
  }
  return INI_SUCCESS;
}

INI_RES IniFile::GetKey(const char* section, const char* key, std::string& value) {
  const auto section_it = main_key_map_.find(section);
  if (section_it == main_key_map_.end())
    return INI_NO_ATTR;
  const auto key_it = section_it->second.find(key);
  if (key_it == section_it->second.end())
    return INI_NO_ATTR;
  value = key_it->second;
  return INI_SUCCESS;
}

std::string IniFile::GetString(const char* section, const char* key, const char* default_value) {
  std::string value;
  if (GetKey(section, key, value) == INI_SUCCESS)
    return value;
  return default_value ? std::string(default_value) : std::string();
}

int IniFile::GetInt(const char* section, const char* key, int default_value) {
  std::string value;
  if (GetKey(section, key, value) != INI_SUCCESS)
    return default_value;
  return static_cast<int>(strtol(value.c_str(), nullptr, 10));
}

void IniFile::StoreSection(const std::string& name, const KEY_MAP& pairs) {
  main_key_map_[name] = pairs;
}

}  // namespace utility
