// Cases:
//   never more runs at once than runners, and every run queued runs
//   one runner takes the runs in the order they were queued
//   a run abandoned while queued never runs; abandoning a run a runner took
//     fails and the run goes on to its end
//   the pool's end lets the run going on finish and drops the queued ones
//   the default: at least 16, 8 per hardware thread
#include "exporter/runner_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace zun3 {
namespace {

using namespace std::chrono_literals;

TEST(RunnerPool, NoMoreRunsAtOnceThanRunners) {
  std::atomic<int> running{0}, most{0}, done{0};
  {
    RunnerPool pool(3);
    EXPECT_EQ(pool.size(), 3u);
    for (int i = 0; i < 30; ++i) {
      pool.submit([&] {
        int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(2ms);
        --running;
        ++done;
      });
    }
    for (auto until = std::chrono::steady_clock::now() + 20s;
         done < 30 && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(1ms);
    }
  }
  EXPECT_EQ(done, 30);
  EXPECT_EQ(most, 3);
}

TEST(RunnerPool, OneRunnerTakesTheRunsInOrder) {
  std::vector<int> order;
  std::promise<void> last;
  {
    RunnerPool pool(1);
    for (int i = 0; i < 10; ++i) {
      pool.submit([&order, &last, i] {
        order.push_back(i);
        if (i == 9) {
          last.set_value();
        }
      });
    }
    ASSERT_EQ(last.get_future().wait_for(20s), std::future_status::ready);
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(RunnerPool, AbandonedWhileQueuedNeverRuns) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  std::atomic<bool> ran_second{false};
  std::atomic<bool> finished_first{false};
  std::promise<void> third_ran;
  {
    RunnerPool pool(1);
    auto first = pool.submit([&] {
      started.set_value();
      released.wait();
      finished_first = true;
    });
    ASSERT_EQ(started.get_future().wait_for(20s), std::future_status::ready);
    auto second = pool.submit([&] { ran_second = true; });
    pool.submit([&] { third_ran.set_value(); });

    EXPECT_TRUE(second->abandon());
    EXPECT_FALSE(second->abandon()) << "abandoned once only";
    EXPECT_FALSE(first->abandon()) << "a run taken goes on";
    release.set_value();
    ASSERT_EQ(third_ran.get_future().wait_for(20s), std::future_status::ready);
  }
  EXPECT_TRUE(finished_first);
  EXPECT_FALSE(ran_second);
}

TEST(RunnerPool, EndLetsTheRunGoingOnFinishAndDropsTheQueued) {
  std::atomic<bool> finished{false}, queued_ran{false};
  std::promise<void> started;
  {
    RunnerPool pool(1);
    pool.submit([&] {
      started.set_value();
      std::this_thread::sleep_for(50ms);
      finished = true;
    });
    pool.submit([&] { queued_ran = true; });
    ASSERT_EQ(started.get_future().wait_for(20s), std::future_status::ready);
  }
  EXPECT_TRUE(finished);
  EXPECT_FALSE(queued_ran);
}

TEST(RunnerPool, DefaultSizedForTheMachine) {
  size_t threads = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(default_runner_count(), std::max<size_t>(16, 8 * threads));
}

}  // namespace
}  // namespace zun3
