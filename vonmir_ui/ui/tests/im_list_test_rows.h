// For the conversation list's tests: a row record as the list view-model publishes it, every key at a plain
// value (single, read, no badge, not pinned or muted), for a test to change where it looks.
#ifndef VONMIR_UI_UI_TESTS_IM_LIST_TEST_ROWS_H_
#define VONMIR_UI_UI_TESTS_IM_LIST_TEST_ROWS_H_

#include <functional>
#include <string>

#include "vonmir_mvvm/ui_base/base_variant.h"

namespace ui_testing {

inline client_zell::Variant ListRow(const std::string& cid, const std::string& title,
                                    const std::function<void(client_zell::Variant&)>& change = nullptr) {
  using client_zell::Variant;
  Variant record{Variant::Map()};
  record["cid"] = Variant(cid);
  record["type"] = Variant("single");
  record["title"] = Variant(title);
  record["avatar_media_id"] = Variant("");
  record["top_rank"] = Variant(0L);
  record["draft"] = Variant("");
  record["is_at_me"] = Variant(false);
  record["last_msg_is_read"] = Variant(true);
  record["last_msg_text"] = Variant("");
  record["red_point"] = Variant(0L);
  record["is_notify_off"] = Variant(false);
  record["is_receive_new"] = Variant(false);
  record["last_msg_time"] = Variant(0L);
  record["is_multi_conv"] = Variant(false);
  if (change)
    change(record);
  return record;
}

}  // namespace ui_testing

#endif  // VONMIR_UI_UI_TESTS_IM_LIST_TEST_ROWS_H_
