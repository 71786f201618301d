# VONMIR_SANITIZE=address builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# VONMIR_SANITIZE=thread with ThreadSanitizer. tools/sanitize.sh builds and runs the tests that way.
set(VONMIR_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, address (with undefined) or thread")
set_property(CACHE VONMIR_SANITIZE PROPERTY STRINGS "" address thread)
if(VONMIR_SANITIZE STREQUAL "address")
  # Without the vptr check: GCC 12 miscompiles a call through a member function pointer under it (the caller's
  # registers come back clobbered).
  set(vonmir_sanitize_flags -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer)
elseif(VONMIR_SANITIZE STREQUAL "thread")
  set(vonmir_sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT VONMIR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VONMIR_SANITIZE must be empty, address or thread, not '${VONMIR_SANITIZE}'")
endif()
if(vonmir_sanitize_flags)
  add_compile_options(${vonmir_sanitize_flags})
  add_link_options(${vonmir_sanitize_flags})
endif()
