// Settings of an off-screen renderer.
#ifndef CEFCLIENT_BROWSER_OSR_RENDERER_SETTINGS_H_
#define CEFCLIENT_BROWSER_OSR_RENDERER_SETTINGS_H_

#include "include/internal/cef_types.h"

namespace client {

// Holds the plain option values for off-screen rendering, each defaulted to off or zero, so a
// caller sets just what it needs.
struct OsrRendererSettings {
  bool show_update_rect = false;
  cef_color_t background_color = 0;
  bool shared_texture_enabled = false;
  bool external_begin_frame_enabled = false;
  int begin_frame_rate = 0;
};

}  // namespace client

#endif  // CEFCLIENT_BROWSER_OSR_RENDERER_SETTINGS_H_
