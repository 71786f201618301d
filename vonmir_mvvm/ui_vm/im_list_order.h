// The conversation list's order, and the rows of the level shown as its view last heard of them, so that one
// conversation's change is published as one row found by a binary search, not as the whole list sorted and
// copied again: a message then costs the same whatever the number of conversations. UI thread, as the list's
// view-model.
#ifndef VONMIR_MVVM_UI_VM_IM_LIST_ORDER_H_
#define VONMIR_MVVM_UI_VM_IM_LIST_ORDER_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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

class IMListOrder {
 public:
  // The rows of a list published whole, in its order.
  void Reset(const Variant::Array& rows);
  // Moves the row of `cid` to where `record` belongs, or takes it out for a null record. False when it had no
  // row and gets none; otherwise `row` is its new row, -1 once out.
  bool Place(const std::string& cid, const Variant* record, int* row);
  // The first row's conversation; empty without rows.
  std::string First() const;
  size_t size() const { return rows_.size(); }

 private:
  std::vector<ListPlace> rows_;
  // Each listed conversation's place, by id, to find its row again once its record changed.
  std::unordered_map<std::string, std::pair<bool, int64_t>> placed_;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_IM_LIST_ORDER_H_
