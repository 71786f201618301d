/*
 * Loads the client's configuration and tries a connection to each configured server with the
 * external nc tool, one after another, printing a heading for each. Problems in starting nc decide
 * whether the run goes on or ends with an error code.
 */
#include "vonmir_nettest/net_test.h"

#include <errno.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "biz/application/general_config.h"
#include "utility/process_runner.h"

namespace nettest {

namespace {

const int kHttpPort = 80;

}  // namespace

std::vector<Probe> ConfiguredProbes(const biz::GeneralConfig& config) {
  return {
      {"[SECTION_TEST]test orvo :" + config.orvo(), config.orvo(), kHttpPort},
      {"[SECTION_TEST]test gateway :" + config.gateway(), config.gateway(), kHttpPort},
      {"[SECTION_TEST]test filesvr :" + config.filesvr(), config.filesvr(), config.fileport()},
      {"[SECTION_TEST]test filesvrvkp :" + config.filesvrvkp(), config.filesvrvkp(), config.filesvrvkpport()},
  };
}

void log(const std::string& text) {
  // endl flushes, so the heading is visible while the probe after it is still waiting.
  std::cout << text << std::endl;
}

bool test(const Probe& probe) {
  // A configured "host" that nc would read as one of its options is not handed to it.
  if (!probe.host.empty() && probe.host[0] == '-') {
    std::cerr << "not probed: the host is not a host name" << std::endl;
    return true;
  }
  utility::ProcessOptions options;
  options.discard_output = true;
  // With -z nc connects without sending data. Host and port are separate arguments, so no shell
  // interprets them.
  utility::ProcessOutcome outcome = utility::RunProcess({"nc", "-vz", probe.host, std::to_string(probe.port)}, options);
  if (!outcome.started) {
    // ENOENT means nc is not installed, which is reported and the run goes on; another start error
    // is thrown and makes Run return 1.
    if (outcome.start_error != ENOENT)
      throw std::runtime_error("popen() failed!");
    std::cerr << "nc: not found" << std::endl;
  }
  return true;
}

int Run(const std::string& config_file) {
  biz::GeneralConfig& config = biz::GeneralConfig::Instance();
  config.LoadLocalConfig(config_file, config.GetConfigEnvType(config_file));
  try {
    for (const Probe& probe : ConfiguredProbes(config)) {
      log(probe.heading);
      if (!test(probe))
        return 0;
    }
  } catch (const std::runtime_error& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  }
  log("ALL TEST DONE.");
  return 0;
}

}  // namespace nettest
