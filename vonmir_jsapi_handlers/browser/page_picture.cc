/*
 * Adds the current user's previews folder to a picture request and leaves the work to the shared
 * utility function.
 */
#include "vonmir_jsapi_handlers/browser/page_picture.h"

#include "biz/application/app_context.h"

namespace client_zell {
namespace jsapi_handler {

PagePictureFile PagePicture(const std::string& path, const QSize& shown) {
  const base::FilePath user = biz::AppContext::Instance().app_current_user_data_path();
  // Without a user data path the folder stays empty, and never becomes a bare relative name.
  const std::string previews = user.empty() ? std::string() : user.Append(utility::kPagePreviewFolder).value();
  return utility::PagePicture(path, shown, previews);
}

}  // namespace jsapi_handler
}  // namespace client_zell
