#ifndef UTILITY_SRLZ_SRLZ_BASE_H_
#define UTILITY_SRLZ_SRLZ_BASE_H_

namespace srlz {

// The initialiser of a member that keeps its current value when the JSON gives none.
struct null_init_type {};

namespace json_internal {

template <class T, class U>
struct SetDefault {
  static void set(T& member, const U& init) { member = init; }
};

template <class T>
struct SetDefault<T, null_init_type> {
  static void set(T&, const null_init_type&) {}
};

}  // namespace json_internal

// Reads with operator& or operator>>; each returns the archive so that member bindings chain.
// The functions doing the work are the serialize_load overloads of the concrete archive.
template <class Archive>
class iarchive_base {
 public:
  Archive& This() { return *static_cast<Archive*>(this); }

  template <class T>
  Archive& operator>>(const T& t) {
    serialize_load(This(), const_cast<T&>(t));
    return This();
  }
  template <class T>
  Archive& operator&(const T& t) {
    return *this >> t;
  }
};

template <class Archive>
class oarchive_base {
 public:
  Archive& This() { return *static_cast<Archive*>(this); }

  template <class T>
  Archive& operator<<(const T& t) {
    serialize_save(This(), t);
    return This();
  }
  template <class T>
  Archive& operator&(const T& t) {
    return *this << t;
  }
};

// A record declares its JSON form in a member template serialize(Archive&) listing its bindings.
template <class T>
struct serializer {
  template <class Archive>
  static void serialize(Archive& ar, T& t) {
    t.serialize(ar);
  }
};

}  // namespace srlz

#endif  // UTILITY_SRLZ_SRLZ_BASE_H_
