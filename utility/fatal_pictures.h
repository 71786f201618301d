// Pictures that killed a decoder process (it died, or was killed at its time limit, while it read them),
// remembered by their content for the signed-in user: none is handed to a decoder again for that user, neither at
// the next paint nor at the next sign-in. Kept in a short list, in a file of the user's when one is set for it.
// Any thread.
#ifndef UTILITY_FATAL_PICTURES_H_
#define UTILITY_FATAL_PICTURES_H_

#include <string>

namespace utility {

class PictureFile;

// Whether `file` killed a decoder before. Its content is read only when a remembered picture has its size.
bool IsFatalPicture(const PictureFile& file);
void RememberFatalPicture(const PictureFile& file);

// Pictures a decoder took long over and did not decode (it gave up at its own time budget for a picture, or refused
// it late): answered at once as refused for the rest of this sign-in, in memory only, so that rows, pages and
// screens that show the same picture pay its wait once.
bool IsGivenUpPicture(const PictureFile& file);
void RememberGivenUpPicture(const PictureFile& file);

// Where the list is kept; what it holds is read at once, in place of what was remembered, and the pictures given up
// are forgotten. Empty: in memory only. Set at each sign-in to the user's own list, emptied at the sign-out.
void SetFatalPictureList(const std::string& path);
// Forgets every picture, given up or fatal, the file's included: for the tests.
void ForgetFatalPicturesForTesting();

}  // namespace utility

#endif  // UTILITY_FATAL_PICTURES_H_
