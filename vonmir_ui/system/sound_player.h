// The one road from the client to the sound card, so that tests can hear what would have played.
#ifndef VONMIR_UI_SYSTEM_SOUND_PLAYER_H_
#define VONMIR_UI_SYSTEM_SOUND_PLAYER_H_

#include <memory>

class QString;

namespace client_zell {

// A sound made once from a file and played again and again.
class KeptSound {
 public:
  virtual ~KeptSound() = default;
  // True before the first play and once the last play has ended.
  virtual bool isFinished() const = 0;
  virtual void play() = 0;
};

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Starts its own playback of the file and forgets it; several may sound at once.
  virtual void playOnce(const QString& path) = 0;
  virtual std::unique_ptr<KeptSound> makeKept(const QString& path) = 0;
};

// Over QSound. UI thread only.
std::shared_ptr<SoundPlayer> MakeQSoundPlayer();

}  // namespace client_zell

#endif  // VONMIR_UI_SYSTEM_SOUND_PLAYER_H_
