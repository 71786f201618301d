// vonmir_clipboard_owner --target=T (--file=PATH | --zeros=N) [--announce=N] [--chunk=N] [--pause-ms=N] [--silent]
// Another program holding the X clipboard, for the paste tests: it offers one target (and TARGETS) and serves it
// as its own bytes, a file's or a PNG signature followed by N - 8 zeros made as they are sent, so that an offer of
// hundreds of megabytes costs it nothing. Larger than a chunk, it goes incrementally (INCR), announcing its size or
// --announce's. --silent answers nothing but TARGETS. Prints "ready" once it owns the clipboard and "sent N" after each
// transfer that ended or was given up by the requestor; ends when another owner takes the clipboard.
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Connects to the X server, takes the clipboard with an unmapped window, then answers events in
// one single-threaded loop until the selection is lost or the connection fails. A selection
// request is answered at once, either with the whole data or with an INCR announcement that enters
// the requestor in a map of transfers. From then on the requestor sets the pace: each time it
// deletes the property, the loop writes the next chunk, cut from the offer at the transfer's
// running offset. The helpers share the global connection, so it must be open before an atom is
// looked up.
xcb_connection_t* connection = nullptr;

// Waits for the server's reply. The 0 passed for only_if_exists makes the server create a name it
// doesn't know yet; without a reply the result is XCB_ATOM_NONE.
xcb_atom_t Atom(const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// Empty both when `arg` doesn't start with `name` and when nothing follows it, so an option such
// as "--file=" without a value falls through to the usage exit in main.
std::string ValueOf(const char* arg, const char* name) {
  const size_t length = std::strlen(name);
  return std::strncmp(arg, name, length) == 0 ? std::string(arg + length) : std::string();
}

struct Offer {
  std::vector<char> file;
  // Negative means the file is served; from 0 up, this count takes precedence over any file.
  int64_t zeros = -1;
  int64_t size() const { return zeros >= 0 ? zeros : static_cast<int64_t>(file.size()); }
  // `count` bytes from `at`.
  std::vector<char> Bytes(int64_t at, int64_t count) const {
    std::vector<char> bytes(static_cast<size_t>(count), '\0');
    if (zeros < 0) {
      std::copy_n(file.begin() + at, count, bytes.begin());
      return bytes;
    }
    static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    // Only a range starting below 8 touches the signature. With at = 4 and count = 4, i runs from
    // 4 to 7 and fills bytes 0 to 3 with the signature's second half.
    for (int64_t i = at; i < std::min<int64_t>(at + count, 8); ++i)
      bytes[static_cast<size_t>(i - at)] = kSignature[i];
    return bytes;
  }
};

// An incremental transfer under way, by requestor window.
struct Transfer {
  xcb_atom_t property;
  xcb_atom_t type;
  // Bytes written so far, which is also the offset of the next chunk.
  int64_t sent = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::string target_name;
  Offer offer;
  int64_t announce = -1;
  int64_t chunk = 256 * 1024;
  bool silent = false;
  int pause_ms = 0;
  for (int i = 1; i < argc; ++i) {
    if (!ValueOf(argv[i], "--target=").empty()) {
      target_name = ValueOf(argv[i], "--target=");
    } else if (!ValueOf(argv[i], "--file=").empty()) {
      std::ifstream in(ValueOf(argv[i], "--file="), std::ios::binary);
      offer.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else if (!ValueOf(argv[i], "--zeros=").empty()) {
      offer.zeros = std::atoll(ValueOf(argv[i], "--zeros=").c_str());
    } else if (!ValueOf(argv[i], "--announce=").empty()) {
      announce = std::atoll(ValueOf(argv[i], "--announce=").c_str());
    } else if (!ValueOf(argv[i], "--chunk=").empty()) {
      // At least 1, because a chunk of 0 would write an empty property first, which ends an INCR
      // transfer.
      chunk = std::max<int64_t>(1, std::atoll(ValueOf(argv[i], "--chunk=").c_str()));
    } else if (!ValueOf(argv[i], "--pause-ms=").empty()) {
      pause_ms = std::atoi(ValueOf(argv[i], "--pause-ms=").c_str());
    } else if (std::strcmp(argv[i], "--silent") == 0) {
      silent = true;
    } else {
      return 2;
    }
  }
  if (target_name.empty())
    return 2;
  connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection))
    return 3;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_window_t window = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t clipboard = Atom("CLIPBOARD");
  const xcb_atom_t targets = Atom("TARGETS");
  const xcb_atom_t incremental = Atom("INCR");
  const xcb_atom_t target = Atom(target_name.c_str());
  xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
  // Setting the owner has no reply of its own, so ownership is confirmed by asking the server who
  // holds the selection.
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
  if (!owner || owner->owner != window)
    return 4;
  std::free(owner);
  std::printf("ready\n");
  // Stdout into a pipe is block-buffered; without the flush a waiting parent wouldn't see the
  // line.
  std::fflush(stdout);

  std::map<xcb_window_t, Transfer> transfers;
  // Callers first check that the requestor has an entry, since operator[] would otherwise create
  // one. The entry is gone afterwards.
  auto ended = [&](xcb_window_t requestor) {
    std::printf("sent %lld\n", static_cast<long long>(transfers[requestor].sent));
    std::fflush(stdout);
    transfers.erase(requestor);
  };
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
    // The top bit only marks events sent by another client, so it is masked off before comparing.
    const uint8_t kind = event->response_type & 0x7F;
    if (kind == XCB_SELECTION_CLEAR) {
      std::free(event);
      break;
    }
    // Kind 0 is an error: the requests here are unchecked, so their failures arrive in the event
    // queue.
    if (kind == 0) {
      // The requestor's window went while a transfer was under way: the transfer ends with it.
      auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
      if (error->error_code == XCB_WINDOW && transfers.count(error->resource_id))
        ended(error->resource_id);
    } else if (kind == XCB_SELECTION_REQUEST) {
      auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
      xcb_selection_notify_event_t notify{};
      notify.response_type = XCB_SELECTION_NOTIFY;
      notify.time = request->time;
      notify.requestor = request->requestor;
      notify.selection = request->selection;
      notify.target = request->target;
      // Older requestors may name no property; by convention the target's atom then serves as the
      // property.
      notify.property = request->property == XCB_ATOM_NONE ? request->target : request->property;
      if (request->target == targets) {
        const xcb_atom_t offered[2] = {targets, target};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, notify.property, XCB_ATOM_ATOM, 32,
                            2, offered);
      } else if (request->target == target && !silent) {
        // With the default chunk, 262144 bytes go in one piece and 262145 go incrementally. The
        // one-piece way makes no transfer entry and so prints no "sent" line.
        if (offer.size() <= chunk) {
          const std::vector<char> bytes = offer.Bytes(0, offer.size());
          xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, notify.property, target, 8,
                              static_cast<uint32_t>(bytes.size()), bytes.data());
        } else {
          // Selected before the INCR property is written, so that the requestor's deletion of it,
          // which asks for the first chunk, is not missed. Structure events tell when its window
          // is destroyed.
          const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
          xcb_change_window_attributes(connection, request->requestor, XCB_CW_EVENT_MASK, &events);
          const uint32_t size = static_cast<uint32_t>(announce >= 0 ? announce : offer.size());
          xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, notify.property, incremental, 32,
                              1, &size);
          transfers[request->requestor] = Transfer{notify.property, target, 0};
        }
      } else if (silent && request->target == target) {
        // No notification goes out, so the requestor is left waiting. The event is freed here
        // because `continue` skips the free at the loop's end.
        std::free(event);
        continue;
      } else {
        // A notification without a property tells the requestor that the target is refused.
        notify.property = XCB_ATOM_NONE;
      }
      xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                     reinterpret_cast<const char*>(&notify));
      xcb_flush(connection);
    } else if (kind == XCB_PROPERTY_NOTIFY) {
      auto* changed = reinterpret_cast<xcb_property_notify_event_t*>(event);
      auto found = transfers.find(changed->window);
      // Writing a chunk also raises a property event on this window, with the state for a new
      // value; only a deletion of the transfer's own property asks for more.
      if (found != transfers.end() && changed->state == XCB_PROPERTY_DELETE &&
          changed->atom == found->second.property) {
        Transfer& transfer = found->second;
        // Sleeps before every chunk, the closing empty one included, and holds up all other
        // requests meanwhile.
        if (pause_ms > 0)
          usleep(static_cast<useconds_t>(pause_ms) * 1000);
        // For 600000 bytes in default chunks the counts are 262144, 262144, 75712 and then 0. The
        // empty write tells the requestor that the data is complete, and the transfer ends there.
        const int64_t count = std::min<int64_t>(chunk, offer.size() - transfer.sent);
        const std::vector<char> bytes = offer.Bytes(transfer.sent, count);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, changed->window, transfer.property, transfer.type, 8,
                            static_cast<uint32_t>(bytes.size()), bytes.data());
        xcb_flush(connection);
        transfer.sent += count;
        if (count == 0)
          ended(changed->window);
      }
    } else if (kind == XCB_DESTROY_NOTIFY) {
      // A window destroyed midway ends its transfer, and the "sent" line then gives the bytes
      // written up to that point.
      auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
      if (transfers.count(destroyed->window))
        ended(destroyed->window);
    }
    std::free(event);
  }
  xcb_disconnect(connection);
  return 0;
}
