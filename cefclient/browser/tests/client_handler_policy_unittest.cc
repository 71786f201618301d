// The client handler's stand-alone policies: console record bytes, the space bar, focus refusal, storage quota,
// and the declined authentication, certificate errors and client certificates.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cefclient/browser/client_handler_policy.h"
#include "testing/child_program.h"

namespace {

// Gives each test a fresh folder and a path for the log. The file itself is not created, so the
// first append has to do it.
class ConsoleRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/console_record_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/console.log";
  }
  void TearDown() override {
    // Comes first because rmdir removes just empty folders. It fails without harm when the test
    // wrote no file.
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
  std::string path_;
};

TEST_F(ConsoleRecordTest, RecordsAppendWithTheLevelWordOrRunOnIntoTheMessageLine) {
  {
    // The block closes the stream, so the line is on disk before the first record is appended
    // behind it.
    std::ofstream earlier(path_);
    earlier << "earlier\n";
  }
  // The source shows as any page address in a log: origin and path.
  ASSERT_TRUE(
      client_zell::AppendConsoleRecord(path_, LOGSEVERITY_INFO, "hello", "app://x/index.html?ticket=t#code=c", 12));
  // This level has no word, and the line break belongs to the word, so "Level: " runs on into
  // "Message: ". The source "s" is not a page address and is written as "-".
  ASSERT_TRUE(client_zell::AppendConsoleRecord(path_, LOGSEVERITY_DEFAULT, "", "s", 0));
  // The three bytes are one character in UTF-8 and come out unchanged, as does the negative line
  // number.
  ASSERT_TRUE(client_zell::AppendConsoleRecord(path_, LOGSEVERITY_FATAL, "\xe4\xb8\xad", "s", -1));
  ASSERT_TRUE(client_zell::AppendConsoleRecord(path_, LOGSEVERITY_DEBUG, "d", "s", 1));
  EXPECT_EQ(testing_child::ReadWhole(path_),
            "earlier\n"
            "Level: Info\nMessage: hello\nSource: app://x/index.html\nLine: 12\n-----------------------\n"
            "Level: Message: \nSource: -\nLine: 0\n-----------------------\n"
            "Level: Message: \xe4\xb8\xad\nSource: -\nLine: -1\n-----------------------\n"
            "Level: Debug\nMessage: d\nSource: -\nLine: 1\n-----------------------\n");
}

TEST_F(ConsoleRecordTest, ANulInAMessageNeitherCutsTheRecordNorJoinsTheNext) {
  ASSERT_TRUE(client_zell::AppendConsoleRecord(path_, LOGSEVERITY_INFO, CefString(std::string("a\0b\0", 4)),
                                               std::string("s\0x", 3), 3));
  // A second record shows that the first one ended with its own separator line.
  ASSERT_TRUE(client_zell::AppendConsoleRecord(path_, LOGSEVERITY_INFO, "next", "s", 4));
  EXPECT_EQ(testing_child::ReadWhole(path_),
            "Level: Info\nMessage: a\\u0000b\\u0000\nSource: -\nLine: 3\n-----------------------\n"
            "Level: Info\nMessage: next\nSource: -\nLine: 4\n-----------------------\n");
}

TEST_F(ConsoleRecordTest, UnopenableFileWritesNothing) {
  // A missing parent folder is not created, and in the next check the path is a folder itself.
  // Both are reported as false.
  EXPECT_FALSE(client_zell::AppendConsoleRecord(dir_ + "/missing/console.log", LOGSEVERITY_ERROR, "m", "s", 1));
  EXPECT_FALSE(client_zell::AppendConsoleRecord(dir_, LOGSEVERITY_ERROR, "m", "s", 1));
}

TEST(KeyPolicyTest, SpaceIsConsumedOnlyOutsideEditableFieldsForEveryType) {
  for (cef_key_event_type_t type : {KEYEVENT_RAWKEYDOWN, KEYEVENT_KEYDOWN, KEYEVENT_KEYUP, KEYEVENT_CHAR}) {
    CefKeyEvent event;
    event.type = type;
    // 0x20 is the key code of the space bar; 0x0D below is Enter, which passes even outside an
    // editable field.
    event.windows_key_code = 0x20;
    event.focus_on_editable_field = false;
    EXPECT_TRUE(client_zell::ConsumesSpaceOutsideEditable(event)) << type;
    event.focus_on_editable_field = true;
    EXPECT_FALSE(client_zell::ConsumesSpaceOutsideEditable(event)) << type;
    event.focus_on_editable_field = false;
    event.windows_key_code = 0x0D;
    EXPECT_FALSE(client_zell::ConsumesSpaceOutsideEditable(event)) << type;
  }
}

TEST(FocusPolicyTest, NoActivateRefusesOnlyBeforeTheFirstLoadAndTraceIsAlwaysPrinted) {
  CefRefPtr<CefCommandLine> with = CefCommandLine::CreateCommandLine();
  with->AppendSwitch("no-activate");
  CefRefPtr<CefCommandLine> without = CefCommandLine::CreateCommandLine();
  // Refusal needs both the switch and the initial load. Each of the four combinations is tried,
  // and just the first is refused.
  struct Case {
    bool initial;
    CefRefPtr<CefCommandLine> command_line;
    bool refused;
  } cases[] = {{true, with, true}, {false, with, false}, {true, without, false}, {false, without, false}};
  // Output is captured for each row separately, which shows that the trace is printed once per
  // call whether focus is refused or not.
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(client_zell::RefusesFocus(c.initial, c.command_line), c.refused);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "set focus ------------------------ \n");
  }
}

// Notes each answer as a word, so a test can see both which answer was given and that there was
// just one.
class RecordingRequestCallback : public CefRequestCallback {
 public:
  void Continue(bool allow) override { answers.push_back(allow ? "allow" : "deny"); }
  void Cancel() override { answers.push_back("cancel"); }
  std::vector<std::string> answers;

 private:
  IMPLEMENT_REFCOUNTING(RecordingRequestCallback);
};

TEST(QuotaPolicyTest, GrantsUpToTwentyMebibytesInclusive) {
  // The limit is 20 * 1024 * 1024 = 20971520 bytes. That size is still granted, while one byte
  // more is denied.
  struct Case {
    int64_t size;
    const char* answer;
  } cases[] = {{0, "allow"}, {20971520, "allow"}, {20971521, "deny"}, {INT64_MAX, "deny"}};
  for (const Case& c : cases) {
    CefRefPtr<RecordingRequestCallback> callback = new RecordingRequestCallback;
    // True means the request was answered through the callback, so a denial returns true as well.
    EXPECT_TRUE(client_zell::AnswerQuotaRequest(c.size, callback));
    EXPECT_EQ(callback->answers, std::vector<std::string>{c.answer}) << c.size;
  }
}

// Would note the credentials as "user:password"; the test below expects that none are ever given.
class RecordingAuthCallback : public CefAuthCallback {
 public:
  void Continue(const CefString& user, const CefString& password) override {
    answers.push_back(user.ToString() + ":" + password.ToString());
  }
  void Cancel() override { answers.push_back("cancel"); }
  std::vector<std::string> answers;

 private:
  IMPLEMENT_REFCOUNTING(RecordingAuthCallback);
};

TEST(TrustPolicyTest, AuthenticationAndCertificateErrorsAreDeclinedUntouched) {
  for (bool proxy : {true, false}) {
    CefRefPtr<RecordingAuthCallback> callback = new RecordingAuthCallback;
    // False together with an untouched callback leaves the outcome to CEF's default, for a proxy
    // and for a server alike. Calling the callback as well would answer a request that was handed
    // back.
    EXPECT_FALSE(client_zell::AnswerAuthChallenge(proxy, "proxy.example", callback));
    EXPECT_TRUE(callback->answers.empty());
  }
  for (cef_errorcode_t error : {ERR_CERT_AUTHORITY_INVALID, ERR_CERT_COMMON_NAME_INVALID}) {
    CefRefPtr<RecordingRequestCallback> callback = new RecordingRequestCallback;
    // Both kinds of error get the same treatment: no exception is granted and the callback stays
    // unused.
    EXPECT_FALSE(client_zell::AnswerCertificateError(error, "https://example.com/", callback));
    EXPECT_TRUE(callback->answers.empty());
  }
}

// Uses one name for display and common name and leaves the place fields empty.
class Principal : public CefX509CertPrincipal {
 public:
  explicit Principal(const std::string& name) : name_(name) {}
  CefString GetDisplayName() override { return name_; }
  CefString GetCommonName() override { return name_; }
  CefString GetLocalityName() override { return ""; }
  CefString GetStateOrProvinceName() override { return ""; }
  CefString GetCountryName() override { return ""; }

 private:
  std::string name_;
  IMPLEMENT_REFCOUNTING(Principal);
};

class Certificate : public CefX509Certificate {
 public:
  // The subject also serves as the issuer, so both report the same name.
  explicit Certificate(const std::string& name) : subject_(new Principal(name)) {}
  CefRefPtr<CefX509CertPrincipal> GetSubject() override { return subject_; }
  CefRefPtr<CefX509CertPrincipal> GetIssuer() override { return subject_; }

 private:
  CefRefPtr<CefX509CertPrincipal> subject_;
  IMPLEMENT_REFCOUNTING(Certificate);
};

// Keeps what was selected, null included: a null entry means that the choice was made and is "no
// certificate", while an empty list means that Select was not called.
class RecordingSelect : public CefSelectClientCertificateCallback {
 public:
  void Select(CefRefPtr<CefX509Certificate> cert) override { selected.push_back(cert); }
  std::vector<CefRefPtr<CefX509Certificate>> selected;

 private:
  IMPLEMENT_REFCOUNTING(RecordingSelect);
};

TEST(TrustPolicyTest, ClientCertificateByExactDisplayNameElseNone) {
  CefRefPtr<CefX509Certificate> alpha = new Certificate("alpha");
  CefRefPtr<CefX509Certificate> beta1 = new Certificate("beta");
  CefRefPtr<CefX509Certificate> beta2 = new Certificate("beta");
  const CefRequestHandler::X509CertificateList offered = {alpha, beta1, beta2};

  CefRefPtr<RecordingSelect> untouched = new RecordingSelect;
  // Without the switch the function returns false and makes no choice.
  EXPECT_FALSE(client_zell::SelectClientCertificate(CefCommandLine::CreateCommandLine(), offered, untouched));
  EXPECT_TRUE(untouched->selected.empty());

  // Of two certificates with the same name the first offered wins. An empty value still counts as
  // a given switch, and a different case or a mere prefix does not match; those rows select null.
  struct Case {
    const char* value;
    CefRefPtr<CefX509Certificate> expected;
  } cases[] = {{"beta", beta1}, {"", nullptr}, {"Beta", nullptr}, {"alph", nullptr}};
  for (const Case& c : cases) {
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->AppendSwitchWithValue("ssl-client-certificate", c.value);
    CefRefPtr<RecordingSelect> callback = new RecordingSelect;
    EXPECT_TRUE(client_zell::SelectClientCertificate(command_line, offered, callback));
    // Exactly one call is expected even when nothing matches, since true promises that the
    // callback was used.
    ASSERT_EQ(callback->selected.size(), 1u) << c.value;
    // Pointers are compared because beta1 and beta2 carry the same name and could not be told
    // apart by it.
    EXPECT_EQ(callback->selected[0].get(), c.expected.get()) << c.value;
  }
}

}  // namespace
