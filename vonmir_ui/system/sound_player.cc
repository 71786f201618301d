/*
 * Puts the two sound interfaces over QSound: a one-shot play goes to the static QSound::play,
 * which keeps no object here, while a kept sound owns a QSound whose state can be asked before it
 * is replayed.
 */
#include "vonmir_ui/system/sound_player.h"

#include <QSound>
#include <QString>

namespace client_zell {

namespace {

class QSoundKept : public KeptSound {
 public:
  explicit QSoundKept(const QString& path) : sound_(path) {}
  bool isFinished() const override { return sound_.isFinished(); }
  void play() override { sound_.play(); }

 private:
  QSound sound_;
};

class QSoundPlayer : public SoundPlayer {
 public:
  void playOnce(const QString& path) override { QSound::play(path); }
  std::unique_ptr<KeptSound> makeKept(const QString& path) override { return std::make_unique<QSoundKept>(path); }
};

}  // namespace

std::shared_ptr<SoundPlayer> MakeQSoundPlayer() {
  return std::make_shared<QSoundPlayer>();
}

}  // namespace client_zell
