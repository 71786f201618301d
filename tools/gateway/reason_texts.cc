/*
 * Picks the language of a refusal text and looks up its translation, with the English text itself
 * as the key. The request's Accept-Language decides; when it is empty, a process-wide flag does,
 * which is atomic because it may change while requests are being answered.
 */
#include "tools/gateway/reason_texts.h"

#include <atomic>
#include <cctype>
#include <map>

namespace gateway {

namespace {

std::atomic<bool> chinese_by_default{false};

// Keys must equal the callers' English text exactly: a reworded reason finds no entry and goes out
// in English, without an error.
const std::map<std::string, std::string>& Chinese() {
  static const std::map<std::string, std::string> texts = {
      {"invalid account or password", "账号或密码错误"},
      {"invalid old password", "原密码错误"},
      {"invalid sms code", "验证码错误"},
      {"invalid mfa ticket", "验证已过期，请重新登录"},
      {"invalid refresh token", "登录已失效，请重新登录"},
      {"sms code not verified", "验证码尚未验证"},
      {"qrcode not confirmed", "二维码尚未在手机上确认"},
      {"account not found", "账号不存在"},
      {"employee not found", "人员不存在"},
      {"user not found", "用户不存在"},
      {"position not found", "职务不存在"},
      {"organization not found", "单位不存在"},
      {"meeting not found", "会议不存在"},
      {"not a member of the meeting", "您不是该会议的成员"},
      {"bad pageNo or pageSize", "页码或每页条数有误"},
      {"no right to see this employee's properties", "无权查看该人员的信息"},
  };
  return texts;
}

// True when the first language of an Accept-Language value is Chinese ("zh", "zh-CN", "zh;q=0.9").
bool ChineseFirst(const std::string& accept_language) {
  size_t begin = 0;
  while (begin < accept_language.size() && accept_language[begin] == ' ')
    ++begin;
  if (accept_language.size() < begin + 2)
    return false;
  const bool zh = std::tolower(static_cast<unsigned char>(accept_language[begin])) == 'z' &&
                  std::tolower(static_cast<unsigned char>(accept_language[begin + 1])) == 'h';
  // What follows "zh" must end the subtag, so "ZH_cn;q=0.9" passes at '_' and "zhx" fails at 'x'.
  // Later languages and q weights are not read.
  const size_t next = begin + 2;
  return zh && (next == accept_language.size() || accept_language[next] == '-' || accept_language[next] == '_' ||
                accept_language[next] == ';' || accept_language[next] == ',');
}

}  // namespace

std::string Reason(const ReceivedRequest& request, const std::string& english) {
  const std::string accept_language = request.header("Accept-Language");
  // Relaxed order is enough, since the flag guards no other data.
  const bool chinese =
      accept_language.empty() ? chinese_by_default.load(std::memory_order_relaxed) : ChineseFirst(accept_language);
  if (!chinese)
    return english;
  auto found = Chinese().find(english);
  return found == Chinese().end() ? english : found->second;
}

void SetChineseByDefault(bool chinese) {
  chinese_by_default.store(chinese, std::memory_order_relaxed);
}

}  // namespace gateway
