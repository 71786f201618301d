/*
 * Five operations drop their query parameters and pass their callbacks to TempReturn, which
 * reports success before the call returns.
 */
#include "biz/pvnet/orvo_group_announcement.h"

namespace biz {

void OrvoGroupAnnouncement::Publish(const QueryParams&, CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  TempReturn(std::move(onResponse), std::move(onFailure));
}

void OrvoGroupAnnouncement::Get(const QueryParams&, CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  TempReturn(std::move(onResponse), std::move(onFailure));
}

void OrvoGroupAnnouncement::List(const QueryParams&, CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  TempReturn(std::move(onResponse), std::move(onFailure));
}

void OrvoGroupAnnouncement::Latest(const QueryParams&, CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  TempReturn(std::move(onResponse), std::move(onFailure));
}

void OrvoGroupAnnouncement::Update(const QueryParams&, CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  TempReturn(std::move(onResponse), std::move(onFailure));
}

void OrvoGroupAnnouncement::TempReturn(CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  HttpResponse response;
  // A body that parses as an object lets callers run their usual JSON code; the other response
  // fields keep their defaults.
  response.body = "{}";
  // An empty callback is skipped. A caller must not hold a non-recursive lock that its callback
  // also takes.
  if (onResponse)
    onResponse(response);
}

}  // namespace biz
