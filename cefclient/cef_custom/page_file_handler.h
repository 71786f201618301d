// The handler of a local file a page reads through one of the client's hosts. A picture, told by its content, goes
// through the gate every picture a page gets goes through (utility/page_picture.h) in the decode lanes' background
// lane (utility/picture_decode_lanes.h), never on the runtime's IO thread: the page gets the file, a preview of it, or
// a failure as for a missing file, so that it keeps what it shows without the picture. Any other file is served as it
// is.
#ifndef CEFCLIENT_CEF_CUSTOM_PAGE_FILE_HANDLER_H_
#define CEFCLIENT_CEF_CUSTOM_PAGE_FILE_HANDLER_H_

#include <string>

#include "include/cef_resource_handler.h"

namespace cef_custom {

// Pages show avatars at up to 48 pixels and picture thumbnails at 240: twice that keeps their detail on a screen of
// twice the density.
constexpr int kPagePreviewSide = 480;

// Where previews are kept, in the signed-in user's folder.
constexpr char kPagePreviewFolder[] = "page_previews";

// `file` is a regular file the host may serve, `mime` the type its name gives. Previews are kept in
// `preview_folder`, made when missing; with none, a picture that needs one is not served.
CefRefPtr<CefResourceHandler> CreatePageFileHandler(const std::string& file, const std::string& mime,
                                                    const std::string& preview_folder);

}  // namespace cef_custom

#endif  // CEFCLIENT_CEF_CUSTOM_PAGE_FILE_HANDLER_H_
