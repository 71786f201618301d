#ifndef CEF_INCLUDE_CEF_APP_H_
#define CEF_INCLUDE_CEF_APP_H_

// Runs, on the calling thread, the UI-thread tasks that are runnable when it is called; tasks they post wait
// for the next call. Must be called on the UI thread (the application's main thread); elsewhere it does
// nothing.
void CefDoMessageLoopWork();

#endif  // CEF_INCLUDE_CEF_APP_H_
