// The conversation list's order: what a record's place depends on, read once per record before the sort.
#ifndef VONMIR_MVVM_UI_VM_IM_LIST_ORDER_H_
#define VONMIR_MVVM_UI_VM_IM_LIST_ORDER_H_

#include <cstdint>
#include <string>
#include <utility>

#include "vonmir_mvvm/ui_base/base_variant.h"

namespace client_zell {

// What the order reads of a record: pinned ("top_rank" above 0; a negative rank is not pinned) first, then the
// later "modify_time", then the smaller "cid", so that equal times keep one order between publications.
struct ListPlace {
  explicit ListPlace(const Variant& record);
  ListPlace(bool pinned, int64_t time, std::string cid) : pinned(pinned), time(time), cid(std::move(cid)) {}
  bool operator<(const ListPlace& other) const;

  bool pinned;
  int64_t time;
  std::string cid;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_IM_LIST_ORDER_H_
