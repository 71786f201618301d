#include "cefclient/cef_custom/page_file_handler.h"

#include <sys/stat.h>

#include <atomic>
#include <utility>

#include <QByteArray>
#include <QSize>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "cefclient/cef_custom/client_scheme_handler.h"
#include "include/cef_stream.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "utility/md5_hash.h"
#include "utility/page_picture.h"
#include "utility/picture_decode_lanes.h"

namespace cef_custom {

namespace {

// A preview per file, size, change time and side: a file written again gets a new one.
std::string PreviewPath(const std::string& file, const std::string& folder) {
  struct stat info;
  if (folder.empty() || stat(file.c_str(), &info) != 0)
    return std::string();
  const std::string key = file + '\n' + std::to_string(info.st_size) + '\n' + std::to_string(info.st_mtim.tv_sec) +
                          '.' + std::to_string(info.st_mtim.tv_nsec);
  return folder + "/" + utility::Md5Hash::GetMD5(key, false) + "-" + std::to_string(kPagePreviewSide) + ".png";
}

class PageFileHandler : public CefResourceHandler {
 public:
  PageFileHandler(std::string file, std::string mime, std::string preview_folder)
      : file_(std::move(file)), mime_(std::move(mime)), preview_folder_(std::move(preview_folder)) {}

  bool Open(CefRefPtr<CefRequest>, bool& handle_request, CefRefPtr<CefCallback> callback) override {
    handle_request = false;
    CefRefPtr<PageFileHandler> self(this);
    // Decided in the lane of the pictures screens show unasked: a decode holds back no page load on the IO thread,
    // nor anything the user opened.
    utility::StartPictureDecode(utility::DecodeLane::kBackground, [self, callback] {
      // A request the page dropped while it waited is not decided.
      if (!self->cancelled_)
        self->Decide();
      if (!callback)
        return;
      if (self->cancelled_)
        callback->Cancel();
      else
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

  void Cancel() override { cancelled_ = true; }

 private:
  void Decide() {
    const QByteArray format = utility::PagePictureFormat(file_);
    // A page's engine takes a vector picture by its type alone: the file's name may give it.
    if (format.isEmpty() && mime_ != "image/svg+xml" && GetMimeType(file_) != "image/svg+xml") {
      Serve(file_, mime_);
      return;
    }
    std::string folder = preview_folder_;
    if (!folder.empty() && !base::CreateDirectory(base::FilePath(folder)))
      folder.clear();
    const utility::PagePictureFile shown =
        utility::PagePicture(file_, QSize(kPagePreviewSide, kPagePreviewSide), PreviewPath(file_, folder));
    if (!shown.shown()) {
      LOG(WARNING) << "page picture not served, "
                   << (shown.kind == utility::PagePictureFile::Kind::kUnknown ? "sides unknown" : "refused");
      return;
    }
    Serve(shown.path, shown.kind == utility::PagePictureFile::Kind::kOriginal ? "image/" + format.toStdString()
                                                                              : std::string("image/png"));
  }

  void Serve(const std::string& path, const std::string& mime) {
    CefRefPtr<CefStreamReader> reader = CefStreamReader::CreateForFile(path);
    if (reader)
      served_ = new CefStreamResourceHandler(mime, reader);
  }

  const std::string file_;
  const std::string mime_;
  const std::string preview_folder_;
  std::atomic<bool> cancelled_{false};
  CefRefPtr<CefResourceHandler> served_;  // set on the gate's thread before the page is told to go on

  IMPLEMENT_REFCOUNTING(PageFileHandler);
};

}  // namespace

CefRefPtr<CefResourceHandler> CreatePageFileHandler(const std::string& file, const std::string& mime,
                                                    const std::string& preview_folder) {
  return new PageFileHandler(file, mime, preview_folder);
}

}  // namespace cef_custom
