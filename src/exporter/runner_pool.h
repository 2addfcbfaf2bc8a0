#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zun3 {

// The default number of runners: the runs are blocking and mostly wait on
// the daemons, so many more than the machine's hardware threads.
std::size_t default_runner_count();

// A fixed set of threads that execute queued runs, each on one thread from
// start to end, in the order they were queued.
class RunnerPool {
 public:
  // A queued run, which its requester may give up on while no runner has
  // taken it.
  class Ticket {
   public:
    // True when no runner had taken the run, which then never runs; false
    // when one had (the run goes on to its end).
    bool abandon();

   private:
    friend class RunnerPool;
    enum State : int { queued, taken, abandoned };
    std::atomic<int> state_{queued};
    std::function<void()> run_;
  };

  explicit RunnerPool(std::size_t runners);
  // Lets the runs already taken end, drops those still queued, and joins.
  ~RunnerPool();
  RunnerPool(const RunnerPool&) = delete;
  RunnerPool& operator=(const RunnerPool&) = delete;

  // Queues `run` for the next free runner.
  std::shared_ptr<Ticket> submit(std::function<void()> run);

  std::size_t size() const { return threads_.size(); }

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::shared_ptr<Ticket>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zun3
