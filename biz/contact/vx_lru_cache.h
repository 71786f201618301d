// A least-recently-used cache of fixed capacity: a hash index over one doubly linked list, most recent first.
// Lookup, insertion and eviction take constant time; a full cache reuses its oldest entry. Not thread-safe:
// the owner locks.
#ifndef BIZ_CONTACT_VX_LRU_CACHE_H_
#define BIZ_CONTACT_VX_LRU_CACHE_H_

#include <cstddef>
#include <unordered_map>
#include <utility>

namespace biz {

template <class K, class V>
class VXLRUCache {
 public:
  // `err`: what get() answers for an absent key.
  VXLRUCache(int capacity, V err) : err_(std::move(err)), capacity_(capacity) {
    head_.next = &tail_;
    tail_.prev = &head_;
  }
  ~VXLRUCache() { remove_all_cache(); }
  VXLRUCache(const VXLRUCache&) = delete;
  VXLRUCache& operator=(const VXLRUCache&) = delete;

  // A hit becomes the most recent entry.
  V get(const K& key) {
    auto it = vmap_.find(key);
    if (it == vmap_.end())
      return err_;
    move_cache_to_head(it->second);
    return it->second->value;
  }

  void set(const K& key, V value) {
    auto it = vmap_.find(key);
    if (it != vmap_.end()) {
      it->second->value = std::move(value);
      move_cache_to_head(it->second);
      return;
    }
    if (capacity_ <= 0)
      return;
    if (vmap_.size() >= static_cast<size_t>(capacity_)) {
      Cache* oldest = remove_last_cache();
      vmap_.erase(oldest->key);
      oldest->key = key;
      oldest->value = std::move(value);
      cache_push(oldest);
      vmap_[key] = oldest;
      return;
    }
    vmap_[key] = cache_push(key, std::move(value));
  }

  void remove(const K& key) {
    auto it = vmap_.find(key);
    if (it == vmap_.end())
      return;
    Cache* entry = it->second;
    vmap_.erase(it);
    remove_cache(entry);
    delete entry;
  }

  void clear() { remove_all_cache(); }

  size_t size() const { return vmap_.size(); }

 private:
  struct Cache {
    K key{};
    V value{};
    Cache* prev = nullptr;
    Cache* next = nullptr;
  };

  // Inserts right after head_.
  void cache_push(Cache* entry) {
    entry->prev = &head_;
    entry->next = head_.next;
    head_.next->prev = entry;
    head_.next = entry;
  }
  Cache* cache_push(const K& key, V value) {
    Cache* entry = new Cache;
    entry->key = key;
    entry->value = std::move(value);
    cache_push(entry);
    return entry;
  }
  void move_cache_to_head(Cache* entry) {
    remove_cache(entry);
    cache_push(entry);
  }
  Cache* remove_last_cache() {
    Cache* last = tail_.prev;
    remove_cache(last);
    return last;
  }
  void remove_cache(Cache* entry) {
    entry->prev->next = entry->next;
    entry->next->prev = entry->prev;
    entry->prev = entry->next = nullptr;
  }
  void remove_all_cache() {
    Cache* entry = head_.next;
    while (entry != &tail_) {
      Cache* next = entry->next;
      delete entry;
      entry = next;
    }
    head_.next = &tail_;
    tail_.prev = &head_;
    vmap_.clear();
  }

  Cache head_;
  Cache tail_;
  V err_;
  int capacity_;
  std::unordered_map<K, Cache*> vmap_;
};

}  // namespace biz

#endif  // BIZ_CONTACT_VX_LRU_CACHE_H_
