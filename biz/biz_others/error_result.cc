/*
 * Builds the business layer's result record from the different failure sources: business codes,
 * engine errors, libcurl codes and database results. Each constructor decides how its source's
 * code is stored, and most of the risk in a change lies in the sign of that code. The reason is
 * held twice, as UTF-8 and as wide text, and the setters here keep both in step. Two lookup tables
 * turn numbers into names: one for curl codes, used while constructing, and one for engine codes,
 * whose keys are then localised through I18NManager.
 */
#include "biz/biz_others/error_result.h"

#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/db/db_error_result.h"
#include "davidi/ovx_error.h"
#include "utility/singleton.h"

namespace biz {

namespace {

// Names as libcurl 7.70 gives them, by value. Newer headers renamed or reused some values (75, 76
// and others), and logs and reports are read against these names, so they are fixed here.
const char* CurlCodeName(int value) {
  // Works on the plain number, so the result does not depend on the enumerators of the curl header
  // in use: 28 gives CURLE_OPERATION_TIMEDOUT in any build. A value without a case gets the
  // default text, and the number itself can still be read from inter_code.
  switch (value) {
    case 1:
      return "CURLE_UNSUPPORTED_PROTOCOL";
    case 2:
      return "CURLE_FAILED_INIT";
    case 3:
      return "CURLE_URL_MALFORMAT";
    case 10:
      return "CURLE_FTP_ACCEPT_FAILED";
    case 11:
      return "CURLE_FTP_WEIRD_PASS_REPLY";
    case 12:
      return "CURLE_FTP_ACCEPT_TIMEOUT";
    case 13:
      return "CURLE_FTP_WEIRD_PASV_REPLY";
    case 14:
      return "CURLE_FTP_WEIRD_227_FORMAT";
    case 15:
      return "CURLE_FTP_CANT_GET_HOST";
    case 16:
      return "CURLE_HTTP2";
    case 17:
      return "CURLE_FTP_COULDNT_SET_TYPE";
    case 18:
      return "CURLE_PARTIAL_FILE";
    case 19:
      return "CURLE_FTP_COULDNT_RETR_FILE";
    case 20:
      return "CURLE_OBSOLETE20";
    case 21:
      return "CURLE_QUOTE_ERROR";
    case 22:
      return "CURLE_HTTP_RETURNED_ERROR";
    case 23:
      return "CURLE_WRITE_ERROR";
    case 24:
      return "CURLE_OBSOLETE24";
    case 25:
      return "CURLE_UPLOAD_FAILED";
    case 26:
      return "CURLE_READ_ERROR";
    case 27:
      return "CURLE_OUT_OF_MEMORY";
    case 28:
      return "CURLE_OPERATION_TIMEDOUT";
    case 29:
      return "CURLE_OBSOLETE29";
    case 30:
      return "CURLE_FTP_PORT_FAILED";
    case 31:
      return "CURLE_FTP_COULDNT_USE_REST";
    case 32:
      return "CURLE_OBSOLETE32";
    case 33:
      return "CURLE_RANGE_ERROR";
    case 34:
      return "CURLE_HTTP_POST_ERROR";
    case 35:
      return "CURLE_SSL_CONNECT_ERROR";
    case 36:
      return "CURLE_BAD_DOWNLOAD_RESUME";
    case 37:
      return "CURLE_FILE_COULDNT_READ_FILE";
    case 38:
      return "CURLE_LDAP_CANNOT_BIND";
    case 39:
      return "CURLE_LDAP_SEARCH_FAILED";
    case 40:
      return "CURLE_OBSOLETE40";
    case 41:
      return "CURLE_FUNCTION_NOT_FOUND";
    case 42:
      return "CURLE_ABORTED_BY_CALLBACK";
    case 43:
      return "CURLE_BAD_FUNCTION_ARGUMENT";
    case 44:
      return "CURLE_OBSOLETE44";
    case 45:
      return "CURLE_INTERFACE_FAILED";
    case 46:
      return "CURLE_OBSOLETE46";
    case 47:
      return "CURLE_TOO_MANY_REDIRECTS";
    case 48:
      return "CURLE_UNKNOWN_OPTION";
    case 49:
      return "CURLE_TELNET_OPTION_SYNTAX";
    case 50:
      return "CURLE_OBSOLETE50";
    case 51:
      return "CURLE_OBSOLETE51";
    case 52:
      return "CURLE_GOT_NOTHING";
    case 53:
      return "CURLE_SSL_ENGINE_NOTFOUND";
    case 54:
      return "CURLE_SSL_ENGINE_SETFAILED";
    case 55:
      return "CURLE_SEND_ERROR";
    case 56:
      return "CURLE_RECV_ERROR";
    case 57:
      return "CURLE_OBSOLETE57";
    case 58:
      return "CURLE_SSL_CERTPROBLEM";
    case 59:
      return "CURLE_SSL_CIPHER";
    case 60:
      return "CURLE_PEER_FAILED_VERIFICATION";
    case 61:
      return "CURLE_BAD_CONTENT_ENCODING";
    case 62:
      return "CURLE_LDAP_INVALID_URL";
    case 63:
      return "CURLE_FILESIZE_EXCEEDED";
    case 64:
      return "CURLE_USE_SSL_FAILED";
    case 65:
      return "CURLE_SEND_FAIL_REWIND";
    case 66:
      return "CURLE_SSL_ENGINE_INITFAILED";
    case 67:
      return "CURLE_LOGIN_DENIED";
    case 68:
      return "CURLE_TFTP_NOTFOUND";
    case 69:
      return "CURLE_TFTP_PERM";
    case 70:
      return "CURLE_REMOTE_DISK_FULL";
    case 71:
      return "CURLE_TFTP_ILLEGAL";
    case 72:
      return "CURLE_TFTP_UNKNOWNID";
    case 73:
      return "CURLE_REMOTE_FILE_EXISTS";
    case 74:
      return "CURLE_TFTP_NOSUCHUSER";
    case 75:
      return "CURLE_CONV_FAILED";
    case 76:
      return "CURLE_CONV_REQD";
    case 77:
      return "CURLE_SSL_CACERT_BADFILE";
    case 78:
      return "CURLE_REMOTE_FILE_NOT_FOUND";
    case 79:
      return "CURLE_SSH";
    case 80:
      return "CURLE_SSL_SHUTDOWN_FAILED";
    case 81:
      return "CURLE_AGAIN";
    case 82:
      return "CURLE_SSL_CRL_BADFILE";
    case 83:
      return "CURLE_SSL_ISSUER_ERROR";
    case 84:
      return "CURLE_FTP_PRET_FAILED";
    case 85:
      return "CURLE_RTSP_CSEQ_ERROR";
    case 86:
      return "CURLE_RTSP_SESSION_ERROR";
    case 87:
      return "CURLE_FTP_BAD_FILE_LIST";
    case 88:
      return "CURLE_CHUNK_FAILED";
    case 89:
      return "CURLE_NO_CONNECTION_AVAILABLE";
    case 90:
      return "CURLE_SSL_PINNEDPUBKEYNOTMATCH";
    case 91:
      return "CURLE_SSL_INVALIDCERTSTATUS";
    case 93:
      return "CURLE_RECURSIVE_API_CALL";
    default:
      return "unkonw curlcode";
  }
}

// Localisation keys of the IM engine's error codes that have a text of their own.
const char* EngineReasonKey(int code) {
  // Returns a key, not a text. The keys cannot be built from the number, since 130035 and 130036
  // do not follow the pattern of the others. Codes without a case share one general key.
  switch (code) {
    case 101002:
      return "and_ferrow_error_101002";
    case 110006:
      return "and_ferrow_error_110006";
    case 130000:
      return "and_ferrow_error_130000";
    case 130001:
      return "and_ferrow_error_130001";
    case 130002:
      return "and_ferrow_error_130002";
    case 130003:
      return "and_ferrow_error_130003";
    case 130004:
      return "and_ferrow_error_130004";
    case 130006:
      return "and_ferrow_error_130006";
    case 130007:
      return "and_ferrow_error_130007";
    case 130011:
      return "and_ferrow_error_130011";
    case 130012:
      return "and_ferrow_error_130012";
    case 130013:
      return "and_ferrow_error_130013";
    case 130014:
      return "and_ferrow_error_130014";
    case 130015:
      return "and_ferrow_error_130015";
    case 130024:
      return "and_ferrow_error_130024";
    case 130025:
      return "and_ferrow_error_130025";
    case 130035:
      return "ferrow_error_130035";
    case 130036:
      return "group_name_exceed_max_130036";
    case 140000:
      return "and_ferrow_error_140000";
    default:
      return "vx_last_msg_content_unknown";
  }
}

// Negation that wraps instead of overflowing for the most negative code.
int32_t Negate(int32_t code) {
  // The subtraction is done unsigned, modulo 2^32: 5 becomes 4294967291, which converts back to
  // -5. Zero stays zero, and -2147483648 stays itself because it has no positive counterpart in 32
  // bits.
  return static_cast<int32_t>(0u - static_cast<uint32_t>(code));
}

}  // namespace

// A new record already reads as a failure, not as success. Its code -1 is also what
// BIZ_ERROR_INVALID_ARGUMENTS becomes when negated, so the code alone does not tell the two apart.
ErrorResult::ErrorResult()
    : code_(-1), reason_a_("-1"), reason_(L"-1"), type_(-1), inter_code_(-1), inter_reason_("-1"), status_(0) {}

ErrorResult::ErrorResult(int32_t code, const std::string& reason) : ErrorResult(code, reason, -1) {}

// Expects the positive code: BIZ_ERROR_TIME_OUT, 2, is stored as -2, and equalCode must then be
// asked for -2. A code that is already negative would turn positive.
ErrorResult::ErrorResult(int32_t code, const std::string& reason, int type)
    : code_(Negate(code)),
      reason_a_(reason),
      reason_(base::UTF8ToWide(reason)),
      type_(type),
      inter_code_(-1),
      status_(0) {}

// The engine's code keeps its sign, which TranslateReason relies on, as its range is positive.
ErrorResult::ErrorResult(const ostrel::yorb::OVXError& error)
    : code_(error.code),
      reason_a_(error.reason),
      reason_(base::UTF8ToWide(error.reason)),
      type_(-1),
      inter_code_(-1),
      status_(0) {}

// The code is -1 for every curl value, so the cause has to be read from the inner fields. For
// value 28, inter_code is 28, inter_reason is CURLE_OPERATION_TIMEDOUT, and both outer reasons are
// empty. GetCurlCode may be called this early because it reads no field of the object.
ErrorResult::ErrorResult(const CURLcode& curl)
    : code_(-1), type_(-1), inter_code_(curl), inter_reason_(GetCurlCode(curl)), status_(0) {}

// A database code 5 is stored as -5. The inner fields get the same -1 values as in a default
// record.
ErrorResult::ErrorResult(const DBErrorResult& db)
    : code_(Negate(db.code())),
      reason_a_(db.reason()),
      reason_(base::UTF8ToWide(db.reason())),
      type_(-1),
      inter_code_(-1),
      inter_reason_("-1"),
      status_(0) {}

// Because the copy operations and the destructor are declared, the class has no move operations;
// moving a result copies its strings.
ErrorResult::ErrorResult(const ErrorResult& other) = default;
ErrorResult& ErrorResult::operator=(const ErrorResult& other) = default;
ErrorResult::~ErrorResult() = default;

// Negates like the constructors, unlike setResult: setCode(3) stores -3, while setResult with 3
// stores 3.
void ErrorResult::setCode(int32_t code) {
  code_ = Negate(code);
}

// Both forms of the reason must change together, because reason() and reasonA() read different
// fields. The text has to be UTF-8 for the wide form to be right.
void ErrorResult::setReason(const std::string& reason) {
  reason_a_ = reason;
  reason_ = base::UTF8ToWide(reason);
}

void ErrorResult::setReason(const std::wstring& reason) {
  reason_ = reason;
  reason_a_ = base::WideToUTF8(reason);
}

// Only the code and the reasons change. The type, the inner fields and the status keep their
// values, so a reused record still carries those of the earlier failure.
void ErrorResult::setResult(int code, const std::string& reason) {
  code_ = code;
  setReason(reason);
}

// Goes through the shorter overload, so the code is stored as given here too.
void ErrorResult::setResult(int code, const std::string& reason, int type) {
  setResult(code, reason);
  type_ = type;
}

void ErrorResult::setResult(int code, const std::wstring& reason) {
  code_ = code;
  setReason(reason);
}

void ErrorResult::setResult(int code, const std::wstring& reason, int type) {
  setResult(code, reason);
  type_ = type;
}

// Prints the narrow reason, so a message stored with setWideReason alone does not appear. The type
// is not printed either.
std::string ErrorResult::debugString() const {
  return base::StringPrintf("code=%d,reason=%s,inter_code=%d,inter_reason=%s,status=%d", code_, reason_a_.c_str(),
                            inter_code_, inter_reason_.c_str(), status_);
}

std::string ErrorResult::GetCurlCode(const CURLcode& curl) const {
  return CurlCodeName(static_cast<int>(curl));
}

std::string ErrorResult::TranslateReason(int code) const {
  // Both limits belong to the range. A negated code such as -130001 falls outside and gives an
  // empty string, so pass the code with the engine's own sign.
  if (code < 100000 || code > 199999)
    return std::string();
  // A code in the range without its own entry, such as 150000, still gets the general text. If the
  // table lacks the key, the key itself is returned.
  return utility::Singleton<I18NManager>::Instance().GetLocalizedString(EngineReasonKey(code));
}

}  // namespace biz
