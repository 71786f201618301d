/*
 * Sorts page actions by code and replies by setting a property; the returned bool says just
 * whether the code was recognised.
 */
#include "vonmir_mvvm/ui_vm/about_view_model.h"

#include <memory>

#include "include/wrapper/cef_helpers.h"

namespace client_zell {

namespace {

const char kCheckVersion[] = "check_version";

}  // namespace

AboutViewModel::~AboutViewModel() = default;

bool AboutViewModel::actionImpl(int action, VariantPtr value) {
  CEF_REQUIRE_UI_THREAD();
  if (action == about_view_mode::kActionCheckVersion)
    return checkVersion(value);
  return false;
}

void AboutViewModel::activate() {
  ViewModel::activate();
  setProperty(kCheckVersion, nullptr, true);
}

void AboutViewModel::inactivate() {
  ViewModel::inactivate();
}

// `value` is never read, so null or a value of another shape gets the same answer.
bool AboutViewModel::checkVersion(VariantPtr value) {
  auto version = std::make_shared<Variant>(Variant::Map());
  (*version)["version"] = Variant("test");
  setProperty(kCheckVersion, version, true);
  return true;
}

}  // namespace client_zell
