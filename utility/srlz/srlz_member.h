#ifndef UTILITY_SRLZ_SRLZ_MEMBER_H_
#define UTILITY_SRLZ_SRLZ_MEMBER_H_

#include <stddef.h>

namespace srlz {

// The binding of one record member to its JSON name. It only points at the name, the member and
// the initialiser, so it lives no longer than the expression that lists a record's bindings.
template <class OwnerType, size_t offset, class CharType, class ValueType, class InitType>
struct member_nvio {
  typedef OwnerType owner_type;
  typedef ValueType value_type;
  typedef InitType init_type;

  const CharType* name;
  ValueType* value;
  const InitType* ival;
};

// offset is the member's position within its record.
template <class OwnerType, size_t offset, class CharType, class ValueType, class InitType>
member_nvio<OwnerType, offset, CharType, ValueType, InitType> make_member_nvio(const CharType* name, ValueType& member,
                                                                               const InitType& init) {
  return member_nvio<OwnerType, offset, CharType, ValueType, InitType>{name, &member, &init};
}

}  // namespace srlz

#endif  // UTILITY_SRLZ_SRLZ_MEMBER_H_
