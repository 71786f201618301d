// Plain types shared by the runtime's C and C++ interfaces.
#ifndef CEF_INCLUDE_INTERNAL_CEF_TYPES_H_
#define CEF_INCLUDE_INTERNAL_CEF_TYPES_H_

// The runtime's named threads. TID_FILE is the old name of the file-background thread: both name one
// sequence.
typedef enum {
  // The browser process's main thread; here the application's main thread, pumped by CefDoMessageLoopWork.
  TID_UI,
  // Blocking file work, one task at a time in posting order.
  TID_FILE_BACKGROUND,
  TID_FILE = TID_FILE_BACKGROUND,
  // Network and inter-process messages.
  TID_IO,
} cef_thread_id_t;

// Kinds of the runtime's values.
typedef enum {
  VTYPE_INVALID = 0,
  VTYPE_NULL,
  VTYPE_BOOL,
  VTYPE_INT,
  VTYPE_DOUBLE,
  VTYPE_STRING,
  VTYPE_BINARY,
  VTYPE_DICTIONARY,
  VTYPE_LIST,
} cef_value_type_t;

#endif  // CEF_INCLUDE_INTERNAL_CEF_TYPES_H_
