#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace keldorscan {

// Calls work(i) for every i below `count`, on up to `workers` threads at a
// time, the calling one among them; on fewer when no more can be started.
// `work` must not throw.
template <typename Work>
void runInParallel(std::size_t count, unsigned workers, const Work& work) {
  std::atomic<std::size_t> next = 0;
  const auto loop = [&next, count, &work] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::thread> threads;
  try {
    while (threads.size() + 1 < std::min<std::size_t>(workers, count)) threads.emplace_back(loop);
  } catch (const std::exception&) {
    // Fewer threads, or none: this one does the rest.
  }
  loop();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace keldorscan
