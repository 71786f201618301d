/*
 * Holds the process's current context in one pointer, which the constructor sets and the
 * destructor clears.
 */
#include "cefclient/browser/main_context.h"

namespace client_zell {

namespace {

MainContext* g_main_context = nullptr;

}  // namespace

// static
MainContext* MainContext::Get() {
  return g_main_context;
}

MainContext::MainContext() {
  g_main_context = this;
}

MainContext::~MainContext() {
  g_main_context = nullptr;
}

}  // namespace client_zell
