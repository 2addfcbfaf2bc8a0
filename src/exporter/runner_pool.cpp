/*
 * Runs queued closures on a fixed set of threads. The mutex guards the queue and the stop flag,
 * while each ticket's atomic state settles whether a runner or its requester gets it first.
 */
#include "exporter/runner_pool.h"

#include <algorithm>

namespace zun3 {

std::size_t default_runner_count() {
  // 4 hardware threads give 32 runners, 1 gives 16; an unknown count, reported as 0, is taken as
  // 1.
  return std::max<std::size_t>(16, 8 * std::max(1u, std::thread::hardware_concurrency()));
}

bool RunnerPool::Ticket::abandon() {
  int expected = queued;
  return state_.compare_exchange_strong(expected, abandoned);
}

RunnerPool::RunnerPool(std::size_t runners) {
  threads_.reserve(runners);
  for (std::size_t i = 0; i < runners; ++i) {
    threads_.emplace_back([this] { serve(); });
  }
}

RunnerPool::~RunnerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) {
    thread.join();
  }
}

std::shared_ptr<RunnerPool::Ticket> RunnerPool::submit(std::function<void()> run) {
  auto ticket = std::make_shared<Ticket>();
  ticket->run_ = std::move(run);
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(ticket);
  }
  queued_.notify_one();
  return ticket;
}

void RunnerPool::serve() {
  for (;;) {
    std::shared_ptr<Ticket> ticket;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Tested before the queue, so runs still waiting at shutdown are dropped.
      if (stopping_) {
        return;
      }
      ticket = std::move(queue_.front());
      queue_.pop_front();
    }
    int expected = Ticket::queued;
    // Fails when abandon() came first; the run is then skipped.
    if (ticket->state_.compare_exchange_strong(expected, Ticket::taken)) {
      ticket->run_();
    }
    // The run's closure (and what it holds) goes with the runner's turn.
    ticket->run_ = nullptr;
  }
}

}  // namespace zun3
