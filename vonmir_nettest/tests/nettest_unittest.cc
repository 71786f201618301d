// The network tester as a real process in a working directory of its own: which probes it makes for each
// environment, what it prints, and how it ends when nc is missing or cannot be started.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/child_program.h"

namespace {

namespace fs = std::filesystem;

// The four headings in the order the probes run; each %s takes the host alone, so ports never show
// on standard output and are checked through the recorded calls instead.
const char kHeadings[] =
    "[SECTION_TEST]test orvo :%s\n[SECTION_TEST]test gateway :%s\n[SECTION_TEST]test filesvr :%s\n"
    "[SECTION_TEST]test filesvrvkp :%s\n";

std::string Headings(const std::string& orvo, const std::string& gateway, const std::string& filesvr,
                     const std::string& filesvrvkp) {
  // The fixed text takes 116 characters, which leaves 907 for the four hosts; snprintf cuts
  // anything longer, and the comparison would then fail.
  char text[1024];
  snprintf(text, sizeof(text), kHeadings, orvo.c_str(), gateway.c_str(), filesvr.c_str(), filesvrvkp.c_str());
  return text;
}

// A socket on 127.0.0.1: listening (connections succeed) or only bound (connections are refused).
class LoopbackPort {
 public:
  // The port stays 0 when a step fails, so a test must check port() before using it.
  explicit LoopbackPort(bool listening) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed sin_port asks the kernel for a free port at bind; getsockname then reads back
    // which one it gave.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0 && (!listening || listen(fd_, 8) == 0))
      port_ = ntohs(address.sin_port);
  }
  // The socket has to outlive the tester's run: closing it ends the listening and frees the port
  // for other processes.
  ~LoopbackPort() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class NetTestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/nettest_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    fs::create_directories(dir_ + "/resources");
    fs::create_directories(dir_ + "/tools");
    // A recording nc: one line per call with its arguments, bracketed so that empty ones show.
    WriteExecutable(dir_ + "/tools/nc",
                    "#!/bin/sh\nline=\nfor a in \"$@\"; do line=\"$line[$a]\"; done\n"
                    "echo \"$line\" >> \"$NC_RECORD\"\necho 'nc standard output'\n");
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void WriteExecutable(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before anything runs it.
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all);
  }
  void WriteIni(const std::string& text) { std::ofstream(dir_ + "/resources/general.ini") << text; }

  // PATH decides which nc the tester finds: the recorder, none, one that cannot start, or the
  // system's. The recorder uses only shell built-ins after its absolute /bin/sh, so a PATH of just
  // the tools directory is enough for it.
  testing_child::Finished RunTester(const std::string& path) {
    return testing_child::Run(NETTEST_PROGRAM, {"vonmir_nettest"}, {{"PATH", path}, {"NC_RECORD", dir_ + "/nc.txt"}},
                              dir_);
  }
  std::string Recorded() const { return testing_child::ReadWhole(dir_ + "/nc.txt"); }

  std::string dir_;
};

TEST_F(NetTestTest, EnvironmentChoosesTheServerSection) {
  std::string ini;
  for (int env = 0; env < 3; ++env) {
    const std::string n = std::to_string(env);
    // Every value carries its section's number, so one read from the wrong section shows: for env
    // 1 the ports are 8413 and 5671.
    ini += "[svr" + n + "]\norvo=orvo" + n + ".test\ngateway=gw" + n + ".test\nfilesvr=file" + n +
           ".test\nfileport=84" + n + "3\nfilesvrvkp=vkp" + n + ".test\nfileportvkp=567" + n + "\n";
  }
  for (int env = 0; env < 3; ++env) {
    const std::string n = std::to_string(env);
    WriteIni("[com]\nenv=" + n + "\n" + ini);
    // The recorder appends, so the calls of the previous environment would otherwise be compared
    // again.
    fs::remove(dir_ + "/nc.txt");
    testing_child::Finished run = RunTester(dir_ + "/tools");
    EXPECT_EQ(0, run.exit_code) << run.err;
    // The exact match also shows that the recorder's own "nc standard output" line does not get
    // through.
    EXPECT_EQ(Headings("orvo" + n + ".test", "gw" + n + ".test", "file" + n + ".test", "vkp" + n + ".test") +
                  "ALL TEST DONE.\n",
              run.out);
    EXPECT_EQ("[-vz][orvo" + n + ".test][80]\n[-vz][gw" + n + ".test][80]\n[-vz][file" + n + ".test][84" + n +
                  "3]\n[-vz][vkp" + n + ".test][567" + n + "]\n",
              Recorded());
  }
}

TEST_F(NetTestTest, ConfiguredHostsNeverRunCommands) {
  WriteIni(
      "[com]\nenv=0\n[svr0]\norvo=$(touch pwned1)\ngateway=a;touch pwned2\nfilesvr=`touch pwned3`\n"
      "filesvrvkp=-ohost\n");
  testing_child::Finished run = RunTester(dir_ + "/tools");
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ(Headings("$(touch pwned1)", "a;touch pwned2", "`touch pwned3`", "-ohost") + "ALL TEST DONE.\n", run.out);
  // Hosts reach nc as one argument each; one that nc would read as an option is not handed over at all.
  EXPECT_EQ("[-vz][$(touch pwned1)][80]\n[-vz][a;touch pwned2][80]\n[-vz][`touch pwned3`][443]\n", Recorded());
  EXPECT_NE(std::string::npos, run.err.find("not probed")) << run.err;
  // The touch commands name relative paths, so a shell that ran them in the tester's working
  // directory would leave the markers here.
  for (const char* marker : {"pwned1", "pwned2", "pwned3"})
    EXPECT_FALSE(fs::exists(dir_ + "/" + marker)) << marker;
}

TEST_F(NetTestTest, MissingConfigurationStillProbesAndEnds) {
  testing_child::Finished run = RunTester(dir_ + "/tools");
  EXPECT_EQ(0, run.exit_code);
  // The INI reader says so on standard output, once for the environment and once for the load.
  const std::string unread = "open inifile ./resources/general.ini error!\n";
  EXPECT_EQ(unread + unread + Headings("", "", "", "") + "ALL TEST DONE.\n", run.out);
  // Empty hosts still reach nc as empty arguments. Without a file both file ports are -1, whereas
  // a loaded section that merely lacks fileport gives 443, as in the test above.
  EXPECT_EQ("[-vz][][80]\n[-vz][][80]\n[-vz][][-1]\n[-vz][][-1]\n", Recorded());
}

TEST_F(NetTestTest, MissingNcIsReportedAndEveryProbeStillRuns) {
  WriteIni("[com]\nenv=0\n[svr0]\norvo=127.0.0.1\n");
  fs::create_directories(dir_ + "/empty");
  testing_child::Finished run = RunTester(dir_ + "/empty");
  EXPECT_EQ(0, run.exit_code);
  EXPECT_NE(std::string::npos, run.out.find("ALL TEST DONE.\n"));
  size_t reports = 0;
  // One report is expected for each of the four probes, including the three whose hosts the
  // section leaves out.
  for (size_t at = run.err.find("nc: not found"); at != std::string::npos; at = run.err.find("nc: not found", at + 1))
    ++reports;
  EXPECT_EQ(4u, reports) << run.err;
}

TEST_F(NetTestTest, NcThatCannotStartEndsTheRunWithStatusOne) {
  WriteIni("[com]\nenv=0\n[svr0]\norvo=127.0.0.1\n");
  fs::create_directories(dir_ + "/locked");
  std::ofstream(dir_ + "/locked/nc") << "#!/bin/sh\n";
  // The file exists but has no execute bit, so starting it fails with a permission error and not
  // as a missing program; even root cannot execute it.
  fs::permissions(dir_ + "/locked/nc", fs::perms::owner_read);
  testing_child::Finished run = RunTester(dir_ + "/locked");
  EXPECT_EQ(1, run.exit_code);
  // The heading comes before the attempt to start nc, so the first one is printed; the run stops
  // there, without the other probes or the closing line.
  EXPECT_EQ("[SECTION_TEST]test orvo :127.0.0.1\n", run.out);
  EXPECT_NE(std::string::npos, run.err.find("popen() failed!")) << run.err;
}

TEST_F(NetTestTest, RealNcReportsOpenAndRefusedPortsOnStandardError) {
  LoopbackPort open_port(true);
  LoopbackPort closed_port(false);
  ASSERT_NE(0, open_port.port());
  ASSERT_NE(0, closed_port.port());
  // The orvo and gateway probes go to port 80 of this machine, whose state is unknown, so only
  // their headings are checked.
  WriteIni("[com]\nenv=0\n[svr0]\norvo=127.0.0.1\ngateway=127.0.0.1\nfilesvr=127.0.0.1\nfileport=" +
           std::to_string(open_port.port()) +
           "\nfilesvrvkp=127.0.0.1\nfileportvkp=" + std::to_string(closed_port.port()) + "\n");
  testing_child::Finished run = RunTester(getenv("PATH"));
  // A refused connection is a result of the probe, not a failure of the run, so the exit code
  // stays 0.
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ(Headings("127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1") + "ALL TEST DONE.\n", run.out);
  // The wording matched here and below is that of the OpenBSD nc; another implementation on the
  // PATH would phrase its verdicts differently.
  EXPECT_NE(std::string::npos, run.err.find(std::to_string(open_port.port()) + " port [tcp/*] succeeded")) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("port " + std::to_string(closed_port.port()) + " (tcp) failed")) << run.err;
}

}  // namespace
