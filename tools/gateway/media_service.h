// The media server's download side on a local GatewayServer: GET "/xvmedia/<file>" serves the bytes put in
// under that file name, to anyone, as the media server does for pictures it holds; any other name is 404.
// A media id the client cannot decode (such as the demo accounts' "@demo-avatar") is asked for under the id
// itself, whatever the rendition. With a folder of the IM server program's uploads, the ids it gives ("@" and
// Base64url of the MessagePack array [type, sequence]) are served from that folder's file <sequence>, under every
// name the client makes of them: the Base64url text with a file type ("<id>.pdf"), with the picture's size and a
// rendition ("<id>_<width>_<height>.jpg_720x720.jpg", "<id>.qbsprivate_...") or the identifier itself ("@<id>",
// for the media types without a file type text: .xlsx, .pptx and .pdf files). The client sends nothing but the
// name with a download, so the name is what admits it: a sequence is 63 random bits the IM server hands only to
// the uploader and in the messages that carry the file, and no id can be guessed or walked from another.
#ifndef TOOLS_GATEWAY_MEDIA_SERVICE_H_
#define TOOLS_GATEWAY_MEDIA_SERVICE_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "tools/gateway/gateway_server.h"

namespace gateway {

class MediaService {
 public:
  static constexpr char kPathPrefix[] = "/xvmedia/";

  // Installs the route on `server`, which must outlive this object's use.
  explicit MediaService(GatewayServer& server);
  MediaService(const MediaService&) = delete;
  MediaService& operator=(const MediaService&) = delete;

  // Serves `bytes` under `file`, which clients may send percent-encoded.
  void Put(const std::string& file, std::string bytes, std::string content_type = "image/png");
  // Serves the IM server program's uploads kept in `folder` (read at each request: it may not exist yet).
  void ServeUploads(std::string folder);
  // The sequence number of an IM server media id's Base64url text (without "@"), or -1.
  static int64_t UploadSequence(const std::string& id_text);

  // A square avatar PNG, `size` pixels a side (1 to 1024): a head and shoulders in `figure` on `background`,
  // both 0xRRGGBB.
  static std::string AvatarPng(int size, uint32_t background, uint32_t figure);

 private:
  struct Item {
    std::string bytes;
    std::string content_type;
  };

  Reply OnDownload(const ReceivedRequest& request) const;

  mutable std::mutex mutex_;
  std::map<std::string, Item> items_;
  std::string uploads_;
};

}  // namespace gateway

#endif  // TOOLS_GATEWAY_MEDIA_SERVICE_H_
