// What a program the client starts inherits of its descriptors: only what the start hands over. The page
// engine, ZeroMQ and libraries of others open descriptors without close-on-exec; one inherited by a program that
// outlives the client keeps the other end of a socket from seeing the client go, or a lock from being let go.
#ifndef UTILITY_PROCESS_DESCRIPTORS_H_
#define UTILITY_PROCESS_DESCRIPTORS_H_

namespace utility {

// Async-signal-safe, for a child between fork and exec: closes every descriptor from `lowest` up, except
// `kept` (-1: none).
void CloseDescriptorsFrom(int lowest, int kept = -1);

// Marks every descriptor from `lowest` up close-on-exec: for an exec whose failure is still to be logged.
void MarkCloseOnExecFrom(int lowest);

}  // namespace utility

#endif  // UTILITY_PROCESS_DESCRIPTORS_H_
