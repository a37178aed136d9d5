#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace morva::db {

// A bounded map from statement text to what a session keeps for it (its adaptation, a
// prepared statement): the least recently used entry is dropped, through `onDrop`, when a new
// one would pass the bound.
template <typename T>
class LruCache {
 public:
  explicit LruCache(size_t capacity, std::function<void(T&)> onDrop = {})
      : capacity_(capacity ? capacity : 1), onDrop_(std::move(onDrop)) {}
  LruCache(const LruCache&) = delete;
  LruCache& operator=(const LruCache&) = delete;
  ~LruCache() { Clear(); }

  // The entry for `key`, now the most recently used; null when there is none.
  T* Find(const std::string& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->second;
  }
  // Keeps `value` under `key` (replacing an entry of the same key) and gives it back.
  T& Put(const std::string& key, T value) {
    if (const auto it = index_.find(key); it != index_.end()) Drop(it->second);
    order_.emplace_front(key, std::move(value));
    index_.emplace(order_.front().first, order_.begin());
    while (order_.size() > capacity_) Drop(std::prev(order_.end()));
    return order_.front().second;
  }
  // Drops the entry for `key`, if any.
  void Erase(const std::string& key) {
    if (const auto it = index_.find(key); it != index_.end()) Drop(it->second);
  }
  // Drops the least recently used entries until one more fits (room for one about to be put).
  void MakeRoom() {
    while (!order_.empty() && order_.size() >= capacity_) Drop(std::prev(order_.end()));
  }
  // Drops every entry (a session opened again has none of them).
  void Clear() {
    while (!order_.empty()) Drop(order_.begin());
  }
  size_t Size() const { return order_.size(); }
  size_t Capacity() const { return capacity_; }

 private:
  using Entry = std::pair<std::string, T>;
  void Drop(typename std::list<Entry>::iterator it) {
    index_.erase(it->first);
    if (onDrop_) onDrop_(it->second);
    order_.erase(it);
  }

  size_t capacity_;
  std::function<void(T&)> onDrop_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

}  // namespace morva::db
