// Weak stand-ins for the content decryption of media and cards, for as long as this tree has none: the
// messages of these tests are plain or already opened, which the decryption leaves as they are. A real
// definition takes precedence over these.
#include "biz/im/im_encrypt.h"

namespace biz {

__attribute__((weak)) bool DecryptImageMessage(ostrel::yorb::OVXMessage&) {
  return true;
}

__attribute__((weak)) bool DecryptAudioMessage(ostrel::yorb::OVXMessage&) {
  return true;
}

__attribute__((weak)) bool DecryptVideoMessage(ostrel::yorb::OVXMessage&) {
  return true;
}

__attribute__((weak)) bool DecryptGeoMessage(ostrel::yorb::OVXMessage&) {
  return false;
}

__attribute__((weak)) bool DecryptCustomMessage(ostrel::yorb::OVXMessage&) {
  return false;
}

}  // namespace biz
