/*
 * Reads a record's three sort keys once and compares them one after another, which gives std::sort
 * the strict order it requires.
 */
#include "vonmir_mvvm/ui_vm/im_list_order.h"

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

}  // namespace client_zell
