#ifndef BIZ_CONTACT_BASE_OBJECT_H_
#define BIZ_CONTACT_BASE_OBJECT_H_

namespace biz {

// Root of the profile objects, so that any of them can be deleted through a base pointer.
class BaseObject {
 public:
  virtual ~BaseObject() = default;
};

}  // namespace biz

#endif  // BIZ_CONTACT_BASE_OBJECT_H_
