#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <new>
#include <thread>
#include <vector>

namespace keldorscan {

// Calls work(i) for every i below `count`, on up to `workers` threads at a
// time, the calling one among them; on fewer when no more can be started.
// `work` may throw only std::bad_alloc: then no more work is started, and
// once every thread has stopped, the calling one throws it on.
template <typename Work>
void runInParallel(std::size_t count, unsigned workers, const Work& work) {
  std::atomic<std::size_t> next = 0;
  // The first memory failure of any thread (taking it takes no memory).
  std::atomic<bool> ranOut = false;
  std::exception_ptr failure;
  const auto loop = [&next, &ranOut, &failure, count, &work] {
    try {
      for (std::size_t i = next++; i < count; i = next++) work(i);
    } catch (const std::bad_alloc&) {
      next = count;
      if (!ranOut.exchange(true)) failure = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  try {
    while (threads.size() + 1 < std::min<std::size_t>(workers, count)) threads.emplace_back(loop);
  } catch (const std::exception&) {
    // Fewer threads, or none: this one does the rest.
  }
  loop();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace keldorscan
