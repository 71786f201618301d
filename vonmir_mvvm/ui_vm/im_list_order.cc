#include "vonmir_mvvm/ui_vm/im_list_order.h"

#include <algorithm>

#include "vonmir_mvvm/ui_base/page_args.h"

namespace client_zell {

ListPlace::ListPlace(const Variant& record)
    : ListPlace(page_args::Int(record, "top_rank") > 0, page_args::Int(record, "modify_time"),
                page_args::Text(record, "cid")) {}

bool ListPlace::operator<(const ListPlace& other) const {
  if (pinned != other.pinned)
    return pinned;
  if (time != other.time)
    return time > other.time;
  return cid < other.cid;
}

void IMListOrder::Reset(const Variant::Array& rows) {
  rows_.clear();
  placed_.clear();
  rows_.reserve(rows.size());
  placed_.reserve(rows.size());
  for (const Variant& record : rows) {
    rows_.emplace_back(record);
    placed_.emplace(rows_.back().cid, std::make_pair(rows_.back().pinned, rows_.back().time));
  }
}

bool IMListOrder::Place(const std::string& cid, const Variant* record, int* row) {
  auto placed = placed_.find(cid);
  if (placed == placed_.end() && !record)
    return false;
  if (placed != placed_.end()) {
    const ListPlace old(placed->second.first, placed->second.second, cid);
    auto at = std::lower_bound(rows_.begin(), rows_.end(), old);
    if (at != rows_.end() && at->cid == cid)
      rows_.erase(at);
    placed_.erase(placed);
  }
  *row = -1;
  if (!record)
    return true;
  ListPlace now(*record);
  now.cid = cid;
  placed_.emplace(cid, std::make_pair(now.pinned, now.time));
  auto at = rows_.insert(std::upper_bound(rows_.begin(), rows_.end(), now), std::move(now));
  *row = static_cast<int>(at - rows_.begin());
  return true;
}

std::string IMListOrder::First() const {
  return rows_.empty() ? std::string() : rows_.front().cid;
}

}  // namespace client_zell
