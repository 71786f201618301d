// For tests of screens that hand a path or address to the desktop: while a RecordingOpener lives, the process
// seam names a stand-in executable in a folder of the test's own, beside a `corvel_shell` that writes down what
// it was started with. Only a detached start reaches it, so a test also sees that the UI thread did not wait.
#ifndef VONMIR_UI_TESTING_RECORDING_OPENER_H_
#define VONMIR_UI_TESTING_RECORDING_OPENER_H_

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "utility/process_seam.h"

namespace ui_testing {

class RecordingOpener : public utility::ProcessSeam {
 public:
  RecordingOpener() {
    previous_ = utility::SetProcessSeamForTesting(this);
    const std::string opener = dir_.path().toStdString() + "/corvel_shell";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened\"\n";
    EXPECT_EQ(0, chmod(opener.c_str(), 0700));
  }
  ~RecordingOpener() override { utility::SetProcessSeamForTesting(previous_); }

  // What was opened, decoded, in the order of the starts, once every opener started has run (detached openers
  // may end in any order).
  std::vector<std::string> Opened() const {
    std::vector<std::string> opened;
    for (const std::vector<std::string>& argv : started_) {
      std::string decoded;
      opened.push_back(argv.size() == 2 && base::Base64Decode(argv[1], &decoded) ? decoded : "unexpected start");
    }
    std::vector<std::string> ran;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((ran = Ran()).size() < opened.size() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> sorted = opened;
    std::sort(sorted.begin(), sorted.end());
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(sorted, ran);
    return opened;
  }

  std::string ExecutablePath() override { return dir_.path().toStdString() + "/vonmirgov"; }
  bool StartDetached(const std::vector<std::string>& argv) override {
    started_.push_back(argv);
    return utility::RealProcessSeam().StartDetached(argv);
  }
  void KillSelf() override { ADD_FAILURE() << "KillSelf"; }
  void Sleep(std::chrono::milliseconds) override {}

 private:
  // What the openers wrote, decoded.
  std::vector<std::string> Ran() const {
    std::vector<std::string> ran;
    std::ifstream lines(dir_.path().toStdString() + "/opened");
    std::string line;
    while (std::getline(lines, line)) {
      std::string decoded;
      ran.push_back(base::Base64Decode(line, &decoded) ? decoded : "undecodable " + line);
    }
    return ran;
  }

  QTemporaryDir dir_;
  utility::ProcessSeam* previous_ = nullptr;
  std::vector<std::vector<std::string>> started_;
};

}  // namespace ui_testing

#endif  // VONMIR_UI_TESTING_RECORDING_OPENER_H_
