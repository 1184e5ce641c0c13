#include "platform/table/keysort.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/table/codec.h"
#include "platform/table/table_errors.h"

namespace kempa::table {

namespace {

constexpr size_t kRunBuffer = 64 * 1024;  // read-ahead of each run while merging

// A sort item: the key's first eight bytes as a number, and the entry.
struct Item {
  uint64_t prefix;
  uint32_t idx;
};

}  // namespace

KeySorter::KeySorter(int keyLen, size_t budgetBytes) : keyLen_(keyLen) {
  // Each entry held costs its key, its record number, a sort item and its place in the order.
  size_t per = static_cast<size_t>(keyLen) + 4 + sizeof(Item) + 4;
  chunkEntries_ = std::max<size_t>(1024, budgetBytes / per);
}

void KeySorter::add(const char* key, uint32_t rec) {
  if (recs_.size() >= chunkEntries_) spill();
  keys_.insert(keys_.end(), key, key + keyLen_);
  recs_.push_back(rec);
}

void KeySorter::sortChunk() {
  size_t cnt = recs_.size();
  const int kl = keyLen_;
  std::vector<Item> items(cnt);
  for (size_t i = 0; i < cnt; ++i) {
    const unsigned char* kp = reinterpret_cast<const unsigned char*>(keys_.data() + i * kl);
    uint64_t p = 0;
    for (int b = 0; b < 8; ++b) p = (p << 8) | (b < kl ? kp[b] : 0);
    items[i] = {p, static_cast<uint32_t>(i)};
  }
  const char* base = keys_.data();
  std::sort(items.begin(), items.end(), [base, kl](const Item& a, const Item& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (kl > 8) {
      int c = std::memcmp(base + static_cast<size_t>(a.idx) * kl + 8, base + static_cast<size_t>(b.idx) * kl + 8, kl - 8);
      if (c != 0) return c < 0;
    }
    return a.idx < b.idx;  // equal keys keep record order
  });
  order_.resize(cnt);
  for (size_t i = 0; i < cnt; ++i) order_[i] = items[i].idx;
}

// The chunk, sorted, goes to the temporary file as one run.
void KeySorter::spill() {
  if (recs_.empty()) return;
  if (!tmp_.isOpen()) {
    static std::atomic<unsigned> serial{0};
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("kempa-sort-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    tmp_ = File::create(p);
    std::error_code ec;
    std::filesystem::remove(p, ec);  // unnamed: nothing is left behind, whatever happens
  }
  sortChunk();
  const size_t entry = static_cast<size_t>(keyLen_) + 4;
  Run run;
  run.at = tmpEnd_;
  std::vector<char> out;
  out.reserve(std::min<size_t>(recs_.size(), (1u << 20) / entry + 1) * entry);
  for (size_t i = 0; i < order_.size(); ++i) {
    uint32_t j = order_[i];
    size_t at = out.size();
    out.resize(at + entry);
    std::memcpy(out.data() + at, keys_.data() + static_cast<size_t>(j) * keyLen_, keyLen_);
    putLe32(out.data() + at + keyLen_, recs_[j]);
    if (out.size() + entry > (1u << 20) || i + 1 == order_.size()) {
      tmp_.writeAt(out.data(), out.size(), tmpEnd_);
      tmpEnd_ += out.size();
      out.clear();
    }
  }
  run.end = tmpEnd_;
  runs_.push_back(std::move(run));
  keys_.clear();
  recs_.clear();
  order_.clear();
}

bool KeySorter::fill(Run& r) {
  const size_t entry = static_cast<size_t>(keyLen_) + 4;
  if (r.pos < r.buf.size()) return true;
  if (r.at >= r.end) return false;
  size_t n = static_cast<size_t>(std::min<uint64_t>(r.end - r.at, std::max(kRunBuffer / entry, size_t{1}) * entry));
  r.buf.resize(n);
  tmp_.readExact(r.buf.data(), n, r.at, err::kIndexDamaged);
  r.at += n;
  r.pos = 0;
  return true;
}

bool KeySorter::before(size_t a, size_t b) const {
  const char* x = head(runs_[a]);
  const char* y = head(runs_[b]);
  int c = std::memcmp(x, y, keyLen_);
  if (c != 0) return c < 0;
  return getLe32(x + keyLen_) < getLe32(y + keyLen_);
}

void KeySorter::finish() {
  if (runs_.empty()) {
    sortChunk();  // it all fitted: served from memory
    pos_ = 0;
    return;
  }
  spill();
  std::vector<char>().swap(keys_);
  std::vector<uint32_t>().swap(recs_);
  std::vector<uint32_t>().swap(order_);
  auto later = [this](size_t a, size_t b) { return before(b, a); };
  for (size_t i = 0; i < runs_.size(); ++i)
    if (fill(runs_[i])) heap_.push_back(i);
  std::make_heap(heap_.begin(), heap_.end(), later);
}

bool KeySorter::next(const char*& key, uint32_t& rec) {
  if (runs_.empty()) {
    if (pos_ >= order_.size()) return false;
    uint32_t i = order_[pos_++];
    key = keys_.data() + static_cast<size_t>(i) * keyLen_;
    rec = recs_[i];
    return true;
  }
  if (heap_.empty()) return false;
  auto later = [this](size_t a, size_t b) { return before(b, a); };
  std::pop_heap(heap_.begin(), heap_.end(), later);
  Run& r = runs_[heap_.back()];
  const size_t entry = static_cast<size_t>(keyLen_) + 4;
  out_.assign(head(r), head(r) + entry);
  r.pos += entry;
  if (fill(r)) std::push_heap(heap_.begin(), heap_.end(), later);
  else heap_.pop_back();
  key = out_.data();
  rec = getLe32(out_.data() + keyLen_);
  return true;
}

}  // namespace kempa::table
