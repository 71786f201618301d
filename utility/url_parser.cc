#include "utility/url_parser.h"

#include <limits>

#include "utility/url_codec.h"

namespace utility {

namespace {

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int StoreInMap(void* obj, std::string key, std::string value) {
  (*static_cast<std::unordered_map<std::string, std::string>*>(obj))[key] = value;
  return 0;
}

int AppendToList(void* obj, std::string key, std::string value) {
  static_cast<std::vector<query_kv_t>*>(obj)->push_back(query_kv_t{key, value});
  return 0;
}

}  // namespace

UrlParser* UrlParser::parseUrl(std::string url) {
  UrlParser* parser = new UrlParser();
  parser->mRawUrl = url;
  parser->parse();
  return parser;
}

void UrlParser::destroy(UrlParser** parser) {
  if (!parser)
    return;
  delete *parser;
  *parser = nullptr;
}

void UrlParser::parse() {
  const std::string& url = mRawUrl;
  size_t pos = url.find_first_not_of(' ');
  if (pos == std::string::npos)
    return;

  if (url[pos] == '/') {
    ++pos;  // a scheme-less "/host/path"
  } else {
    size_t colon = url.find(':', pos);
    if (colon == std::string::npos)
      return;
    scheme = url.substr(pos, colon - pos);
    if (url.compare(colon, 3, "://") != 0)
      return;
    pos = colon + 3;
  }

  size_t stop = url.find_first_of(":/?", pos);
  hostName = url.substr(pos, stop == std::string::npos ? std::string::npos : stop - pos);
  if (stop == std::string::npos)
    return;

  if (url[stop] == ':') {
    pos = stop + 1;
    stop = url.find_first_of("/?", pos);
    port = url.substr(pos, stop == std::string::npos ? std::string::npos : stop - pos);
    if (stop == std::string::npos)
      return;
  }

  if (url[stop] == '/') {
    pos = stop;
    stop = url.find('?', pos);
    path = url.substr(pos, stop == std::string::npos ? std::string::npos : stop - pos);
    if (stop == std::string::npos)
      return;
  }

  // url[stop] is the "?" that starts the query.
  pos = stop + 1;
  size_t hash = url.find('#', pos);
  if (hash == std::string::npos) {
    query = url.substr(pos);
    return;
  }
  query = url.substr(pos, hash - pos);
  fragment = url.substr(hash + 1);
}

size_t UrlParser::parseKeyValue(std::string rawstr, __kv_callback kvcb, void* obj, bool strict) {
  size_t start = rawstr.find_first_not_of(' ');
  if (start == std::string::npos)
    return std::numeric_limits<size_t>::max();

  size_t count = 0;
  std::string key;
  std::string value;
  for (size_t i = start; i <= rawstr.size(); ++i) {
    if (i < rawstr.size() && rawstr[i] == '=') {
      key = rawstr.substr(start, i - start);
      start = i + 1;
    } else if (i == rawstr.size() || rawstr[i] == '&') {
      value = rawstr.substr(start, i - start);
      bool accepted = strict ? (!key.empty() && !value.empty()) : (!key.empty() || !value.empty());
      if (accepted) {
        if (kvcb)
          kvcb(obj, key, value);
        ++count;
      }
      key.clear();
      value.clear();
      start = i + 1;
    }
  }
  return count;
}

size_t UrlParser::parseKeyValueMap(std::unordered_map<std::string, std::string>* kvmap, std::string rawstr,
                                   bool strict) {
  return parseKeyValue(rawstr, &StoreInMap, kvmap, strict);
}

size_t UrlParser::parseKeyValueList(std::vector<query_kv_t>* kvvec, std::string rawstr, bool strict) {
  return parseKeyValue(rawstr, &AppendToList, kvvec, strict);
}

int UrlParser::parsePath(std::vector<std::string>* folders, std::string pathstr) {
  if (!pathstr.empty() && pathstr[0] == '/') {
    size_t start = 1;
    while (start < pathstr.size()) {
      size_t slash = pathstr.find('/', start);
      if (slash == std::string::npos) {
        folders->push_back(pathstr.substr(start));
        break;
      }
      folders->push_back(pathstr.substr(start, slash - start));
      start = slash + 1;
    }
  }
  return static_cast<int>(folders->size());
}

std::string UrlParser::kvMap2Url(const UrlParser* parser, const std::unordered_map<std::string, std::string>& kvmap) {
  std::string url = parser->scheme + "://" + parser->hostName;
  if (!parser->port.empty())
    url += ":" + parser->port;
  url += parser->path;
  if (!kvmap.empty()) {
    url += "?";
    bool first = true;
    for (const auto& kv : kvmap) {
      if (!first)
        url += "&";
      first = false;
      url += kv.first + "=" + kv.second;
    }
  }
  if (!parser->fragment.empty())
    url += "#" + parser->fragment;
  return url;
}

std::string UrlParser::urlEncode(std::string s, bool bencode_space_as_plus) {
  std::string out;
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    if (IsAsciiAlnum(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ' && bencode_space_as_plus) {
      out.push_back('+');
    } else if (c == ' ') {
      out.push_back(' ');
    } else {
      url_internal::AppendPercentEscape(c, &out);
    }
  }
  return out;
}

std::string UrlParser::urlDecode(std::string str, bool bencode_space_as_plus) {
  std::string out;
  out.reserve(str.size());
  for (size_t i = 0; i < str.size(); ++i) {
    char c = str[i];
    if (c == '+') {
      out.push_back(bencode_space_as_plus ? ' ' : '+');
    } else if (c == '%') {
      if (i + 2 >= str.size())
        return std::string();
      int high = url_internal::HexDigitValue(str[i + 1]);
      int low = url_internal::HexDigitValue(str[i + 2]);
      if (high < 0 || low < 0)
        return std::string();
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace utility
