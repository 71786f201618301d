/*
 * Maps the notice operations to paths under /gov/zell/ and leaves the rest to PostToGateway. The
 * form passes through by reference, with no check or added field at this layer, and the callbacks,
 * taken by value, are moved on. No state is kept between calls.
 */
#include "biz/pvnet/pvzell.h"

namespace biz {

void Pvzell::SendZellMessage(const QueryParams& query_params, CallbackHttpResponse onResponse,
                             CallbackFailure onFailure) {
  PostToGateway("/gov/zell/send.json", query_params, std::move(onResponse), std::move(onFailure));
}

void Pvzell::GetZellList(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  PostToGateway("/gov/zell/detailList.json", query_params, std::move(onResponse), std::move(onFailure));
}

void Pvzell::GetMyZellReadList(const QueryParams& query_params, CallbackHttpResponse onResponse,
                               CallbackFailure onFailure) {
  PostToGateway("/gov/zell/readList.json", query_params, std::move(onResponse), std::move(onFailure));
}

void Pvzell::GetMyZellReadStatus(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                 CallbackFailure onFailure) {
  // The path shares no word with the method name: batchLoad.json is the read-status call,
  // readList.json the one above.
  PostToGateway("/gov/zell/batchLoad.json", query_params, std::move(onResponse), std::move(onFailure));
}

void Pvzell::MarkZellAsRead(const QueryParams& query_params, CallbackHttpResponse onResponse,
                            CallbackFailure onFailure) {
  PostToGateway("/gov/zell/markRead.json", query_params, std::move(onResponse), std::move(onFailure));
}

}  // namespace biz
