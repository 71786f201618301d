/*
 * Builds two fixed HTML pages once, at installation, and gives each finished reply to the server
 * under its own path, with no per-request code here.
 */
#include "tools/gateway/policy_pages.h"

#include <string>

namespace gateway {

namespace {

// Both strings enter the markup unescaped, so they must already be valid HTML.
Reply Page(const std::string& title, const std::string& body) {
  Reply reply;
  reply.content_type = "text/html;charset=UTF-8";
  reply.body = "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + title +
               "</title></head>\n<body><h1>" + title + "</h1>\n" + body + "\n</body></html>\n";
  return reply;
}

}  // namespace

void ServePolicyPages(GatewayServer& server) {
  server.Route(
      kPrivacyPagePath, Check::kNone,
      Page("隐私政策",
           "<p>这是本地演示网关的隐私政策页面。演示环境只在本机运行，账号、消息和文件都保存在本机的演示目录中，"
           "不会发送到其他服务器。</p>"));
  server.Route(
      kServicePagePath, Check::kNone,
      Page("服务协议",
           "<p>这是本地演示网关的服务协议页面。演示账号仅供试用和开发测试，正式部署时由部署单位提供本单位的服务协议。"
           "</p>"));
}

}  // namespace gateway
