/*
 * Declares the manager an application holds for one user. Callers see just the abstract service
 * interfaces; the class holds shared ownership of the core and a shared pointer for each service.
 * The getters return shared pointers by value, so a returned service is kept alive by its holder.
 */
#ifndef DAVIDI_SRC_SERVICES_H_
#define DAVIDI_SRC_SERVICES_H_

#include <memory>

#include "davidi/ovx_engine.h"

namespace ostrel {
namespace yorb {
namespace impl {

// A forward declaration is enough here, since shared_ptr may hold an incomplete type; code that
// dereferences core() needs the full definition.
class ManagerCore;

// The manager handed to the application: its services share the user's core.
class Manager : public OVXManager {
 public:
  explicit Manager(std::shared_ptr<ManagerCore> core);

  OVXUserId GetUserId() override;
  std::shared_ptr<OVXAuthService> GetAuthService() override;
  std::shared_ptr<OVXConvService> GetConvService() override;
  std::shared_ptr<OVXMultiConvService> GetMultiConvService() override;
  std::shared_ptr<OVXGroupService> GetGroupService() override;
  std::shared_ptr<OVXMsgService> GetMsgService() override;
  std::shared_ptr<OVXSearchService> GetSearchService() override;
  std::shared_ptr<OVXMediaService> GetMediaService() override;
  std::shared_ptr<OVXRpcService> GetRpcService() override;
  std::shared_ptr<OVXSyncService> GetSyncService() override;
  void SetMsgServiceHook(const std::shared_ptr<OVXMsgServiceHook>& hook) override;

  // Returns a reference to the member: copy the pointer if it must outlive this manager.
  const std::shared_ptr<ManagerCore>& core() const { return core_; }

 private:
  std::shared_ptr<ManagerCore> core_;
  std::shared_ptr<OVXAuthService> auth_;
  std::shared_ptr<OVXConvService> conv_;
  std::shared_ptr<OVXMultiConvService> multi_conv_;
  std::shared_ptr<OVXGroupService> group_;
  std::shared_ptr<OVXMsgService> msg_;
  std::shared_ptr<OVXSearchService> search_;
  std::shared_ptr<OVXMediaService> media_;
  std::shared_ptr<OVXRpcService> rpc_;
  std::shared_ptr<OVXSyncService> sync_;
};

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_SERVICES_H_
