#include "vonmir_nettest/net_test.h"

int main() {
  // Relative to the working directory: the tester is started by hand from the installation.
  return nettest::Run("./resources/general.ini");
}
