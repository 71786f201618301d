// A start of the client as far as its single-instance step, for the tests: the first instance prints
// "first instance" and ends; a later one forwards its arguments and is ended by its check thread.
#include <chrono>
#include <iostream>

#include "vonmirgov_dll/vonmirgov_dll_linux_single_instance.h"

int main(int argc, char** argv) {
  // Shorter than the client's waits. The lock, when free, is taken long before the check thread decides.
  SingleInstanceTimings timings;
  timings.choice_delay = std::chrono::milliseconds(250);
  timings.answer_limit = std::chrono::seconds(2);
  SetSingleInstanceTimingsForTesting(timings);
  SystemWideObject guard("vonmirgov");
  if (!guard.checkExclusive(argc, argv))
    return 1;
  std::cout << "first instance" << std::endl;
  return 0;
}
