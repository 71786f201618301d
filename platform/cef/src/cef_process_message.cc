/*
 * Creates named messages and copies one by setting each argument of a new message at its original
 * index.
 */
#include "include/cef_process_message.h"

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  return new CefProcessMessage(name);
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Copy() const {
  CefRefPtr<CefProcessMessage> copy = Create(name_);
  for (size_t i = 0; i < arguments_->GetSize(); ++i)
    copy->arguments_->SetValue(i, arguments_->GetValue(i));
  return copy;
}
