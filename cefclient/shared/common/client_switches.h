// Switches of the web runtime host, read from the runtime's global command line.
#ifndef CEFCLIENT_SHARED_COMMON_CLIENT_SWITCHES_H_
#define CEFCLIENT_SHARED_COMMON_CLIENT_SWITCHES_H_

namespace client {
namespace switches {

extern const char kMultiThreadedMessageLoop[];
extern const char kExternalMessagePump[];
extern const char kCachePath[];
// An empty value counts as no switch at all, so the default page is used.
extern const char kUrl[];
extern const char kOffScreenRenderingEnabled[];
extern const char kOffScreenFrameRate[];
// Works only with off-screen rendering, where it makes the browser's background colour 0.
extern const char kTransparentPaintingEnabled[];
extern const char kShowUpdateRect[];
extern const char kSharedTextureEnabled[];
extern const char kExternalBeginFrameEnabled[];
extern const char kMouseCursorChangeDisabled[];
extern const char kOffline[];
extern const char kRequestContextPerBrowser[];
extern const char kRequestContextSharedCache[];
// A colour name in any letter case; an unknown name means white, or 0 when views are in use.
extern const char kBackgroundColor[];
extern const char kEnableGPU[];
extern const char kFilterURL[];
// Dropped with a logged error when off-screen rendering is also asked for.
extern const char kUseViews[];
// Changes the default page only together with use-views, and an explicit url still wins.
extern const char kHideFrame[];
extern const char kHideControls[];
extern const char kHideTopMenu[];
extern const char kWidevineCdmPath[];
extern const char kSslClientCertificate[];
extern const char kCRLSetsPath[];
extern const char kLoadExtension[];
extern const char kNoActivate[];

}  // namespace switches
}  // namespace client

#endif  // CEFCLIENT_SHARED_COMMON_CLIENT_SWITCHES_H_
