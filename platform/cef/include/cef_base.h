/*
 * Gives runtime objects an intrusive reference count: an abstract interface, an atomic counter,
 * and a macro that joins the two in a concrete class. Calls on the interface go through the
 * macro's overrides to the counter. The Release that takes the count to zero also deletes the
 * object.
 */
#ifndef CEF_INCLUDE_CEF_BASE_H_
#define CEF_INCLUDE_CEF_BASE_H_

#include <atomic>

#include "include/internal/cef_ptr.h"
#include "include/internal/cef_string.h"
#include "include/internal/cef_types.h"
#include "include/internal/cef_types_wrappers.h"

// Base of every reference-counted runtime class; implement it with IMPLEMENT_REFCOUNTING.
class CefBaseRefCounted {
 public:
  virtual void AddRef() const = 0;
  // True when this was the last reference and the object is gone.
  virtual bool Release() const = 0;
  virtual bool HasOneRef() const = 0;
  virtual bool HasAtLeastOneRef() const = 0;

 protected:
  // Protected, so that outside code ends an object's life through Release and not by deleting a
  // base pointer.
  virtual ~CefBaseRefCounted() {}
};

// A thread-safe reference count.
class CefRefCount {
 public:
  CefRefCount() = default;
  CefRefCount(const CefRefCount&) = delete;
  CefRefCount& operator=(const CefRefCount&) = delete;

  void AddRef() const { ref_count_.fetch_add(1, std::memory_order_relaxed); }
  // fetch_sub returns the value before the subtraction, so 1 means the last reference went.
  // Acquire-release order makes other threads' earlier writes visible before the delete.
  bool Release() const { return ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  bool HasOneRef() const { return ref_count_.load(std::memory_order_acquire) == 1; }
  bool HasAtLeastOneRef() const { return ref_count_.load(std::memory_order_acquire) >= 1; }

 private:
  // Starts at 0: a new object has no owner until the first AddRef.
  mutable std::atomic<int> ref_count_{0};
};

// Use it at the end of a class: it leaves the access private, and the user supplies the closing
// semicolon.
#define IMPLEMENT_REFCOUNTING(ClassName)          \
 public:                                          \
  void AddRef() const override {                  \
    ref_count_.AddRef();                          \
  }                                               \
  bool Release() const override {                 \
    if (ref_count_.Release()) {                   \
      delete static_cast<const ClassName*>(this); \
      return true;                                \
    }                                             \
    return false;                                 \
  }                                               \
  bool HasOneRef() const override {               \
    return ref_count_.HasOneRef();                \
  }                                               \
  bool HasAtLeastOneRef() const override {        \
    return ref_count_.HasAtLeastOneRef();         \
  }                                               \
                                                  \
 private:                                         \
  CefRefCount ref_count_

#endif  // CEF_INCLUDE_CEF_BASE_H_
