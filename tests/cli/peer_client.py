#!/usr/bin/python3
"""A WebSocket peer written with the standard library only, independent of the product's code.

It offers per-message deflate, as common WebSocket clients do, trades first-version handshakes
with a Corvane server and asks for vaults, cards and attachments. Every text frame the server
sends is written to standard output, one per line, and "closed" when the server closes instead
of answering.

Usage: peer_client.py PORT OWNER_ID
"""
import base64
import hashlib
import json
import os
import socket
import struct
import sys

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def read_exact(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise EOFError("server closed the connection")
        data += chunk
    return data


def open_socket(port):
    sock = socket.create_connection(("127.0.0.1", port), timeout=20)
    key = base64.b64encode(os.urandom(16))
    sock.sendall(b"GET /ws HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                 b"Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n"
                 b"Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n\r\n"
                 % (port, key))
    head = b""
    while b"\r\n\r\n" not in head:
        head += read_exact(sock, 1)
    lines = head.decode("latin-1").split("\r\n")
    assert lines[0].startswith("HTTP/1.1 101"), lines[0]
    headers = {l.split(":", 1)[0].strip().lower(): l.split(":", 1)[1].strip()
               for l in lines[1:] if ":" in l}
    accept = base64.b64encode(hashlib.sha1(key + GUID).digest()).decode()
    assert headers["sec-websocket-accept"] == accept
    # The server does not take up the offer, so every frame is plain (RSV1 clear).
    assert "sec-websocket-extensions" not in headers, headers
    return sock


def send_text(sock, text):
    payload = text.encode("utf-8")
    mask = os.urandom(4)
    header = bytes([0x81])
    if len(payload) < 126:
        header += bytes([0x80 | len(payload)])
    elif len(payload) < 65536:
        header += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
    else:
        header += bytes([0x80 | 127]) + struct.pack(">Q", len(payload))
    masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
    sock.sendall(header + mask + masked)


def receive_text(sock):
    message = b""
    frames = 0
    while True:
        first, second = read_exact(sock, 2)
        assert first & 0x70 == 0, "compressed or reserved bits set"
        assert second & 0x80 == 0, "server frames are never masked"
        length = second & 0x7F
        if length == 126:
            length = struct.unpack(">H", read_exact(sock, 2))[0]
        elif length == 127:
            length = struct.unpack(">Q", read_exact(sock, 8))[0]
        if first & 0x0F == 0x8:
            raise EOFError("server closed the connection")
        # A text frame, then continuation frames until the final one.
        assert first & 0x0F == (0x0 if message or frames else 0x1), "text frames only"
        frames += 1
        message += read_exact(sock, length)
        if first & 0x80:
            return message.decode("utf-8")


def request(sock, request_id, action, payload):
    send_text(sock, json.dumps({"type": "request", "requestId": request_id, "action": action,
                                "payload": payload}, separators=(",", ":")))
    text = receive_text(sock)
    print(text, flush=True)
    return json.loads(text)


def main():
    port, owner = int(sys.argv[1]), sys.argv[2]
    sock = open_socket(port)
    # The server speaks second, and only to a peer it takes.
    send_text(sock, json.dumps({"type": "handshake", "protocolVersion": 1,
                                "deviceId": "python-peer", "deviceName": "Python peer",
                                "ownerId": owner}))
    try:
        print(receive_text(sock), flush=True)
    except (EOFError, ConnectionError):
        print("closed", flush=True)
        return
    send_text(sock, '{"type":"ping"}')
    print(receive_text(sock), flush=True)
    answer = request(sock, "1", "sync.vaults", {"vaults": []})
    if not answer["ok"]:
        return
    for vault in answer["payload"]["vaults"]:
        request(sock, "2", "sync.cards", {"vaultId": vault["vaultId"], "cards": []})
        request(sock, "3", "sync.attachments", {"vaultId": vault["vaultId"], "attachments": []})
    sock.close()


if __name__ == "__main__":
    main()
