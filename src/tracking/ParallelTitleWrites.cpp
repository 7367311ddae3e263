#include "tracking/ParallelTitleWrites.h"
#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include "tracking/WindowRequests.h"

std::vector<bool> WriteTitlesSideBySide(const std::vector<TTitleToWrite>& writes) {
  std::vector<char> written(writes.size(), 0);
  // A window of this thread is written by this thread: a send to it from another thread would
  // wait for this one, which waits for the writers.
  std::vector<size_t> others;
  const DWORD self = GetCurrentThreadId();
  for (size_t i = 0; i < writes.size(); ++i) {
    if (GetWindowThreadProcessId(writes[i].handle, nullptr) == self)
      written[i] = WriteTitleBounded(writes[i].handle, writes[i].text) ? 1 : 0;
    else
      others.push_back(i);
  }
  std::atomic<size_t> next{0};
  auto writer = [&] {
    for (size_t k = next++; k < others.size(); k = next++) {
      const TTitleToWrite& write = writes[others[k]];
      written[others[k]] = WriteTitleBounded(write.handle, write.text) ? 1 : 0;
    }
  };
  // This thread writes too, so a single write starts no thread; one that cannot be started
  // leaves its share to the others.
  std::vector<std::thread> running;
  const size_t threads = std::min<size_t>(kTitleWriters, others.size());
  for (size_t t = 1; t < threads; ++t) {
    try {
      running.emplace_back(writer);
    } catch (const std::system_error&) {
      break;
    }
  }
  writer();
  for (std::thread& thread : running) thread.join();
  return std::vector<bool>(written.begin(), written.end());
}
