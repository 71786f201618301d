/*
 * Reads the X clipboard with xcb so that size and time stay bounded. Targets and Fetch first make
 * sure of a connection, then both go through Convert, which asks the owner to write its answer on
 * a fresh window, waits in WaitFor and collects the bytes with ReadProperty. They share the
 * connection, the atom cache and the deadline that Convert sets and WaitFor obeys. Stop only
 * raises a flag, which WaitFor looks at between short sleeps.
 */
#include "vonmir_ui/ui/x11_selection.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/logging.h"

namespace client_zell {

namespace {

// A property is read a mebibyte at a time: no reply of the server's is larger.
constexpr uint32_t kPieceLongs = 256 * 1024;
// Targets an owner offers: a few dozen in practice; those past the first few hundred are not looked at.
constexpr size_t kMostTargets = 256;
// In bytes, so 16384 atoms of four bytes. A longer list is refused as too large, while a shorter
// one is still cut to kMostTargets.
constexpr int64_t kLargestTargets = 64 * 1024;
// The property the owner writes its answer to. One fixed name is enough because each transfer has
// its own window.
const char kProperty[] = "VONMIR_PASTE";

// Shared by all instances. Convert reads it once at the start of a transfer, so a change leaves a
// transfer under way alone.
std::atomic<int> whole_wait_ms{X11Selection::kWholeWaitMs};

// xcb hands out replies from malloc, so they go back through free, not delete.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Owned(T* reply) {
  return Reply<T>(reply, &std::free);
}

}  // namespace

X11Selection::X11Selection(std::string display) : display_(std::move(display)) {}

X11Selection::~X11Selection() {
  if (connection_)
    xcb_disconnect(connection_);
}

// The flag is not lowered again: a later read on this object that has to wait ends as kStopped
// too.
void X11Selection::Stop() {
  stopped_ = true;
}

bool X11Selection::Connect() {
  if (connection_ && !xcb_connection_has_error(connection_))
    return true;
  // Atom numbers belong to the server that gave them. After a broken connection the next server
  // may number names differently, so the cache goes with the connection.
  if (connection_) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    atoms_.clear();
  }
  int screen_number = 0;
  // xcb_connect returns an object even on failure, and that object must be disconnected as well.
  // With a null name it reads the DISPLAY variable.
  xcb_connection_t* connection = xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screen_number);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return false;
  }
  // Steps to the screen the display name chose: ":0.1" gives screen number 1, hence one step.
  // Running out of screens counts as a failed connection.
  xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screen_number && screen.rem > 0; ++i)
    xcb_screen_next(&screen);
  if (screen.rem <= 0) {
    xcb_disconnect(connection);
    return false;
  }
  connection_ = connection;
  root_ = screen.data->root;
  return true;
}

// Creates the atom if the server lacks it (the 0 argument). A failed request gives XCB_ATOM_NONE
// and is not cached, so the next call asks again.
uint32_t X11Selection::Atom(const std::string& name) {
  auto found = atoms_.find(name);
  if (found != atoms_.end())
    return found->second;
  auto reply = Owned(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
  const uint32_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  if (atom != XCB_ATOM_NONE)
    atoms_[name] = atom;
  return atom;
}

X11Selection::Outcome X11Selection::Targets(QStringList* targets) {
  targets->clear();
  if (!Connect())
    return Outcome::kNoServer;
  // Asking for the owner first spares an unowned clipboard the window and the conversion.
  auto owner = Owned(
      xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, Atom("CLIPBOARD")), nullptr));
  if (!owner || owner->owner == XCB_WINDOW_NONE)
    return Outcome::kEmpty;
  const Fetched listed = Convert(Atom("TARGETS"), kLargestTargets);
  if (listed.outcome != Outcome::kRead)
    return listed.outcome;
  // The list is an array of 32-bit atoms, and a partial one at the end is dropped: 10 bytes give 2
  // atoms.
  std::vector<uint32_t> atoms(std::min<size_t>(static_cast<size_t>(listed.bytes.size()) / 4, kMostTargets));
  std::memcpy(atoms.data(), listed.bytes.constData(), atoms.size() * 4);
  // Asked all at once, then answered: one round trip for the list.
  std::vector<xcb_get_atom_name_cookie_t> asked;
  for (uint32_t atom : atoms)
    asked.push_back(xcb_get_atom_name(connection_, atom));
  for (const xcb_get_atom_name_cookie_t& cookie : asked) {
    auto name = Owned(xcb_get_atom_name_reply(connection_, cookie, nullptr));
    // An atom the server cannot name gives a null reply and is left out; the others keep the
    // owner's order.
    if (name && xcb_get_atom_name_name_length(name.get()) > 0) {
      targets->append(QString::fromUtf8(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get())));
    }
  }
  return targets->isEmpty() ? Outcome::kEmpty : Outcome::kRead;
}

X11Selection::Fetched X11Selection::Fetch(const QString& target, int64_t most) {
  if (!Connect())
    return {Outcome::kNoServer, QByteArray()};
  return Convert(Atom(target.toStdString()), most);
}

void X11Selection::SetWholeWaitForTesting(int ms) {
  whole_wait_ms = ms > 0 ? ms : kWholeWaitMs;
}

// Each event read here is freed, and those not wanted are lost to later waits. Convert relies on
// that: the notice of the owner's first write is dropped while it waits for the selection's
// answer, and cannot pass for a chunk later.
bool X11Selection::WaitFor(const std::function<bool(const void*)>& wanted, Outcome* why) {
  const auto deadline =
      std::min(whole_deadline_, std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs));
  // Requests sit in xcb's buffer until flushed; without this the owner would not hear of the
  // conversion before the wait ran out.
  xcb_flush(connection_);
  for (;;) {
    if (stopped_) {
      *why = Outcome::kStopped;
      return false;
    }
    if (xcb_connection_has_error(connection_)) {
      *why = Outcome::kNoAnswer;
      return false;
    }
    // The queue is emptied before sleeping: xcb may already have taken events off the socket, and
    // poll would not wake for those.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      const bool taken = wanted(event);
      std::free(event);
      if (taken)
        return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      *why = Outcome::kNoAnswer;
      return false;
    }
    // Short waits, so that a Stop is seen soon.
    pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
    poll(&readable, 1, static_cast<int>(std::min<int64_t>(left, 100)));
  }
}

// Offsets and lengths are asked for in units of four bytes. A property of 2.5 MiB comes in three
// pieces, at offsets 0, 262144 and 524288.
X11Selection::Fetched X11Selection::ReadProperty(uint32_t window, int64_t most, uint32_t* type) {
  const uint32_t property = Atom(kProperty);
  Fetched read;
  read.outcome = Outcome::kRead;
  *type = XCB_ATOM_NONE;
  uint32_t offset = 0;
  for (;;) {
    // Deleted with its last piece: an incremental owner then writes the next chunk.
    auto piece = Owned(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, kPieceLongs),
        nullptr));
    if (!piece)
      return {Outcome::kNoAnswer, QByteArray()};
    // No property at all is kEmpty, while one of zero length is kRead without bytes. Convert needs
    // the difference to recognise the end of an incremental transfer.
    if (piece->type == XCB_ATOM_NONE)
      return {Outcome::kEmpty, QByteArray()};
    *type = piece->type;
    const int length = xcb_get_property_value_length(piece.get());
    // Counts what is still on the server, so an oversized property is refused at its first piece.
    // The server deletes only on reading the last piece, hence the explicit delete.
    if (read.bytes.size() + int64_t{length} + piece->bytes_after > most) {
      xcb_delete_property(connection_, window, property);
      return {Outcome::kTooLarge, QByteArray()};
    }
    if (offset == 0)
      read.bytes.reserve(static_cast<int>(length + piece->bytes_after));
    read.bytes.append(static_cast<const char*>(xcb_get_property_value(piece.get())), length);
    if (piece->bytes_after == 0 || length <= 0)
      return read;
    // A piece with more behind it is a full mebibyte, so the division loses nothing.
    offset += static_cast<uint32_t>(length) / 4;
  }
}

X11Selection::Fetched X11Selection::Convert(uint32_t target, int64_t most) {
  const uint32_t selection = Atom("CLIPBOARD");
  const uint32_t property = Atom(kProperty);
  const uint32_t incremental = Atom("INCR");
  // INCR needs no check: a property that was read has a type other than none, so a missing INCR
  // atom merely never matches.
  if (target == XCB_ATOM_NONE || selection == XCB_ATOM_NONE || property == XCB_ATOM_NONE)
    return {Outcome::kNoAnswer, QByteArray()};
  whole_deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(whole_wait_ms.load());
  // A window of its own for each transfer: one given up half-way takes the owner's later chunks with it.
  const uint32_t window = xcb_generate_id(connection_);
  // Selected at creation, so that no chunk can be written before its notice is asked for.
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  xcb_convert_selection(connection_, window, selection, target, property, XCB_CURRENT_TIME);
  Fetched fetched;
  uint32_t written = XCB_ATOM_NONE;
  const bool notified = WaitFor(
      [&](const void* bytes) {
        const auto* event = static_cast<const xcb_generic_event_t*>(bytes);
        // The mask removes the bit that marks events sent by another client, as a selection
        // owner's answer is.
        if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY)
          return false;
        const auto* notify = static_cast<const xcb_selection_notify_event_t*>(bytes);
        // A late answer to a transfer given up earlier names that transfer's window and is passed
        // over.
        if (notify->requestor != window || notify->selection != selection)
          return false;
        written = notify->property;
        return true;
      },
      &fetched.outcome);
  if (notified && written == XCB_ATOM_NONE)
    fetched.outcome = Outcome::kEmpty;
  uint32_t type = XCB_ATOM_NONE;
  if (notified && written != XCB_ATOM_NONE)
    fetched = ReadProperty(window, most, &type);
  // Reading the INCR property also deleted it, which is the owner's signal to start sending
  // chunks.
  if (fetched.outcome == Outcome::kRead && type == incremental) {
    // Its value is a lower bound of the size: past the bound, nothing more is read.
    uint32_t announced = 0;
    if (fetched.bytes.size() >= 4)
      std::memcpy(&announced, fetched.bytes.constData(), 4);
    fetched.bytes.clear();
    if (announced > most) {
      fetched.outcome = Outcome::kTooLarge;
    } else {
      fetched.bytes.reserve(static_cast<int>(announced));
      for (;;) {
        const bool chunk = WaitFor(
            [&](const void* bytes) {
              const auto* event = static_cast<const xcb_generic_event_t*>(bytes);
              if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
                return false;
              const auto* changed = static_cast<const xcb_property_notify_event_t*>(bytes);
              // Our own deletions raise the same event with another state; only a new value means
              // a chunk to read.
              return changed->window == window && changed->atom == property && changed->state == XCB_PROPERTY_NEW_VALUE;
            },
            &fetched.outcome);
        if (!chunk)
          break;
        uint32_t chunk_type = XCB_ATOM_NONE;
        // Each chunk gets what is left of the bound: with `most` 1000 and 700 bytes collected, a
        // chunk of 400 ends the read as too large.
        Fetched piece = ReadProperty(window, most - fetched.bytes.size(), &chunk_type);
        if (piece.outcome == Outcome::kEmpty)
          continue;  // gone before it was read: the owner writes it again or ends
        if (piece.outcome != Outcome::kRead) {
          fetched.outcome = piece.outcome;
          break;
        }
        // An empty chunk ends the transfer.
        if (piece.bytes.isEmpty()) {
          fetched.outcome = Outcome::kRead;
          break;
        }
        fetched.bytes.append(piece.bytes);
      }
    }
  }
  // Bytes come only with kRead; a transfer broken off half-way hands out no part of itself.
  if (fetched.outcome != Outcome::kRead)
    fetched.bytes.clear();
  if (fetched.outcome == Outcome::kTooLarge)
    xcb_delete_property(connection_, window, property);
  xcb_destroy_window(connection_, window);
  // Without the flush the window would stay on the server until the next request went out.
  xcb_flush(connection_);
  return fetched;
}

}  // namespace client_zell
