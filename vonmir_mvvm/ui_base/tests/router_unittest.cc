/*
 * Checks the registry that turns view-model names into objects. Each test calls
 * ViewModeCreator::Instance() before it asks ViewModeFactory for anything, then looks at what the
 * factory returns for known names, for near misses and after an attempt to register a name twice.
 */
#include "vonmir_mvvm/ui_base/router.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {
namespace {

// Names are matched exactly as spelled here. Three do not end in "ViewModel":
// TrayPopupDialogModel, ConferencePrepareDialogModel and WebModalModel; the next test expects null
// for their "ViewModel" spellings.
const std::vector<std::string> kNames = {
    "LoginViewModel",
    "LoginQrcodeViewModel",
    "LoginSmsVerifyViewModel",
    "IMViewModel",
    "IMListViewModel",
    "IMWebViewModel",
    "ChatViewModel",
    "SearchBarViewModel",
    "VerticalBarViewModel",
    "FindPasswordViewModel",
    "ActiveAccountViewModel",
    "ModifyPasswordViewModel",
    "ProfilePopupViewModel",
    "SearchPopupViewModel",
    "MemberAtPopupViewModel",
    "ReadStatusPopupViewModel",
    "SelectContactsViewModel",
    "MainViewModel",
    "ChatTitleBarViewModel",
    "AddressBookViewModel",
    "SidePanelViewModel",
    "HistoryMessageDialogViewModel",
    "ConvSettingSidePanelViewModel",
    "ZellSidePanelViewModel",
    "ScheduleSidePanelViewModel",
    "ImagePreviewViewModel",
    "VideoPreviewViewModel",
    "AboutViewModel",
    "SystemConfigViewModel",
    "TrayPopupDialogModel",
    "TrayViewModel",
    "ConferenceViewModel",
    "ConferencePrepareDialogModel",
    "ConferenceVideoViewModel",
    "WorkbenchViewModel",
    "ScheduleViewModel",
    "WebModalModel",
    "RichTextViewModel",
};

TEST(ViewModeCreatorTest, EveryNameMakesANewInactiveViewModel) {
  ViewModeCreator::Instance();
  ASSERT_EQ(38u, kNames.size());
  // Keeps every object alive until the final count. If one were freed, a later object could reuse
  // its address and the set of raw pointers would hold fewer than 38 * 2 = 76 entries.
  std::vector<ViewModelPtr> kept;
  std::set<ViewModel*> made;
  for (const std::string& name : kNames) {
    ViewModelPtr first = ViewModeFactory::Instance().createObject(name);
    ViewModelPtr second = ViewModeFactory::Instance().createObject(name);
    ASSERT_NE(nullptr, first) << name;
    ASSERT_NE(nullptr, second) << name;
    EXPECT_NE(first, second) << name;
    EXPECT_EQ(nullptr, first->getView()) << name;
    // Inactive: a handler bound now is kept and does not fire until activation.
    int fired = 0;
    // The handler refers to this iteration's counter, so "p" must not be set on the object once
    // the iteration is over.
    first->bind("p", [&](VariantPtr, VariantPtr) { ++fired; });
    first->setProperty("p", std::make_shared<Variant>(1L), true);
    EXPECT_EQ(0, fired) << name;
    // The value 1 was set while inactive and the value 2 is set after activation. A total of 1
    // shows that the earlier change is not replayed.
    first->activate();
    first->setProperty("p", std::make_shared<Variant>(2L), true);
    EXPECT_EQ(1, fired) << name;
    made.insert(first.get());
    made.insert(second.get());
    kept.push_back(first);
    kept.push_back(second);
  }
  EXPECT_EQ(76u, made.size());
}

TEST(ViewModeCreatorTest, OtherNamesGiveNull) {
  ViewModeCreator::Instance();
  // Case, a trailing blank and the empty name all count as differences.
  for (const char* name : {"", "chatViewModel", "CHATVIEWMODEL", "ChatViewModel ", "CefViewModel",
                           "TrayPopupDialogViewModel", "WebModalViewModel", "ConferencePrepareDialogViewModel"}) {
    EXPECT_EQ(nullptr, ViewModeFactory::Instance().createObject(name)) << name;
  }
}

TEST(ViewModeCreatorTest, ALaterRegistrationKeepsTheRegistryCreator) {
  ViewModeCreator& registry = ViewModeCreator::Instance();
  EXPECT_EQ(&registry, &ViewModeCreator::Instance());
  bool replaced_called = false;
  // A name already taken is refused with false, and the first creator stays. This creator returns
  // null, so the non-null object below can only come from the earlier one.
  EXPECT_FALSE(ViewModeFactory::Instance().registerObjectCreator("TrayViewModel", [&]() -> ViewModelPtr {
    replaced_called = true;
    return nullptr;
  }));
  EXPECT_NE(nullptr, ViewModeFactory::Instance().createObject("TrayViewModel"));
  EXPECT_FALSE(replaced_called);
}

}  // namespace
}  // namespace client_zell
