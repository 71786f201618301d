// Test controls of the IM engine service and the IM login. Only tests include this header.
#ifndef BIZ_IM_IM_TESTING_H_
#define BIZ_IM_IM_TESTING_H_

namespace ostrel {
namespace yorb {
class OVXEngine;
}  // namespace yorb
}  // namespace ostrel

namespace biz {
namespace im_testing {

// The engine the IM engine service made, null when there is none.
ostrel::yorb::OVXEngine* CurrentEngine();

// Closes the engine's log file, so that the next line opens it again (emptied) under the log directory of
// that moment.
void ResetImsdkLog();

}  // namespace im_testing
}  // namespace biz

#endif  // BIZ_IM_IM_TESTING_H_
