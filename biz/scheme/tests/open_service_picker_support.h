// The contact-picker dialog as the picker and share tests see it: a fake under the dialog container's name that
// keeps the latest opening only, as the real dialog does, and picker answers written as JSON.
#ifndef BIZ_SCHEME_TESTS_OPEN_SERVICE_PICKER_SUPPORT_H_
#define BIZ_SCHEME_TESTS_OPEN_SERVICE_PICKER_SUPPORT_H_

#include <memory>
#include <string>
#include <vector>

#include "biz/scheme/open_service/open_service_picker.h"
#include "biz/scheme/tests/open_service_test_support.h"
#include "include/cef_parser.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/testing/test_views.h"

namespace biz {
namespace open_service_test {

// The dialog answers only its latest opening, as the real one does: an earlier answer function is dropped.
class FakePickerDialog : public ui_testing::RecordingDialog {
 public:
  // The user's pick (null: closed without one).
  void Answer(client_zell::VariantPtr result) {
    ASSERT_FALSE(callbacks.empty());
    client_zell::AlertCallback done = callbacks.back();
    callbacks.clear();
    done(result);
  }

  static FakePickerDialog& Get() {
    auto& container = client_zell::DialogContainer::Instance();
    container.getObjectFactory().registerObjectCreator(kSelectContactsDialog,
                                                       [] { return std::make_shared<FakePickerDialog>(); });
    return *static_cast<FakePickerDialog*>(container.getObject(kSelectContactsDialog, kSelectContactsDialog, true));
  }
};

inline client_zell::Variant ToVariant(CefRefPtr<CefValue> value) {
  using client_zell::Variant;
  switch (value ? value->GetType() : VTYPE_NULL) {
    case VTYPE_BOOL:
      return Variant(value->GetBool());
    case VTYPE_INT:
      return Variant(static_cast<long>(value->GetInt()));
    case VTYPE_DOUBLE: {
      // Whole numbers are the page's 64-bit integers.
      const double number = value->GetDouble();
      return number == static_cast<double>(static_cast<long>(number)) ? Variant(static_cast<long>(number))
                                                                      : Variant(number);
    }
    case VTYPE_STRING:
      return Variant(value->GetString().ToString());
    case VTYPE_LIST: {
      Variant::Array items;
      CefRefPtr<CefListValue> list = value->GetList();
      for (size_t i = 0; i < list->GetSize(); ++i)
        items.push_back(ToVariant(list->GetValue(i)));
      return Variant(items);
    }
    case VTYPE_DICTIONARY: {
      Variant::Map members;
      CefRefPtr<CefDictionaryValue> dictionary = value->GetDictionary();
      CefDictionaryValue::KeyList keys;
      dictionary->GetKeys(keys);
      for (const CefString& key : keys)
        members[key.ToString()] = ToVariant(dictionary->GetValue(key));
      return Variant(members);
    }
    default:
      return Variant();
  }
}

inline client_zell::VariantPtr Json(const std::string& json) {
  CefRefPtr<CefValue> value = CefParseJSON(json, JSON_PARSER_RFC);
  EXPECT_TRUE(value) << json;
  return std::make_shared<client_zell::Variant>(ToVariant(value));
}

inline std::string InputText(const client_zell::VariantPtr& input, const char* key) {
  return input && input->isMap() && input->has(key) && input->at(key).isString() ? input->at(key).asConstString()
                                                                                 : std::string("<none>");
}

// Calls whose dialog the test answers.
class PickerTest : public OpenServiceTest {
 protected:
  void SetUp() override {
    OpenServiceTest::SetUp();
    StartWithSettings({{kOpenplatformApplicationJsapiListKey, "[]"}});
    host_ = OpenPage(4);
    dialog().inputs.clear();
    dialog().callbacks.clear();
  }
  void TearDown() override {
    dialog().inputs.clear();
    dialog().callbacks.clear();
    OpenServiceTest::TearDown();
  }

  static FakePickerDialog& dialog() { return FakePickerDialog::Get(); }

  // The page's call; the dialog opens in a later UI turn, never inside the handler.
  void Call(const std::string& name, const std::string& body_json, const std::string& msg_id = "m") {
    CefRefPtr<CefValue> body = CefParseJSON(body_json, JSON_PARSER_RFC);
    ASSERT_TRUE(body && body->GetType() == VTYPE_DICTIONARY) << body_json;
    const size_t before = dialog().inputs.size();
    Invoke(name, PageCall(4, "https://apps.partner.example/app", msg_id, body->GetDictionary()));
    EXPECT_EQ(dialog().inputs.size(), before) << name;
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  }
  // The dialog's answer and the events it brought.
  std::vector<std::string> AnswerWith(client_zell::VariantPtr result) {
    dialog().Answer(result);
    cef_testing::FlushThread(TID_UI);
    return TakeEvents();
  }
  std::vector<std::string> TakeEvents() {
    std::vector<std::string> taken;
    taken.swap(host_->events);
    return taken;
  }

  static std::string Success(const std::string& members, const std::string& msg_id = "m") {
    return "openapi.event.emit [{" + members + (members.empty() ? "" : ",") + R"("msgId":")" + msg_id +
           R"(","success":true,"type":"response"}])";
  }
  static std::string Failure(const std::string& code, const std::string& reason, const std::string& msg_id = "m") {
    return R"(openapi.event.emit [{"body":{"errorCode":")" + code + R"(","errorMessage":")" + reason +
           R"("},"msgId":")" + msg_id + R"(","success":false,"type":"response"}])";
  }

  CefRefPtr<RecordingHost> host_;
};

}  // namespace open_service_test
}  // namespace biz

#endif  // BIZ_SCHEME_TESTS_OPEN_SERVICE_PICKER_SUPPORT_H_
