// The handler of a local file a page reads through one of the client's hosts. The file is opened once, by the host
// that checked its place, and read once when the request opens (utility/checked_file.h): what was decided of it is
// what the page gets, whatever is put at its path or written into it meanwhile, and a FIFO or a device in its place
// is no file. A picture, told by its content as the page's engine tells it, goes through the gate every picture a
// page gets goes through (utility/page_picture.h) in the decode lanes' background lane, holding its digests only
// until it is decided (one rewritten meanwhile is not served): the page gets the file
// walked whole, the decoder's preview of it, or a failure as for a missing file, so that it keeps what it shows
// without the picture. Any other file is served as it is: at once when it can be held, after a pass on a thread of
// LargePageFileThreads (never the file thread, which every IM call goes through) when it is larger than any
// picture, and cut off should it change while it is read.
#ifndef CEFCLIENT_CEF_CUSTOM_PAGE_FILE_HANDLER_H_
#define CEFCLIENT_CEF_CUSTOM_PAGE_FILE_HANDLER_H_

#include <string>

#include "include/cef_resource_handler.h"
#include "utility/page_picture.h"

class QThreadPool;

namespace cef_custom {

// Pages show avatars at up to 48 pixels and picture thumbnails at 240: twice that keeps their detail on a screen of
// twice the density.
constexpr int kPagePreviewSide = 480;

// Where previews are kept, in the signed-in user's folder.
using utility::kPagePreviewFolder;

// Where the passes over files larger than a picture run; its waitForDone() accounts for every one begun.
QThreadPool* LargePageFileThreads();

// `opened` is the regular file at `path` the host may serve, opened and checked, `mime` the type its name gives.
// Previews are kept in `preview_folder`, made when missing; with none, a picture that needs one is not served.
CefRefPtr<CefResourceHandler> CreatePageFileHandler(utility::PictureFile opened, const std::string& path,
                                                    const std::string& mime, const std::string& preview_folder);

}  // namespace cef_custom

#endif  // CEFCLIENT_CEF_CUSTOM_PAGE_FILE_HANDLER_H_
