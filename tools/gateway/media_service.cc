#include "tools/gateway/media_service.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <utility>

#include "tools/gateway/gateway_signature.h"

namespace gateway {

namespace {

void AppendBigEndian(std::string* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<char>((value >> shift) & 0xff));
}

void AppendChunk(std::string* png, const char type[4], const std::string& data) {
  AppendBigEndian(png, static_cast<uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  png->append(typed);
  AppendBigEndian(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

}  // namespace

MediaService::MediaService(GatewayServer& server) {
  server.RoutePrefix(kPathPrefix, Check::kNone, [this](const ReceivedRequest& request) { return OnDownload(request); });
}

void MediaService::Put(const std::string& file, std::string bytes, std::string content_type) {
  std::lock_guard<std::mutex> hold(mutex_);
  items_[file] = Item{std::move(bytes), std::move(content_type)};
}

void MediaService::ServeUploads(std::string folder) {
  std::lock_guard<std::mutex> hold(mutex_);
  uploads_ = std::move(folder);
}

// static
int64_t MediaService::UploadSequence(const std::string& id_text) {
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char c : id_text) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const char* at = c ? strchr(alphabet, c) : nullptr;
    if (!at)
      return -1;
    bits = bits << 6 | static_cast<uint32_t>(at - alphabet);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<char>((bits >> count) & 0xff));
    }
  }
  // Leftover bits of a whole text are zero and fewer than a byte; a text of 4n+1 characters is none.
  if (id_text.size() % 4 == 1 || (bits & ((1u << count) - 1)) != 0)
    return -1;
  // A two-item array of integers, each in its shortest MessagePack form, and nothing after it.
  size_t at = 0;
  auto integer = [&](int64_t* value) {
    if (at >= bytes.size())
      return false;
    const unsigned char lead = static_cast<unsigned char>(bytes[at++]);
    size_t width = 0;
    bool is_signed = false;
    if (lead <= 0x7f) {
      *value = lead;
      return true;
    }
    if (lead >= 0xe0) {
      *value = static_cast<int8_t>(lead);
      return true;
    }
    if (lead >= 0xcc && lead <= 0xcf) {
      width = size_t{1} << (lead - 0xcc);
    } else if (lead >= 0xd0 && lead <= 0xd3) {
      width = size_t{1} << (lead - 0xd0);
      is_signed = true;
    } else {
      return false;
    }
    if (bytes.size() - at < width)
      return false;
    uint64_t raw = 0;
    for (size_t i = 0; i < width; ++i)
      raw = raw << 8 | static_cast<unsigned char>(bytes[at++]);
    if (is_signed && width < 8 && (raw >> (8 * width - 1)) != 0)
      raw |= ~uint64_t{0} << (8 * width);
    *value = static_cast<int64_t>(raw);
    return is_signed || raw <= static_cast<uint64_t>(INT64_MAX);
  };
  int64_t type = 0;
  int64_t sequence = 0;
  if (bytes.empty() || static_cast<unsigned char>(bytes[at++]) != 0x92 || !integer(&type) || !integer(&sequence) ||
      at != bytes.size() || sequence < 0) {
    return -1;
  }
  return sequence;
}

Reply MediaService::OnDownload(const ReceivedRequest& request) const {
  std::string file;
  if (request.method != "GET" || !PercentDecode(request.path.substr(sizeof(kPathPrefix) - 1), file))
    return Reply::Bytes("", 404);
  std::lock_guard<std::mutex> hold(mutex_);
  auto found = items_.find(file);
  if (found == items_.end() && !uploads_.empty()) {
    // The id is the name up to its first ".", less up to two "_<number>" of the picture's size; Base64url has
    // "_" too, so each candidate is tried. A media type without a file type text (an .xlsx, .pptx or .pdf) is
    // asked for under the identifier itself, "@" and all, with nothing added.
    const bool whole_identifier = !file.empty() && file[0] == '@';
    std::string id = whole_identifier ? file.substr(1) : file.substr(0, file.find('.'));
    for (int strip = 0; strip <= (whole_identifier ? 0 : 2); ++strip) {
      const int64_t sequence = UploadSequence(id);
      if (sequence >= 0) {
        const std::string stored = uploads_ + "/" + std::to_string(sequence);
        std::error_code ec;
        if (std::filesystem::is_regular_file(stored, ec))
          return Reply::File(stored);
      }
      if (id.rfind('_') == std::string::npos)
        break;
      id.erase(id.rfind('_'));
    }
  }
  if (found == items_.end())
    return Reply::Bytes("", 404);
  Reply reply = Reply::Bytes(found->second.bytes);
  reply.content_type = found->second.content_type;
  return reply;
}

std::string MediaService::AvatarPng(int size, uint32_t background, uint32_t figure) {
  if (size < 1 || size > 1024)
    return std::string();
  // Rows of filter byte 0 and RGB pixels: a disc for the head, the top of a larger disc for the shoulders.
  const double head_x = size / 2.0, head_y = size * 0.38, head_r = size * 0.2;
  const double body_y = size * 1.05, body_r = size * 0.42;
  std::string raw;
  raw.reserve(static_cast<size_t>(size) * (1 + 3 * size));
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);
    for (int x = 0; x < size; ++x) {
      const double dx = x + 0.5 - head_x;
      const double head_dy = y + 0.5 - head_y;
      const double body_dy = y + 0.5 - body_y;
      const bool on_figure =
          dx * dx + head_dy * head_dy <= head_r * head_r || dx * dx + body_dy * body_dy <= body_r * body_r;
      const uint32_t colour = on_figure ? figure : background;
      raw.push_back(static_cast<char>((colour >> 16) & 0xff));
      raw.push_back(static_cast<char>((colour >> 8) & 0xff));
      raw.push_back(static_cast<char>(colour & 0xff));
    }
  }
  uLongf packed_size = compressBound(raw.size());
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                raw.size(), Z_BEST_COMPRESSION) != Z_OK) {
    return std::string();
  }
  packed.resize(packed_size);

  std::string header;
  AppendBigEndian(&header, static_cast<uint32_t>(size));
  AppendBigEndian(&header, static_cast<uint32_t>(size));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, deflate, adaptive filters, no interlace
  std::string png("\x89PNG\r\n\x1a\n", 8);
  AppendChunk(&png, "IHDR", header);
  AppendChunk(&png, "IDAT", packed);
  AppendChunk(&png, "IEND", std::string());
  return png;
}

}  // namespace gateway
