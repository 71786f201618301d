/*
 * Reads and writes the text entries kept for a media id by sending one packed record per call over
 * the IM engine's request channel. Both directions fill a request, fetch the channel and hand the
 * engine two callbacks that turn its answer into the caller's; a read also unpacks the reply body.
 * Nothing is stored between calls, so the callbacks carry copies of what they need.
 */
#include "biz/im/im_file_service.h"

#include <memory>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/im/im_file_records.h"
#include "biz/im/im_service.h"
#include "davidi/davidi.h"

namespace biz {

namespace {

const char kGetMetaPath[] = "/r/File/getMeta";
const char kSetMetaPath[] = "/r/File/setMeta";
const char kBizType[] = "calendar";
const int64_t kRequestTimeoutMs = 40000;

ostrel::yorb::OVXRpcRequestHeader MetaHeader() {
  ostrel::yorb::OVXRpcRequestHeader header;
  header.data_type = ostrel::yorb::RPC_DATA_TYPE_MSGPACK;
  header.enable_retry = false;
  header.timeout_ms = kRequestTimeoutMs;
  header.kv_params = {{"vx", "p"}};
  return header;
}

// Packs into a string, then copies byte for byte into the vector that Request takes; going by
// iterators keeps zero bytes, which packed data may contain.
template <typename Record>
std::vector<unsigned char> Body(const Record& request) {
  std::string packed;
  request.packb(&packed);
  return std::vector<unsigned char>(packed.begin(), packed.end());
}

// Before the IM login there is no channel: the caller still gets its answer.
std::shared_ptr<ostrel::yorb::OVXRpcService> RpcService() {
  std::shared_ptr<ostrel::yorb::OVXManager> manager = IMService::Instance().GetOVXManager();
  return manager ? manager->GetRpcService() : nullptr;
}

const char kNoManager[] = "no IM manager";

}  // namespace

// Checks the reply's content as well as its arrival: an engine success without metaInfo still ends
// in onError.
void IMFileService::getMeta(const std::string& mediaId, const std::vector<std::string>& keys,
                            const std::function<void(const MetaMap&)>& onSuccess,
                            const std::function<void(ErrorResult)>& onError) {
  GetMetaRequest request;
  request.set_mediaId(mediaId);
  request.set_keys(keys);
  request.set_bizType(kBizType);

  std::shared_ptr<ostrel::yorb::OVXRpcService> rpc = RpcService();
  // This answer comes on the calling thread before getMeta returns, unlike the engine's. The
  // ErrorResult constructor negates the code, so 1 reaches the caller as -1.
  if (!rpc) {
    LOG(ERROR) << "getMeta failed. " << kNoManager;
    if (onError)
      onError(ErrorResult(1, kNoManager));
    return;
  }
  // The captures are copies because the reply can arrive after getMeta has returned and its
  // reference parameters are gone.
  auto onMetaSuccess = [mediaId, onSuccess, onError](const ostrel::yorb::OVXStringMap&,
                                                     const std::vector<unsigned char>& response_body) {
    LOG(INFO) << "getMeta success " << mediaId;
    std::string body(response_body.begin(), response_body.end());
    GetMetaResponse response;
    // Only the presence of the entries counts: a reply cut off after them still answers.
    response.unpackb(&body);
    if (response.has_metaInfo()) {
      if (onSuccess)
        onSuccess(response.metaInfo());
      return;
    }
    LOG(ERROR) << "no metaInfo";
    if (onError)
      onError(ErrorResult(1, "no metaInfo"));
  };
  auto onMetaFailure = [onError](const ostrel::yorb::OVXError& error) {
    LOG(ERROR) << "getMeta failed. " << error.reason;
    if (onError)
      onError(ErrorResult(error.code, error.reason));
  };
  rpc->Request(kGetMetaPath, Body(request), MetaHeader(), onMetaSuccess, onMetaFailure);
}

// The null pointers become empty functions, which the longer overload tests before calling, so a
// failed write passes without a word.
void IMFileService::setMeta(const std::string& mediaId, const MetaMap& metaInfo) {
  setMeta(mediaId, metaInfo, nullptr, nullptr);
}

void IMFileService::setMeta(const std::string& mediaId, const MetaMap& metaInfo, const std::function<void()>& onSuccess,
                            const std::function<void(ErrorResult)>& onError) {
  SetMetaRequest request;
  request.set_mediaId(mediaId);
  request.set_metaInfo(metaInfo);
  request.set_bizType(kBizType);

  std::shared_ptr<ostrel::yorb::OVXRpcService> rpc = RpcService();
  if (!rpc) {
    if (onError)
      onError(ErrorResult(1, kNoManager));
    return;
  }
  // The reply body is not looked at: whatever the engine counts as success confirms the write.
  auto OnSuccess = [onSuccess](const ostrel::yorb::OVXStringMap&, const std::vector<unsigned char>&) {
    if (onSuccess)
      onSuccess();
  };
  auto OnFailure = [onError](const ostrel::yorb::OVXError& error) {
    if (onError)
      onError(ErrorResult(error.code, error.reason));
  };
  rpc->Request(kSetMetaPath, Body(request), MetaHeader(), OnSuccess, OnFailure);
}

}  // namespace biz
