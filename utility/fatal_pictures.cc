#include "utility/fatal_pictures.h"

#include <cstdint>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include <QSaveFile>
#include <QString>

#include "base/logging.h"
#include "utility/picture_file.h"

namespace utility {

namespace {

// A picture that kills a decoder is rare; a peer who sends many can push out only the oldest.
constexpr size_t kMostRemembered = 256;

struct Remembered {
  int64_t size = 0;
  std::string key;
};

std::mutex fatal_lock;
std::deque<Remembered> remembered;
std::string list_path;
// Given up, kept in memory only: for this sign-in.
std::deque<Remembered> given_up;

bool HasSize(const std::deque<Remembered>& list, int64_t size) {
  for (const Remembered& one : list) {
    if (one.size == size)
      return true;
  }
  return false;
}

bool Holds(const std::deque<Remembered>& list, const Remembered& one) {
  for (const Remembered& known : list) {
    if (known.size == one.size && known.key == one.key)
      return true;
  }
  return false;
}

// Its content is read only when `list` holds a picture of its size.
bool IsIn(const std::deque<Remembered>& list, const PictureFile& file) {
  {
    std::lock_guard<std::mutex> hold(fatal_lock);
    if (!HasSize(list, file.size()))
      return false;
  }
  const Remembered one{file.size(), file.ContentKey()};
  std::lock_guard<std::mutex> hold(fatal_lock);
  return !one.key.empty() && Holds(list, one);
}

// False when it was there already, or its content cannot be read. Its content is read before the lock is taken.
bool Remember(std::deque<Remembered>* list, const PictureFile& file) {
  Remembered one{file.size(), file.ContentKey()};
  if (one.key.empty())
    return false;
  std::lock_guard<std::mutex> hold(fatal_lock);
  if (Holds(*list, one))
    return false;
  list->push_back(std::move(one));
  while (list->size() > kMostRemembered)
    list->pop_front();
  return true;
}

// With fatal_lock held. One line a picture: its size and its content key.
void Store() {
  if (list_path.empty())
    return;
  std::ostringstream text;
  for (const Remembered& one : remembered)
    text << one.size << ' ' << one.key << '\n';
  QSaveFile file(QString::fromStdString(list_path));
  const std::string bytes = text.str();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), static_cast<qint64>(bytes.size())) < 0 ||
      !file.commit())
    LOG(WARNING) << "fatal pictures: the list was not written";
}

}  // namespace

bool IsFatalPicture(const PictureFile& file) {
  return IsIn(remembered, file);
}

void RememberFatalPicture(const PictureFile& file) {
  if (!Remember(&remembered, file))
    return;
  std::lock_guard<std::mutex> hold(fatal_lock);
  Store();
}

bool IsGivenUpPicture(const PictureFile& file) {
  return IsIn(given_up, file);
}

void RememberGivenUpPicture(const PictureFile& file) {
  Remember(&given_up, file);
}

void SetFatalPictureList(const std::string& path) {
  std::lock_guard<std::mutex> hold(fatal_lock);
  list_path = path;
  remembered.clear();
  given_up.clear();
  std::ifstream list(path);
  Remembered one;
  while (remembered.size() < kMostRemembered && list >> one.size >> one.key) {
    // A line that is not ours (a key of another length or alphabet) is left out.
    if (one.size >= 0 && one.key.size() == 64 && one.key.find_first_not_of("0123456789abcdef") == std::string::npos)
      remembered.push_back(one);
  }
}

void ForgetFatalPicturesForTesting() {
  std::lock_guard<std::mutex> hold(fatal_lock);
  remembered.clear();
  given_up.clear();
  Store();
}

}  // namespace utility
