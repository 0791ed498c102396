#include <string>
#include <vector>

#include "platform/PosixPlatform.hpp"
#include "run/RunDriver.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  keldorscan::PosixPlatform platform;
  return keldorscan::runKeldorscan(platform, arguments);
}
