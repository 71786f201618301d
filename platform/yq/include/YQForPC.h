/* Usage-tracking SDK: usage and crash events of a desktop application, uploaded to the tracking service.
 * Every function answers 0 when the SDK took the call and -1 when it refused it (not started, or a
 * missing argument). Texts are zero-terminated UTF-8. Calls may come from any thread.
 *
 * Property texts are "key*F*value#L#" repeated, one entry per property. */
#ifndef YQFORPC_H_
#define YQFORPC_H_

#define YQPC_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the SDK. `storage_dir`: where it keeps its files; empty for its default directory. */
YQPC_EXPORT int crossinitYQPC(const char* app_key, const char* storage_dir, const char* app_version,
                              const char* channel);
YQPC_EXPORT int setHttpUploadUrl(const char* url);
/* Stops the SDK; `flag` is reserved and should be 0. */
YQPC_EXPORT int finiYQPC(int flag);
/* A property that every later event carries. */
YQPC_EXPORT int setGlobalProperty(const char* name, const char* value);
YQPC_EXPORT int updateUserAccountAndUserID(const char* account, const char* user_id);
YQPC_EXPORT int originalEvent(const char* event_id, const char* page, const char* arg1, const char* arg2,
                              const char* arg3, const char* properties);
YQPC_EXPORT int pageButtonClicked(const char* page, const char* button, const char* properties);
YQPC_EXPORT int customEvent(const char* page, const char* event, const char* properties);
YQPC_EXPORT int turnOnRealTimeDebug(const char* properties);

#ifdef __cplusplus
}
#endif

#endif /* YQFORPC_H_ */
