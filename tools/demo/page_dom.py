#!/usr/bin/python3
"""Runs a script expression in a page of a client started with --remote-debugging-port=PORT, through the page
engine's debugging endpoint on 127.0.0.1, and prints its value as JSON ("null" when the page is not there yet).

    page_dom.py [--every] PORT URL_PART EXPRESSION

The page is the first whose address holds URL_PART; with --every, every such page, and the values come as a JSON
list (empty when there is none). Only the standard library: a minimal WebSocket client.
"""
import base64
import json
import os
import socket
import struct
import sys
import urllib.request


def read_exactly(sock, count):
    data = b''
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise OSError('the debugging connection closed')
        data += chunk
    return data


def send_text(sock, text):
    payload = text.encode()
    header = bytes([0x81])
    # Frames from a client are masked.
    if len(payload) < 126:
        header += bytes([0x80 | len(payload)])
    elif len(payload) < 65536:
        header += bytes([0x80 | 126]) + struct.pack('>H', len(payload))
    else:
        header += bytes([0x80 | 127]) + struct.pack('>Q', len(payload))
    mask = os.urandom(4)
    sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))


def receive_text(sock):
    message = b''
    while True:
        first, second = read_exactly(sock, 2)
        length = second & 0x7f
        if length == 126:
            length = struct.unpack('>H', read_exactly(sock, 2))[0]
        elif length == 127:
            length = struct.unpack('>Q', read_exactly(sock, 8))[0]
        payload = read_exactly(sock, length)
        if first & 0x0f == 0x8:
            raise OSError('the page engine closed the debugging connection')
        if first & 0x0f in (0x0, 0x1):
            message += payload
            if first & 0x80:
                return message.decode()


def evaluate(address, expression):
    host_port, path = address[len('ws://'):].split('/', 1)
    host, port = host_port.rsplit(':', 1)
    with socket.create_connection((host, int(port)), timeout=20) as sock:
        key = base64.b64encode(os.urandom(16)).decode()
        sock.sendall(('GET /%s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n'
                      'Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n' % (path, host_port, key)).encode())
        head = b''
        while b'\r\n\r\n' not in head:
            head += read_exactly(sock, 1)
        if b' 101 ' not in head.split(b'\r\n', 1)[0]:
            raise OSError('no WebSocket upgrade: ' + head.split(b'\r\n', 1)[0].decode(errors='replace'))
        send_text(sock, json.dumps({'id': 1, 'method': 'Runtime.evaluate',
                                    'params': {'expression': expression, 'returnByValue': True,
                                               'awaitPromise': True}}))
        while True:
            answer = json.loads(receive_text(sock))
            if answer.get('id') == 1:
                result = answer.get('result', {})
                if 'exceptionDetails' in result:
                    raise RuntimeError(json.dumps(result['exceptionDetails'])[:500])
                return result.get('result', {}).get('value')


def main():
    every = sys.argv[1] == '--every'
    port, url_part, expression = sys.argv[1 + every:4 + every]
    try:
        with urllib.request.urlopen('http://127.0.0.1:%s/json/list' % port, timeout=10) as reply:
            pages = json.load(reply)
    except OSError:
        print('[]' if every else 'null')
        return
    matching = [page for page in pages if url_part in page.get('url', '') and page.get('webSocketDebuggerUrl')]
    if every:
        print(json.dumps([evaluate(page['webSocketDebuggerUrl'], expression) for page in matching],
                         ensure_ascii=False))
    elif matching:
        print(json.dumps(evaluate(matching[0]['webSocketDebuggerUrl'], expression), ensure_ascii=False))
    else:
        print('null')


if __name__ == '__main__':
    main()
