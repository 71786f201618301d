// URLs and query texts from pages, links and server replies, both coder pairs, and the host reading of trust
// decisions.
#include <stdint.h>

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "utility/url_codec.h"
#include "utility/url_host.h"
#include "utility/url_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  utility::UrlParser* parser = utility::UrlParser::parseUrl(text);
  std::unordered_map<std::string, std::string> pairs;
  utility::UrlParser::parseKeyValueMap(&pairs, parser->query, false);
  utility::UrlParser::kvMap2Url(parser, pairs);
  utility::UrlParser::destroy(&parser);

  std::vector<utility::query_kv_t> list;
  utility::UrlParser::parseKeyValueList(&list, text, true);
  std::vector<std::string> folders;
  utility::UrlParser::parsePath(&folders, text);

  // Each coder pair gives back what it was given.
  if (utility::decodeUrl(utility::encodeUrl(text)) != text)
    abort();
  for (bool plus : {false, true}) {
    if (utility::UrlParser::urlDecode(utility::UrlParser::urlEncode(text, plus), plus) != text)
      abort();
  }
  utility::decodeUrl(text);
  utility::UrlParser::urlDecode(text, true);

  // A host read for trust is one a list entry can name, and it names itself.
  utility::UrlOrigin origin;
  if (utility::ParseUrlOrigin(text, &origin) &&
      !utility::HostMatchesEntry(origin.host, origin.host, utility::HostEntryReach::kHostOnly))
    abort();
  return 0;
}
