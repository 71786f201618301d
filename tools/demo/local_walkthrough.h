// What the client does on the local default once the business layer has started: signs the demo account in
// through the login service, opens the user's stores, and exchanges a message with a second demo user who
// is signed in to the same IM server from this process as another device would be. Each step is told on standard
// output in plain words.
#ifndef TOOLS_DEMO_LOCAL_WALKTHROUGH_H_
#define TOOLS_DEMO_LOCAL_WALKTHROUGH_H_

#include <string>

namespace demo {

struct WalkthroughOptions {
  std::string account;
  std::string password;
  std::string peer_uid = "10002";
  // The key the local gateway signs IM tokens with: the second user's engine signs in with a token signed the
  // same way. Empty: a token the IM server of this process accepts.
  std::string peer_im_token_key;
  // When set, the second user then sends from the files of this folder (clip.webm with its cover.png,
  // voice.wav, map.png) a video, a voice message and a location, and a link card, as a phone would.
  std::string peer_media_dir;
};

// Main (UI) thread, after Application::InitInstance succeeded. False, after saying why, at the first step that
// does not come through. Leaves the business layer for Application::ExitInstance to stop.
bool RunLocalWalkthrough(const WalkthroughOptions& options);

}  // namespace demo

#endif  // TOOLS_DEMO_LOCAL_WALKTHROUGH_H_
