// For tests of what the reader makes of pictures, not of how fast this machine decodes them: while a PatientDecoders
// lives, a picture decoder waits for its answer longer than a loaded machine ever takes (the product's limit is a
// few times a large picture's decode on a loaded machine, which a test run beside other builds can pass). The tests
// of the time limit set their own.
#ifndef TESTING_PATIENT_DECODERS_H_
#define TESTING_PATIENT_DECODERS_H_

#include <chrono>

#include "utility/picture_decoder_process.h"

namespace picture_testing {

class PatientDecoders {
 public:
  PatientDecoders() {
    utility::PictureDecoderLimits limits;
    limits.wall = std::chrono::minutes(5);
    utility::PictureDecoderProcess::SetLimitsForTesting(limits);
  }
  ~PatientDecoders() { utility::PictureDecoderProcess::SetLimitsForTesting(utility::PictureDecoderLimits()); }
  PatientDecoders(const PatientDecoders&) = delete;
  PatientDecoders& operator=(const PatientDecoders&) = delete;
};

}  // namespace picture_testing

#endif  // TESTING_PATIENT_DECODERS_H_
