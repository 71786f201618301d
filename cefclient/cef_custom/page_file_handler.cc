#include "cefclient/cef_custom/page_file_handler.h"

#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include <QByteArray>
#include <QSize>

#include "base/logging.h"
#include "cefclient/cef_custom/client_scheme_handler.h"
#include "include/cef_stream.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "utility/picture_decode_lanes.h"
#include "utility/picture_file.h"
#include "utility/picture_walk.h"

namespace cef_custom {

namespace {

// The bytes of an opened file, read from its own position with pread: the descriptor is the one the gate read, and
// no more of it than it held then, whatever is written into the file meanwhile.
class DescriptorReader : public CefReadHandler {
 public:
  explicit DescriptorReader(utility::PictureFile file) : file_(std::move(file)) {}

  size_t Read(void* ptr, size_t size, size_t n) override {
    if (size == 0 || n == 0)
      return 0;
    size_t got = 0;
    const int64_t left = std::max<int64_t>(file_.size() - position_, 0);
    const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size * n), left));
    if (want < size * n)
      ended_ = true;
    auto* into = static_cast<char*>(ptr);
    while (got < want) {
      const ssize_t read = pread(file_.fd(), into + got, want - got, position_ + static_cast<int64_t>(got));
      if (read < 0 && errno == EINTR)
        continue;
      if (read <= 0) {
        ended_ = true;
        break;
      }
      got += static_cast<size_t>(read);
    }
    const size_t items = got / size;
    position_ += static_cast<int64_t>(items * size);
    return items;
  }
  int Seek(int64_t offset, int whence) override {
    const int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : file_.size();
    if (from + offset < 0)
      return -1;
    position_ = from + offset;
    ended_ = false;
    return 0;
  }
  int64_t Tell() override { return position_; }
  int Eof() override { return ended_ ? 1 : 0; }
  bool MayBlock() override { return true; }

 private:
  const utility::PictureFile file_;
  int64_t position_ = 0;
  bool ended_ = false;

  IMPLEMENT_REFCOUNTING(DescriptorReader);
};

CefRefPtr<CefResourceHandler> Served(utility::PictureFile file, const std::string& mime) {
  return new CefStreamResourceHandler(mime, CefStreamReader::CreateForHandler(new DescriptorReader(std::move(file))));
}

class PageFileHandler : public CefResourceHandler {
 public:
  PageFileHandler(utility::PictureFile opened, std::string file, std::string mime, std::string preview_folder)
      : opened_(std::move(opened)),
        file_(std::move(file)),
        mime_(std::move(mime)),
        preview_folder_(std::move(preview_folder)) {}

  // A request dropped while its picture waits in the lane is decided all the same: the runtime asks nothing of it
  // then, and its preview is kept for the next.
  bool Open(CefRefPtr<CefRequest>, bool& handle_request, CefRefPtr<CefCallback> callback) override {
    handle_request = true;
    utility::PictureFile opened = std::move(opened_);
    if (!opened.opened())
      return true;
    const QByteArray format = utility::PagePictureFormat(opened.Read(0, utility::kPagePictureLead));
    // A page's engine takes a vector picture by its type alone: the file's name may give it.
    const bool vector = mime_ == "image/svg+xml" || GetMimeType(file_) == "image/svg+xml";
    if (format.isEmpty() && !vector) {
      served_ = Served(std::move(opened), mime_);
      return true;
    }
    if (vector) {
      LOG(WARNING) << "page picture not served, a vector picture";
      return true;
    }
    // Decided in the lane of the pictures screens show unasked: a decode holds back no page load on the IO thread,
    // nor anything the user opened.
    handle_request = false;
    CefRefPtr<PageFileHandler> self(this);
    auto picture = std::make_shared<utility::PictureFile>(std::move(opened));
    utility::StartPictureDecode(utility::DecodeLane::kBackground, [self, callback, picture] {
      self->Decide(std::move(*picture));
      if (callback)
        callback->Continue();
    });
    return true;
  }

  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length, CefString& redirect) override {
    if (served_) {
      served_->GetResponseHeaders(response, response_length, redirect);
      return;
    }
    response->SetStatus(404);
    response->SetError(ERR_FILE_NOT_FOUND);
    response_length = 0;
  }

  bool Read(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefResourceReadCallback> callback) override {
    bytes_read = 0;
    return served_ && served_->Read(data_out, bytes_to_read, bytes_read, callback);
  }

  void Cancel() override {}

 private:
  void Decide(utility::PictureFile picture) {
    utility::PagePictureFile shown =
        utility::PagePicture(std::move(picture), file_, QSize(kPagePreviewSide, kPagePreviewSide), preview_folder_);
    if (!shown.shown()) {
      LOG(WARNING) << "page picture not served, "
                   << (shown.kind == utility::PagePictureFile::Kind::kUnknown ? "sides unknown" : "refused");
      return;
    }
    served_ = Served(std::move(shown.served), "image/" + shown.format.toStdString());
  }

  utility::PictureFile opened_;  // until the request opens
  const std::string file_;
  const std::string mime_;
  const std::string preview_folder_;
  CefRefPtr<CefResourceHandler> served_;  // set before the page is told to go on

  IMPLEMENT_REFCOUNTING(PageFileHandler);
};

}  // namespace

CefRefPtr<CefResourceHandler> CreatePageFileHandler(utility::PictureFile opened, const std::string& path,
                                                    const std::string& mime, const std::string& preview_folder) {
  return new PageFileHandler(std::move(opened), path, mime, preview_folder);
}

}  // namespace cef_custom
