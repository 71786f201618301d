// The open-platform gate and its configuration: white domains matched at dot boundaries, the need-config list
// tested under native names, the authorisation switch, grants bound to the page host, the exemption of
// "authConfig" alone, the answers to callers that pass callbacks, and the configuration centre's pushes.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "biz/scheme/tests/open_service_test_support.h"

namespace biz {
namespace open_service_test {
namespace {

using Items = std::vector<gateway::ConfigCentreService::Item>;

// Checks which API calls a page may make and how configuration changes that. A call passes from a
// white domain, for authConfig, or with the authorisation switch off; otherwise the need-config
// list must be loaded, and a listed name needs a grant for the page's host and instance. Tests
// supply settings at start or by a push, then put recorders in place of the real handlers, and
// Call reports which way the gate went. Recorders go in after Initialize, since that is what fills
// the handler table.
const char kWhitelist[] = R"(["gov.example", ".dot.example", "Mixed.Example", 7])";

// The recorders write into ran_ and Call reads it, so the two helpers belong together: a name
// without a recorder would run its real handler, and Call would not see it as "ran".
class GateTest : public OpenServiceTest {
 protected:
  // Every name a recorder; the native names stay as Initialize set them.
  void RecordEveryHandler(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      // The name is captured by copy because the handler runs after the loop variable is gone. The
      // recorder gives no answer of its own, so a failure seen by Call comes from the service.
      service().AddMethod(
          name,
          [this, name](CefRefPtr<client_zell::CefWidget>, CefRefPtr<CefDictionaryValue>, OpenSuccessFunc,
                       const OpenFailureFunc&) { ran_.push_back(name); },
          "");
    }
  }
  // "ran", or the failure's code and narrow reason.
  std::string Call(const std::string& name, const std::string& origin, const std::string& instance_id = "") {
    // Emptied first so that a recorder hit from an earlier call cannot be taken for this one.
    ran_.clear();
    CefRefPtr<CefDictionaryValue> params = PageCall(1, origin, "m");
    if (!instance_id.empty())
      params->SetString("instanceId", instance_id);
    // Stays "nothing" when neither a handler nor the failure callback ran, so a silent drop cannot
    // pass for a refusal.
    std::string outcome = "nothing";
    // Writing to a local by reference works because a refusal is reported before InvokeAPI
    // returns; outcome is read straight afterwards.
    service().InvokeAPI(nullptr, name, params, nullptr, [&outcome](const ErrorResult& error) {
      outcome = std::to_string(error.code()) + " " + error.reasonA();
    });
    if (!ran_.empty())
      outcome = "ran";
    return outcome;
  }

  // Names of the recorders that ran since Call last emptied it.
  std::vector<std::string> ran_;
};

TEST_F(GateTest, WhiteDomainsMatchAtDotBoundariesAndLocalContentOnlyUnderTheAppScheme) {
  StartWithSettings({{kJsapiAuthconfigWhitelistKey, kWhitelist}});
  const struct {
    const char* url;
    bool white;
  } cases[] = {
      {"https://gov.example/app", true},
      {"https://a.b.gov.example/app?x=1", true},
      {"https://A.GOV.EXAMPLE:8443/app", true},
      {"https://evilgov.example/app", false},
      {"https://gov.example.evil.example/", false},
      {"https://dot.example/", false},
      {"https://x.dot.example/", true},
      {"https://xdot.example/", false},
      {"http://mixed.example/", true},
      {"app://desktop.vonmirgov.example/web_content/index.html", true},
      {"app://a.desktop.vonmirgov.example/", true},
      {"https://desktop.vonmirgov.example/", false},
      {"http://desktop.vonmirgov.example/web_content/index.html", false},
      {"about:blank", false},
      {"", false},
      {"https://7/", false},
      {"https://gov.example:1@evil.example/", false},
      {"https://evil.example\\.gov.example/", false},
      {"https://evil.example#.gov.example", false},
      {"https://GOV.example./app", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.white, service().IsUrlInWhiteDomain(c.url)) << c.url;
}

TEST_F(GateTest, GateDecidesByDomainNameSwitchListAndHostBoundGrants) {
  // "config" and "authConfig" are both here to show the difference between them: while no list is
  // loaded, an outside page may call only the second.
  const std::vector<std::string> names = {"config", "authConfig", "getConfig", "biz.contact.choose",
                                          "biz.contact.externalComplexPicker"};
  const std::string refused = "7 API not authed";
  struct Case {
    const char* name;
    const char* origin;
    const char* instance;
    const std::string outcome;
  };
  // The list is compared with native names. "biz.contact.choose" is stopped by the entry
  // chooseContact, and listing its called name has no effect on it.
  // "biz.contact.externalComplexPicker" is stopped by its called name, so the gate falls back to
  // that for an API without a native name.
  const struct State {
    const char* label;
    Items settings;  // empty: the configuration centre never answers with code 0
    std::vector<Case> cases;
  } states[] = {
      {"list not loaded",
       {},
       {{"config", kOutsidePage, "", refused},
        {"authConfig", kOutsidePage, "", "ran"},
        {"getConfig", kOutsidePage, "", refused},
        {"getConfig", "https://x.gov.example/a", "", "ran"},
        {"getConfig", "https://evilgov.example/a", "", refused},
        {"getConfig", "https://dot.example/a", "", refused},
        {"getConfig", "https://x.dot.example/a", "", "ran"}}},
      {"list loaded empty",
       {{kJsapiAuthconfigWhitelistKey, kWhitelist}, {kOpenplatformApplicationJsapiListKey, ""}},
       {{"config", kOutsidePage, "", "ran"}, {"getConfig", kOutsidePage, "", "ran"}}},
      {"list of native names",
       {{kOpenplatformApplicationJsapiListKey, R"(["chooseContact", "biz.contact.externalComplexPicker"])"}},
       {{"biz.contact.choose", kOutsidePage, "", refused},
        {"biz.contact.externalComplexPicker", kOutsidePage, "", refused},
        {"getConfig", kOutsidePage, "", "ran"},
        {"authConfig", kOutsidePage, "", "ran"}}},
      {"list of called names",
       {{kOpenplatformApplicationJsapiListKey, R"(["biz.contact.choose"])"}},
       {{"biz.contact.choose", kOutsidePage, "", "ran"}}},
      {"authorisation switched off",
       {{kOpenplatformApplicationJsapiListKey, R"(["chooseContact"])"}, {kJsapiAuthRequiredKey, "false"}},
       {{"biz.contact.choose", kOutsidePage, "", "ran"}, {"config", kOutsidePage, "", "ran"}}},
      {"a value that is not JSON leaves the switch on",
       {{kOpenplatformApplicationJsapiListKey, R"(["chooseContact"])"}, {kJsapiAuthRequiredKey, "no"}},
       {{"biz.contact.choose", kOutsidePage, "", refused}}},
  };
  for (const State& state : states) {
    // Both singletons are reset because they outlive a state: a list loaded by an earlier one
    // would otherwise still count as loaded.
    if (state.settings.empty()) {
      service().ResetForTesting();
      ConfigCentreManager::Instance().ResetForTesting();
      // Signed out, the configuration centre's lookups end without a code-0 answer.
      ASSERT_TRUE(service().Initialize());
      // The file thread is flushed before the UI thread, so that what the lookups hand over to the
      // UI thread has also run before the push below.
      ASSERT_TRUE(biz_testing::FlushFileThread());
      ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
      // White domains work before the need-config list has arrived. That is why getConfig runs
      // from x.gov.example in this state and is refused from an outside page.
      ConfigCentreManager::Instance().NotifyConfigurationByKey(kJsapiAuthconfigWhitelistKey, kWhitelist);
    } else {
      RestartWithSettings(state.settings);
    }
    // This must follow the start above, which fills the table with the real handlers again.
    RecordEveryHandler(names);
    for (const Case& c : state.cases)
      EXPECT_EQ(c.outcome, Call(c.name, c.origin, c.instance)) << state.label << ": " << c.name << " " << c.origin;
  }
}

TEST_F(GateTest, GrantsServeOnlyTheHostAndInstanceTheyWereGivenFor) {
  StartWithSettings({{kOpenplatformApplicationJsapiListKey, R"(["chooseContact", "getConfig"])"}});
  RecordEveryHandler({"biz.contact.choose", "getConfig"});
  AgentService record;
  // The grant holds the native name, and the calls below use the called name biz.contact.choose;
  // the gate translates before it looks.
  record.authorizedAPIList_ = {"chooseContact"};
  service().AddAgentService("apps.partner.example", "inst-1", record);

  // The same host in other letter case and with a port, as in the next check, still finds the
  // grant.
  EXPECT_EQ("ran", Call("biz.contact.choose", kOutsidePage, "inst-1"));
  EXPECT_EQ("ran", Call("biz.contact.choose", "https://APPS.partner.example:8443/other", "inst-1"));
  // getConfig is on the need-config list but not in the record, so a grant covers its own names
  // and not the whole instance.
  EXPECT_EQ("7 API not authed", Call("getConfig", kOutsidePage, "inst-1"));
  EXPECT_EQ("7 API not authed", Call("biz.contact.choose", kOutsidePage, "inst-2"));
  EXPECT_EQ("7 API not authed", Call("biz.contact.choose", kOutsidePage));
  // Another host that claims the same instance borrows nothing.
  EXPECT_EQ("7 API not authed", Call("biz.contact.choose", "https://evil.example/app", "inst-1"));
  // A subdomain gets nothing from its parent's grant. Host matching is exact here, unlike for
  // white domains, where an entry also covers the hosts below it.
  EXPECT_EQ("7 API not authed", Call("biz.contact.choose", "https://x.apps.partner.example/", "inst-1"));
}

TEST_F(GateTest, UnknownAndUnboundNamesAreReportedMissingOnlyToACallerWithACallback) {
  StartWithSettings({{kOpenplatformApplicationJsapiListKey, ""}});
  // Every name of the table has its handler by now: an entry without one is made here.
  service().AddMethod("test.unbound", VXOpenMethod(), "test.unbound");
  LogLines logs;
  for (const char* name : {"no.such.api", "test.unbound"}) {
    // A fresh error and counter for each name, so the checks below show that the callback came
    // exactly once and with this name's error.
    ErrorResult seen;
    int failures = 0;
    service().InvokeAPI(nullptr, name, PageCall(1, kOutsidePage, "m"), nullptr, [&](const ErrorResult& error) {
      seen = error;
      ++failures;
    });
    EXPECT_EQ(1, failures) << name;
    EXPECT_EQ(-1, seen.code()) << name;
    EXPECT_EQ(L"API NOT EXIST", seen.reason()) << name;
    // The page's own call has no callbacks: nothing to answer, nothing breaks.
    OpenPage(1);
    Invoke(name, PageCall(1, kOutsidePage, "m"));
  }
  // An event meant for the page would have to pass through the UI thread, so the empty list below
  // proves something only after this flush.
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_TRUE(hosts_[1]->events.empty());
  const std::vector<std::string> lines = logs.Take("vx_open_service.cc");
  // Each name is invoked twice, once with a callback and once as the page's own call, hence the 2.
  // The entry without a handler is still logged as invoked, while the unknown name gets the line
  // about a missing method.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "------- invoke api method : test.unbound"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[open_service] method[no.such.api] doesn't exist."), 2);

  // Emptied by UnInitialize, filled again by the next Initialize.
  service().UnInitialize();
  std::string outcome;
  service().InvokeAPI(nullptr, "getLanguageSetting", PageCall(1, kOutsidePage, "m"), nullptr,
                      [&outcome](const ErrorResult& error) { outcome = std::to_string(error.code()); });
  // -1 is the code of a missing API and a refusal by the gate would be 7, so this shows that the
  // table is empty.
  EXPECT_EQ("-1", outcome);
  ASSERT_TRUE(service().Initialize());
  Invoke("getLanguageSetting", PageCall(1, kOutsidePage, "m"));
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  // The real handler answers this time, as no recorder was added. The page had no events before,
  // so a single one must be its answer.
  EXPECT_EQ(1u, hosts_[1]->events.size());
}

TEST_F(GateTest, PushedSettingsOnlyEverAddAndAnArrayLoadsTheList) {
  ASSERT_TRUE(service().Initialize());
  // The lookups started by Initialize must be over before the pushes, or a late result could mix
  // with the states checked below.
  ASSERT_TRUE(biz_testing::FlushFileThread());
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  RecordEveryHandler({"getConfig", "biz.contact.choose"});
  ConfigCentreManager& centre = ConfigCentreManager::Instance();
  // Until a list is loaded, a name counts as needing configuration. Text that is not JSON does not
  // change that, while an empty array counts as loaded and frees the name.
  ASSERT_TRUE(service().needConfig("getConfig"));

  centre.NotifyConfigurationByKey(kOpenplatformApplicationJsapiListKey, "not json");
  EXPECT_TRUE(service().needConfig("getConfig"));
  centre.NotifyConfigurationByKey(kOpenplatformApplicationJsapiListKey, "[]");
  EXPECT_FALSE(service().needConfig("getConfig"));
  centre.NotifyConfigurationByKey(kOpenplatformApplicationJsapiListKey, R"(["chooseContact"])");
  // The same push again: a repeated name must do no harm.
  centre.NotifyConfigurationByKey(kOpenplatformApplicationJsapiListKey, R"(["chooseContact"])");
  EXPECT_TRUE(service().needConfig("chooseContact"));
  EXPECT_FALSE(service().needConfig("getConfig"));
  // needConfig is asked with the native name, while this call uses the called one and is refused
  // through the same entry.
  EXPECT_EQ("7 API not authed", Call("biz.contact.choose", kOutsidePage));
  // A later list without the name does not take it away.
  centre.NotifyConfigurationByKey(kOpenplatformApplicationJsapiListKey, R"(["getConfig"])");
  EXPECT_TRUE(service().needConfig("chooseContact"));

  centre.NotifyConfigurationByKey(kJsapiAuthconfigWhitelistKey, "[]");
  // An empty array is valid but brings no domain, so the page is still outside.
  EXPECT_FALSE(service().IsUrlInWhiteDomain(kOutsidePage));
  centre.NotifyConfigurationByKey(kJsapiAuthconfigWhitelistKey, R"(["partner.example"])");
  EXPECT_TRUE(service().IsUrlInWhiteDomain(kOutsidePage));
  // The list still holds chooseContact and no grant was given, so it is the new white domain alone
  // that lets this call through.
  EXPECT_EQ("ran", Call("biz.contact.choose", kOutsidePage));

  // This value is JSON text that reads "false", not the boolean, so the switch stays on. The calls
  // here come from other.example because kOutsidePage is white by now and would pass either way.
  centre.NotifyConfigurationByKey(kJsapiAuthRequiredKey, "\"false\"");
  EXPECT_EQ("7 API not authed", Call("biz.contact.choose", "https://other.example/"));
  centre.NotifyConfigurationByKey(kJsapiAuthRequiredKey, "false");
  EXPECT_EQ("ran", Call("biz.contact.choose", "https://other.example/"));
}

TEST_F(GateTest, EveryApiIsTestedUnderItsNativeName) {
  // An empty native text marks a row that this list does not gate, so its call is expected to run.
  const struct {
    const char* name;
    const char* native;
  } table[] = {
      {"config", ""},
      {"authConfig", ""},
      {"getConfig", "getConfig"},
      {"getWaterMarkConfig", "getWaterMarkConfig"},
      {"getLanguageSetting", "getLanguageSetting"},
      {"startRequest", "startRequest"},
      {"runtime.permission.requestAuthCode", "getAuthCode"},
      {"biz.contact.choose", "chooseContact"},
      {"biz.contact.complexPicker", "chooseContactWithComplexPicker"},
      {"biz.contact.externalComplexPicker", ""},
      {"biz.contact.departmentsPicker", "chooseDepartments"},
      {"biz.navigation.setTitle", "setTitle"},
      {"biz.navigation.quit", "closePage"},
      {"biz.navigation.close", "closePage"},
      {"device.notification.confirm", "confirm"},
      {"device.notification.prompt", "prompt"},
      {"device.notification.toast", "toast"},
      {"device.notification.actionSheet", "showActionsheet"},
      {"biz.util.open", "openPage"},
      {"biz.util.openModal", "showModal"},
      {"biz.util.openSlidePanel", "openSlidePanel"},
      {"biz.util.zvUploadFile", "uploadFile"},
      {"biz.util.chooseFile", "chooseFile"},
      {"biz.util.downloadFile", "downloadFile"},
      {"biz.util.openLocalFile", "openDownloadFile"},
      {"biz.util.isLocalFileExist", "isDownloadFileExist"},
      {"biz.util.zvChooseImage", "chooseImage"},
      {"biz.util.previewImage", "previewImage"},
      {"biz.util.openLink", "openLink"},
      {"biz.util.share", "shareToMessage"},
      {"biz.util.yq", "yq"},
      {"biz.zell.create", "createZell"},
      {"shareFileToMessage", "shareFileToMessage"},
      {"shareImageToMessage", "shareImageToMessage"},
  };
  // Every native name in the list, and no called name: only names with a native name are gated.
  std::string list = "[";
  std::vector<std::string> names;
  for (const auto& row : table) {
    names.push_back(row.name);
    // The opening bracket makes the length 1, so a comma is added only from the second entry on.
    // closePage goes in twice, since both quit and close map to it, and the list accepts the
    // repeat.
    if (*row.native)
      list += std::string(list.size() > 1 ? "," : "") + "\"" + row.native + "\"";
  }
  list += "]";
  StartWithSettings({{kOpenplatformApplicationJsapiListKey, list}});
  RecordEveryHandler(names);
  // biz.navigation.setTitle, for example, is refused only because setTitle is listed; tested under
  // its called name it would run.
  for (const auto& row : table)
    EXPECT_EQ(*row.native ? "7 API not authed" : "ran", Call(row.name, kOutsidePage)) << row.name;
}

TEST_F(GateTest, TheNoConfigListHoldsItsNamesAndDecidesNothing) {
  ASSERT_TRUE(service().Initialize());
  // "config" is on this list, yet the gate table above expects it to be refused from an outside
  // page before the need-config list is loaded. Being named here does not open the gate.
  for (const char* name : {"config", "SYS_openAPIContainerInitEvent", "startLocalRequest", "authConfig",
                           "biz.chat.pickConversation", "startRequest"})
    EXPECT_TRUE(service().IsAPINoNeedConfig(name)) << name;
  // Names are compared exactly: "Config" with a capital is not "config".
  for (const char* name : {"getLanguageSetting", "biz.util.open", "Config"})
    EXPECT_FALSE(service().IsAPINoNeedConfig(name)) << name;
  RecordEveryHandler({"device.notification.toast"});
  // No need-config list was supplied in this test, so the call is refused like others made before
  // one is loaded.
  EXPECT_EQ("7 API not authed", Call("device.notification.toast", kOutsidePage));
}

}  // namespace
}  // namespace open_service_test
}  // namespace biz
