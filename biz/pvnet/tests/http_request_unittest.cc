// The gateway wire format: headers, the signed text, and the form as signed and as sent.
#include "biz/pvnet/http_request.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "biz/application/app_context.h"
#include "biz/pvnet/http_manager.h"

namespace biz {
namespace {

HttpRequest GatewayPost(const std::string& uri, const HttpForm& form) {
  return HttpRequest(kHttpMethodPost, "gw.example", "the-api-key", uri, form, true);
}

// A request with a fixed time stamp and nonce, so that the signature is known in advance.
void FixClock(HttpRequest& request) {
  // Replaces only the fields. The headers were filled by the constructor and keep their old
  // values, while the signed text is made from the fields. Call it before SignRequest, or the
  // signature covers the real time.
  request.timestamp = "2024-01-02T03:04:05.678+00:00";
  request.nonce = "123456789012345";
}

TEST(GatewayHeadersTest, GatewayRequestCarriesTheClientDescription) {
  HttpRequest request = GatewayPost("/rpc/x", {});
  const HttpHeader& h = request.http_header;
  EXPECT_EQ("application/x-www-form-urlencoded", h.at("Content-Type"));
  EXPECT_EQ("the-api-key", h.at("apiKey"));
  EXPECT_EQ("1.0", h.at("X-Hmac-Auth-Version"));
  // Header and field must agree: the signature is computed from the field, while the gateway sees
  // the header.
  EXPECT_EQ(request.timestamp, h.at("X-Hmac-Auth-Timestamp"));
  EXPECT_EQ(request.nonce, h.at("X-Hmac-Auth-Nonce"));
  EXPECT_EQ("linux_x", h.at("clientDeviceType"));
  EXPECT_EQ("vonmirgov", h.at("clientAppName"));
  EXPECT_EQ("200000", h.at("clientChannelId"));
  EXPECT_EQ(os_info.name + ":" + os_info.machine_code, h.at("clientDeviceModel"));
  EXPECT_EQ(os_info.version, h.at("clientDeviceOSVersion"));
  EXPECT_EQ(app_version, h.at("clientAppVersion"));
  EXPECT_FALSE(app_version.empty());
  // Empty values are kept in the map here and are left out only when the request is sent.
  EXPECT_EQ("", h.at("X-Hmac-Auth-IP"));
  EXPECT_EQ("", h.at("X-Hmac-Auth-Mac"));
  // Building a request does not sign it; this header appears only after SignRequest.
  EXPECT_EQ(0u, h.count("X-Hmac-Auth-Signature"));
  EXPECT_EQ("POST", request.method);
}

TEST(GatewayHeadersTest, TimestampAndNonceHaveTheExactWireForm) {
  HttpRequest request = GatewayPost("/rpc/x", {});
  // regex_match has to cover the whole text, so a missing millisecond digit or anything after the
  // offset fails.
  EXPECT_TRUE(std::regex_match(request.timestamp, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}\+00:00)")))
      << request.timestamp;
  EXPECT_TRUE(std::regex_match(request.nonce, std::regex(R"(\d{5,})"))) << request.nonce;
}

TEST(GatewayHeadersTest, NonGatewayRequestCarriesOnlyContentType) {
  HttpHeader own = {{"Content-Type", "application/json"}, {"X-Own", "1"}};
  HttpRequest plain(kHttpMethodPost, "login.example", "the-api-key", "/rpc/oauth2/access_token.json", {}, own, false);
  // The caller's own Content-Type is overwritten, while its other headers are kept.
  EXPECT_EQ((HttpHeader{{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Own", "1"}}), plain.http_header);
  HttpRequest bare(kHttpMethodPost, "login.example", "the-api-key", "/p", false);
  EXPECT_EQ(1u, bare.http_header.size());
}

// The headers are the same in every locale: a gateway request carries Content-Type and the gateway's twelve, any
// other request Content-Type alone.
TEST(GatewayHeadersTest, HeadersDoNotDependOnTheLocale) {
  // The locale belongs to the process-wide context. It is put back at the end, and the loop uses
  // only EXPECT checks so that a failed one cannot skip that.
  const std::string saved = AppContext::Instance().locale();
  for (const char* locale : {"zh_CN", "en_US", ""}) {
    AppContext::Instance().set_locale(locale);
    HttpRequest gateway = GatewayPost("/rpc/x", {});
    HttpRequest login(kHttpMethodPost, "login.example", "the-api-key", "/rpc/oauth2/access_token.json", false);
    std::vector<std::string> names;
    for (const auto& header : gateway.http_header)
      names.push_back(header.first);
    // The names are compared in byte order, where capitals come first, so "X-Hmac-Auth-Version"
    // stands before "apiKey".
    EXPECT_EQ((std::vector<std::string>{"Content-Type", "X-Hmac-Auth-IP", "X-Hmac-Auth-Mac", "X-Hmac-Auth-Nonce",
                                        "X-Hmac-Auth-Timestamp", "X-Hmac-Auth-Version", "apiKey", "clientAppName",
                                        "clientAppVersion", "clientChannelId", "clientDeviceModel",
                                        "clientDeviceOSVersion", "clientDeviceType"}),
              names)
        << locale;
    EXPECT_EQ((HttpHeader{{"Content-Type", "application/x-www-form-urlencoded"}}), login.http_header) << locale;
  }
  AppContext::Instance().set_locale(saved);
}

TEST(GatewayHeadersTest, UrlRequestIsAlwaysAPlainGet) {
  // Only the address of this variable matters: the request must hand the same pointer back as
  // user_data.
  int owner = 0;
  HttpRequest request(kHttpMethodPost, "https://files.example/a", &owner);
  // POST was passed in, yet a request built from a full URL becomes a GET.
  EXPECT_EQ(static_cast<uint32_t>(kHttpMethodGet), request.cmd);
  EXPECT_EQ("GET", request.method);
  EXPECT_TRUE(request.use_url);
  EXPECT_FALSE(request.use_gateway);
  EXPECT_TRUE(request.http_header.empty());
  EXPECT_EQ(&owner, request.user_data);
}

// Signatures computed once with `openssl dgst -sha256 -hmac gw-secret -binary | base64 -w0`.
TEST(GatewaySigningTest, SignedTextAndSignatureMatchAnIndependentHmac) {
  // The signed text is method, time stamp, nonce, path and form, joined by line breaks. The form
  // is sorted and not escaped, so {"x y", "1"} gives "a=1&a=x y". An empty form still leaves the
  // line break after the path, as the GET row shows.
  struct Case {
    HttpMethod method;
    std::string uri;
    HttpForm form;
    std::string plain;
    std::string signature;
  } cases[] = {
      {kHttpMethodPost,
       "/rpc/oauth2/vonmir_token.json",
       {{"device_id", {"d"}}, {"access_token", {"t"}}},
       "POST\n2024-01-02T03:04:05.678+00:00\n123456789012345\n/rpc/oauth2/vonmir_token.json\n"
       "access_token=t&device_id=d",
       "Cf2vnQ3i4zlmUZszMLVSKfQAkshxpGmFn6XgTp03K3k="},
      {kHttpMethodPost,
       "/rpc/fusion/client/listGovUserByIds",
       {{"b", {"2"}}, {"a", {"x y", "1"}}},
       "POST\n2024-01-02T03:04:05.678+00:00\n123456789012345\n/rpc/fusion/client/listGovUserByIds\n"
       "a=1&a=x y&b=2",
       "LGuzOVyp6v5pfwsUxBxexmCX/dHeHZWVhGx/FxUTe6k="},
      {kHttpMethodGet,
       "/one-configuration/getAppConfig",
       {},
       "GET\n2024-01-02T03:04:05.678+00:00\n123456789012345\n/one-configuration/getAppConfig\n",
       "p6KYmnFDjzrSFFnvazf/9I1RP8bWcR+RuI6xDNxM2v8="},
  };
  for (Case& c : cases) {
    HttpRequest request(c.method, "gw.example", "k", c.uri, c.form, true);
    FixClock(request);
    HttpManager::SignRequest(&request, "gw-secret", true);
    EXPECT_EQ(c.plain, request.plain);
    EXPECT_EQ(c.signature, request.signature);
    EXPECT_EQ(c.signature, request.http_header.at("X-Hmac-Auth-Signature"));
    // HMAC-SHA256 yields 32 bytes, and base64 turns each started group of 3 into 4 characters: 11
    // groups make 44.
    EXPECT_EQ(44u, request.signature.size());
  }
}

TEST(GatewayFormTest, RepeatedValuesAreSortedWhenSignedAndSentInThatOrder) {
  const HttpForm form = {{"b", {"2"}}, {"a", {"x y", "1"}}};
  CURL* curl = curl_easy_init();
  // A copy, because serialising for the signature sorts the values inside the form it is given.
  HttpForm signed_form = form;
  EXPECT_EQ("a=1&a=x y&b=2", HttpManager::Serialize(signed_form, '&', true));
  // After the line above, the copy holds {"1", "x y"}, so the body goes out in the signed order.
  // The untouched original below still gives "x y" first, so signing has to come before the body
  // is built.
  EXPECT_EQ("a=1&a=x%20y&b=2", HttpManager::Serialize(curl, signed_form, true));
  EXPECT_EQ("a=x%20y&a=1&b=2", HttpManager::Serialize(curl, form, true));
  // Escaping needs a curl handle; without one the result is empty and not an unescaped form.
  EXPECT_EQ("", HttpManager::Serialize(nullptr, form, true));
  curl_easy_cleanup(curl);
}

TEST(GatewayFormTest, FieldWithoutValuesIsNeitherSignedNorSent) {
  // The fields without values stand first and last, so a stray "&" at either end would show.
  HttpForm form = {{"a", {}}, {"b", {"1"}}, {"c", {}}};
  CURL* curl = curl_easy_init();
  EXPECT_EQ("b=1", HttpManager::Serialize(form, '&', true));
  EXPECT_EQ("b=1", HttpManager::Serialize(curl, form, true));
  curl_easy_cleanup(curl);
}

// Expected texts computed once with Python: urllib.parse.quote(value, safe='-._~').
TEST(GatewayFormTest, EscapingMatchesAnIndependentEncoder) {
  struct Case {
    std::string raw;
    std::string escaped;
  } cases[] = {
      {"x y", "x%20y"},
      {"a+b", "a%2Bb"},
      {"a&b=c", "a%26b%3Dc"},
      {"100%", "100%25"},
      {"~-._", "~-._"},
      {"AZaz09", "AZaz09"},
      {"/path?q#f", "%2Fpath%3Fq%23f"},
      {"\t\n", "%09%0A"},
      {"汉字", "%E6%B1%89%E5%AD%97"},
      {"é", "%C3%A9"},
      {"'\"<>", "%27%22%3C%3E"},
      {"!*();:@$,[]", "%21%2A%28%29%3B%3A%40%24%2C%5B%5D"},
      {"", ""},
  };
  CURL* curl = curl_easy_init();
  for (const Case& c : cases) {
    // Each text is tried as a value and then as a field name, since both are escaped. Escaping
    // works on bytes: "é" is two bytes in UTF-8 and becomes %C3%A9.
    EXPECT_EQ("k=" + c.escaped, HttpManager::Serialize(curl, HttpForm{{"k", {c.raw}}}, true)) << c.raw;
    EXPECT_EQ(c.escaped + "=v", HttpManager::Serialize(curl, HttpForm{{c.raw, {"v"}}}, true)) << c.raw;
  }
  curl_easy_cleanup(curl);
}

TEST(GatewaySigningTest, EmptySecretLeavesRequestUnsigned) {
  HttpRequest* request = new HttpRequest(kHttpMethodPost, "gw.example", "k", "/p", HttpForm{{"a", {"1"}}}, true);
  HttpManager::Instance().AddRequest(request, "");
  EXPECT_EQ(0u, request->http_header.count("X-Hmac-Auth-Signature"));
  // The body is prepared even though nothing was signed.
  EXPECT_EQ("a=1", request->payload_urlencoded);
  // The request was added but never run, so the test itself has to hand it back to the manager.
  HttpManager::Instance().DelRequest(request);
}

}  // namespace
}  // namespace biz
