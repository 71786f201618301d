#!/usr/bin/env python3
"""The other end of the client's single-instance IPC, written without any client code.

request ENDPOINT TEXT       send TEXT as a request, print the reply's bytes
serve LOCK ENDPOINT MODE OUT  hold LOCK with lockf, bind a reply socket, print "ready", write the one request
                            received to OUT; MODE "answer" replies "ACK SUCCESS", "mute" never does, "release"
                            lets go of LOCK on receiving it and never replies; ends when standard input closes
"""
import fcntl
import os
import sys

import zmq


def request(endpoint, text):
    context = zmq.Context()
    socket = context.socket(zmq.REQ)
    socket.setsockopt(zmq.LINGER, 0)
    socket.setsockopt(zmq.RCVTIMEO, 20000)
    socket.connect(endpoint)
    socket.send(text.encode())
    sys.stdout.buffer.write(socket.recv())
    sys.stdout.flush()
    socket.close()
    context.term()


def serve(lock_path, endpoint, mode, out_path):
    fd = os.open(lock_path, os.O_RDWR | os.O_CREAT, 0o600)
    fcntl.lockf(fd, fcntl.LOCK_EX)
    context = zmq.Context()
    socket = context.socket(zmq.REP)
    socket.setsockopt(zmq.LINGER, 0)
    socket.setsockopt(zmq.RCVTIMEO, 20000)
    socket.bind(endpoint)
    print("ready", flush=True)
    frame = socket.recv()
    with open(out_path, "wb") as out:
        out.write(frame)
    if mode == "answer":
        socket.send(b"ACK SUCCESS")
    if mode == "release":
        os.close(fd)
        fd = None
    sys.stdin.read()
    socket.close()
    context.term()
    if fd is not None:
        os.close(fd)


if __name__ == "__main__":
    if sys.argv[1] == "request":
        request(sys.argv[2], sys.argv[3])
    else:
        serve(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
