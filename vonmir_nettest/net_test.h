// The network tester: probes one TCP port of each configured server with the system's `nc` and prints a
// heading before each probe; `nc -v` itself reports the verdict on standard error.
#ifndef VONMIR_NETTEST_NET_TEST_H_
#define VONMIR_NETTEST_NET_TEST_H_

#include <string>
#include <vector>

namespace biz {
class GeneralConfig;
}

namespace nettest {

struct Probe {
  std::string heading;
  std::string host;
  int port = 0;
};

// The four probes of the loaded configuration, in the order they run.
std::vector<Probe> ConfiguredProbes(const biz::GeneralConfig& config);

// The text and a line end on standard output, flushed.
void log(const std::string& text);

// Runs `nc -vz <host> <port>` as an argument vector and waits for it; its standard output is dropped.
// Throws std::runtime_error("popen() failed!") when nc cannot be started for another reason than being
// missing; a missing nc is reported on standard error and the run goes on. Always true otherwise.
bool test(const Probe& probe);

// The whole run over the configuration file; the process's exit code.
int Run(const std::string& config_file);

}  // namespace nettest

#endif  // VONMIR_NETTEST_NET_TEST_H_
