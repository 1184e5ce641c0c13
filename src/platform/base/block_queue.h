// Blocks handed from a thread that makes them to one that takes them, a few at most waiting;
// blocks taken come back as spares, so that their room serves the next ones.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace kempa {

template <class Block>
class BlockQueue {
 public:
  explicit BlockQueue(size_t ahead) : ahead_(ahead) {}

  // The maker's next block: a spare one when there is one.
  Block spare() {
    std::lock_guard<std::mutex> l(mu_);
    if (spare_.empty()) return Block{};
    Block b = std::move(spare_.back());
    spare_.pop_back();
    return b;
  }
  // Hands `b` over once fewer than `ahead` wait; false when the taker stopped.
  bool put(Block&& b) {
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait(l, [&] { return stop_ || full_.size() < ahead_; });
    if (stop_) return false;
    full_.push_back(std::move(b));
    cv_.notify_all();
    return true;
  }
  // No more blocks come; with `failed`, the taker throws it once it took the ones before.
  void end(std::exception_ptr failed = nullptr) {
    std::lock_guard<std::mutex> l(mu_);
    ended_ = true;
    failed_ = failed;
    cv_.notify_all();
  }

  // The next block into `b`; false at the end (or throws what the maker failed with).
  bool take(Block& b) {
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait(l, [&] { return !full_.empty() || ended_; });
    if (full_.empty()) {
      if (failed_) std::rethrow_exception(failed_);
      return false;
    }
    b = std::move(full_.front());
    full_.pop_front();
    cv_.notify_all();
    return true;
  }
  void giveBack(Block&& b) {
    std::lock_guard<std::mutex> l(mu_);
    spare_.push_back(std::move(b));
  }
  // The taker goes before the end: a maker waiting to hand a block over gives up.
  void stop() {
    std::lock_guard<std::mutex> l(mu_);
    stop_ = true;
    cv_.notify_all();
  }

 private:
  const size_t ahead_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Block> full_;
  std::vector<Block> spare_;
  bool ended_ = false, stop_ = false;
  std::exception_ptr failed_;
};

}  // namespace kempa
