// Plain value types of the runtime: geometry, time, settings and events. String members are CefStrings,
// copied with the struct.
#ifndef CEF_INCLUDE_INTERNAL_CEF_TYPES_WRAPPERS_H_
#define CEF_INCLUDE_INTERNAL_CEF_TYPES_WRAPPERS_H_

#include <cstdint>
#include <ctime>

#include "include/internal/cef_string.h"
#include "include/internal/cef_types.h"

struct CefPoint {
  int x = 0, y = 0;
  CefPoint() = default;
  CefPoint(int x, int y) : x(x), y(y) {}
  void Set(int new_x, int new_y) { x = new_x, y = new_y; }
  bool operator==(const CefPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const CefPoint& o) const { return !(*this == o); }
};

struct CefRect {
  int x = 0, y = 0, width = 0, height = 0;
  CefRect() = default;
  CefRect(int x, int y, int width, int height) : x(x), y(y), width(width), height(height) {}
  void Set(int new_x, int new_y, int new_width, int new_height) {
    x = new_x, y = new_y, width = new_width, height = new_height;
  }
  // A negative size counts as empty too. Equality ignores this: two empty rectangles at different
  // positions are unequal.
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  // Half-open on both axes: with x 10 and width 5, 10 to 14 are inside and 15 is not, so adjacent
  // rectangles share no point and an empty one contains none. x + width and y + height must fit in
  // an int.
  bool Contains(int point_x, int point_y) const {
    return point_x >= x && point_x < x + width && point_y >= y && point_y < y + height;
  }
  bool operator==(const CefRect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
  bool operator!=(const CefRect& o) const { return !(*this == o); }
};

struct CefSize {
  int width = 0, height = 0;
  CefSize() = default;
  CefSize(int width, int height) : width(width), height(height) {}
  void Set(int new_width, int new_height) { width = new_width, height = new_height; }
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  bool operator==(const CefSize& o) const { return width == o.width && height == o.height; }
  bool operator!=(const CefSize& o) const { return !(*this == o); }
};

struct CefRange {
  int from = 0, to = 0;
  CefRange() = default;
  // The ends are stored as given; nothing orders them, so from may exceed to.
  CefRange(int from, int to) : from(from), to(to) {}
  void Set(int new_from, int new_to) { from = new_from, to = new_to; }
  bool operator==(const CefRange& o) const { return from == o.from && to == o.to; }
  bool operator!=(const CefRange& o) const { return !(*this == o); }
};

// A UTC calendar time; GetDoubleT/SetDoubleT convert to and from seconds since the epoch, milliseconds kept.
struct CefTime {
  // A default-constructed time is all zeros, which is no calendar date, since months and days of
  // the month start at 1.
  int year = 0;
  int month = 0;  // 1 to 12
  int day_of_week = 0;
  int day_of_month = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  CefTime() = default;
  // Explicit, so that a plain integer does not turn into a time unnoticed.
  explicit CefTime(time_t r) { SetTimeT(r); }

  void SetTimeT(time_t r);
  time_t GetTimeT() const;
  // Carries the fraction that SetTimeT cannot: 1.5 is one second after the epoch with millisecond
  // 500.
  void SetDoubleT(double seconds);
  double GetDoubleT() const;
  void Now();
};

struct CefDraggableRegion {
  CefRect bounds;
  int draggable = 0;
};

struct CefPopupFeatures {
  // Each Set flag tells whether its number was given, so that a requested x of 0 differs from no
  // request; read the number only when its flag is nonzero.
  int x = 0, xSet = 0, y = 0, ySet = 0, width = 0, widthSet = 0, height = 0, heightSet = 0;
  // These start at 1, so an untouched struct asks for a window with its bars shown.
  int menuBarVisible = 1, statusBarVisible = 1, toolBarVisible = 1, scrollbarsVisible = 1;
};

struct CefKeyEvent {
  cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
  // EVENTFLAG_* bits joined with "|".
  uint32_t modifiers = 0;
  int windows_key_code = 0;
  int native_key_code = 0;
  int is_system_key = 0;
  // One UTF-16 unit, so a character above U+FFFF does not fit in a single event.
  char16_t character = 0;
  char16_t unmodified_character = 0;
  int focus_on_editable_field = 0;
};

struct CefSettings {
  int no_sandbox = 0;
  CefString browser_subprocess_path;
  int multi_threaded_message_loop = 0;
  int external_message_pump = 0;
  int windowless_rendering_enabled = 0;
  int command_line_args_disabled = 0;
  CefString cache_path;
  CefString root_cache_path;
  CefString user_data_path;
  int persist_session_cookies = 0;
  int persist_user_preferences = 0;
  CefString user_agent;
  CefString product_version;
  CefString locale;
  CefString log_file;
  cef_log_severity_t log_severity = LOGSEVERITY_DEFAULT;
  CefString javascript_flags;
  CefString resources_dir_path;
  CefString locales_dir_path;
  int pack_loading_disabled = 0;
  int remote_debugging_port = 0;
  int uncaught_exception_stack_size = 0;
  int ignore_certificate_errors = 0;
  // ARGB, so 0 has alpha 0 and is not opaque black, which is 0xFF000000.
  cef_color_t background_color = 0;
  CefString accept_language_list;
  CefString application_client_id_for_file_scanning;
};

struct CefBrowserSettings {
  int windowless_frame_rate = 0;
  CefString standard_font_family;
  CefString default_encoding;
  int default_font_size = 0;
  // These three-way fields start at STATE_DEFAULT, so turning a feature off takes an explicit
  // STATE_DISABLED.
  cef_state_t javascript = STATE_DEFAULT;
  cef_state_t javascript_access_clipboard = STATE_DEFAULT;
  cef_state_t local_storage = STATE_DEFAULT;
  cef_state_t plugins = STATE_DEFAULT;
  cef_state_t web_security = STATE_DEFAULT;
  cef_state_t webgl = STATE_DEFAULT;
  cef_color_t background_color = 0;
  CefString accept_language_list;
};

// Repeats some names from CefSettings for a single request context; the struct holds no link to a
// CefSettings, so its fields start at their own defaults.
struct CefRequestContextSettings {
  CefString cache_path;
  int persist_session_cookies = 0;
  int persist_user_preferences = 0;
  int ignore_certificate_errors = 0;
  CefString accept_language_list;
};

#endif  // CEF_INCLUDE_INTERNAL_CEF_TYPES_WRAPPERS_H_
