#ifndef UTILITY_URL_PARSER_H_
#define UTILITY_URL_PARSER_H_

#include <stddef.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace utility {

struct query_kv_t {
  std::string k;
  std::string v;
};

// Called once per accepted query pair; the result is ignored.
typedef int (*__kv_callback)(void* obj, std::string key, std::string value);

// The parts of one URL, each empty when absent. Nothing is decoded.
class UrlParser {
 public:
  virtual ~UrlParser() = default;

  // Never null; release with destroy().
  static UrlParser* parseUrl(std::string url);
  static void destroy(UrlParser** parser);

  // Calls kvcb for each pair of a query text (strict: only pairs with both key and value).
  // Returns the number of calls, or the largest size_t when the text is empty or blank.
  static size_t parseKeyValue(std::string rawstr, __kv_callback kvcb, void* obj, bool strict);
  // A repeated key keeps its last value.
  static size_t parseKeyValueMap(std::unordered_map<std::string, std::string>* kvmap, std::string rawstr, bool strict);
  // Keeps order and repeats.
  static size_t parseKeyValueList(std::vector<query_kv_t>* kvvec, std::string rawstr, bool strict);
  // Appends the segments of a path that starts with "/"; returns the new size of folders.
  static int parsePath(std::vector<std::string>* folders, std::string pathstr);
  // The parser's URL with kvmap (unencoded) as its query in place of its own.
  static std::string kvMap2Url(const UrlParser* parser, const std::unordered_map<std::string, std::string>& kvmap);

  // Keeps ASCII letters and digits only; see encodeUrl() for the form coder with its wider kept set.
  static std::string urlEncode(std::string s, bool bencode_space_as_plus);
  // Empty result when a "%" is not followed by two hexadecimal digits.
  static std::string urlDecode(std::string str, bool bencode_space_as_plus);

  std::string mRawUrl;
  std::string scheme;
  std::string hostName;
  std::string port;
  std::string path;
  std::string query;
  std::string fragment;

 private:
  UrlParser() = default;
  void parse();
};

}  // namespace utility

#endif  // UTILITY_URL_PARSER_H_
