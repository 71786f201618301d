#include "biz/application/device_info.h"
#include "biz/login/device_id/ksid_generator.h"

namespace uosksid {

void InstallAsDeviceIdSource() {
  biz::CDeviceInfor::SetDeviceIdSource(&generateKSID);
}

namespace {

// The device information is built before sign-in code runs; it learns its identifier source at load.
const bool g_installed = (InstallAsDeviceIdSource(), true);

}  // namespace

}  // namespace uosksid
