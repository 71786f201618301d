// Objects kept per browser and per id within it (a bridge's pending queries, for example). Not thread-safe.
#ifndef CEF_INCLUDE_WRAPPER_CEF_BROWSER_INFO_MAP_H_
#define CEF_INCLUDE_WRAPPER_CEF_BROWSER_INFO_MAP_H_

#include <cstddef>
#include <map>

// What clear() does with each object: nothing, or delete for a raw pointer.
template <typename ObjectType>
struct DefaultCefBrowserInfoMapTraits {
  static void Destruct(ObjectType info) {}
};

template <typename ObjectType>
struct DefaultCefBrowserInfoMapTraits<ObjectType*> {
  static void Destruct(ObjectType* info) { delete info; }
};

template <typename IdType, typename ObjectType, typename Traits = DefaultCefBrowserInfoMapTraits<ObjectType>>
class CefBrowserInfoMap {
 public:
  class Visitor {
   public:
    virtual ~Visitor() = default;
    // Setting `*remove` takes the entry out of the map without destructing it; false stops the walk.
    virtual bool OnNextInfo(int browser_id, IdType id, ObjectType info, bool* remove) = 0;
  };

  CefBrowserInfoMap() = default;
  CefBrowserInfoMap(const CefBrowserInfoMap&) = delete;
  CefBrowserInfoMap& operator=(const CefBrowserInfoMap&) = delete;
  ~CefBrowserInfoMap() { clear(); }

  void Add(int browser_id, IdType id, ObjectType info) { map_[browser_id][id] = info; }

  // The entry's object, or a default-constructed one when there is none. With a visitor, it is shown the entry
  // first and may remove it.
  ObjectType Find(int browser_id, IdType id, Visitor* visitor = nullptr) {
    auto browser = map_.find(browser_id);
    if (browser == map_.end())
      return ObjectType();
    auto entry = browser->second.find(id);
    if (entry == browser->second.end())
      return ObjectType();
    ObjectType info = entry->second;
    if (visitor) {
      bool remove = false;
      visitor->OnNextInfo(browser_id, id, info, &remove);
      if (remove) {
        browser->second.erase(entry);
        if (browser->second.empty())
          map_.erase(browser);
      }
    }
    return info;
  }

  void FindAll(Visitor* visitor) {
    for (auto browser = map_.begin(); browser != map_.end();) {
      bool keep_going = Walk(browser->first, browser->second, visitor);
      browser = browser->second.empty() ? map_.erase(browser) : std::next(browser);
      if (!keep_going)
        return;
    }
  }

  void FindAll(int browser_id, Visitor* visitor) {
    auto browser = map_.find(browser_id);
    if (browser == map_.end())
      return;
    Walk(browser_id, browser->second, visitor);
    if (browser->second.empty())
      map_.erase(browser);
  }

  bool empty() const { return map_.empty(); }
  size_t size() const {
    size_t total = 0;
    for (const auto& browser : map_)
      total += browser.second.size();
    return total;
  }
  size_t size(int browser_id) const {
    auto browser = map_.find(browser_id);
    return browser == map_.end() ? 0 : browser->second.size();
  }

  void clear() {
    for (auto& browser : map_)
      for (auto& entry : browser.second)
        Traits::Destruct(entry.second);
    map_.clear();
  }
  void clear(int browser_id) {
    auto browser = map_.find(browser_id);
    if (browser == map_.end())
      return;
    for (auto& entry : browser->second)
      Traits::Destruct(entry.second);
    map_.erase(browser);
  }

 private:
  typedef std::map<IdType, ObjectType> InfoMap;

  static bool Walk(int browser_id, InfoMap& infos, Visitor* visitor) {
    for (auto entry = infos.begin(); entry != infos.end();) {
      bool remove = false;
      bool keep_going = visitor->OnNextInfo(browser_id, entry->first, entry->second, &remove);
      entry = remove ? infos.erase(entry) : std::next(entry);
      if (!keep_going)
        return false;
    }
    return true;
  }

  std::map<int, InfoMap> map_;
};

#endif  // CEF_INCLUDE_WRAPPER_CEF_BROWSER_INFO_MAP_H_
