#!/usr/bin/python3
"""A first-version client that asks for every attachment of every vault at once, as such a
client does, and reads the answer frame by frame without keeping it: what the server holds
while serving it is then the server's own doing.

Usage: greedy_client.py PORT OWNER_ID
Prints "bytes <text bytes of the attachment answers>".
"""
import json
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../tests/cli"))
from peer_client import open_socket, read_exact, receive_text, send_text  # noqa: E402


def skip_message(sock):
    """Reads one message's frames, discarding them; the number of payload bytes."""
    total = 0
    while True:
        first, second = read_exact(sock, 2)
        length = second & 0x7F
        if length == 126:
            length = struct.unpack(">H", read_exact(sock, 2))[0]
        elif length == 127:
            length = struct.unpack(">Q", read_exact(sock, 8))[0]
        while length:
            chunk = sock.recv(min(length, 1 << 20))
            if not chunk:
                raise EOFError("server closed the connection")
            length -= len(chunk)
            total += len(chunk)
        if first & 0x80:
            return total


def main():
    port, owner = int(sys.argv[1]), sys.argv[2]
    sock = open_socket(port)
    sock.settimeout(600)
    send_text(sock, json.dumps({"type": "handshake", "protocolVersion": 1,
                                "deviceId": "greedy-peer", "deviceName": "Greedy peer",
                                "ownerId": owner}))
    receive_text(sock)  # the server's handshake, once it has taken this peer
    send_text(sock, json.dumps({"type": "request", "requestId": "1", "action": "sync.vaults",
                                "payload": {"vaults": []}}))
    vaults = json.loads(receive_text(sock))["payload"]["vaults"]
    total = 0
    for index, vault in enumerate(vaults):
        send_text(sock, json.dumps({"type": "request", "requestId": "a%d" % index,
                                    "action": "sync.attachments",
                                    "payload": {"vaultId": vault["vaultId"], "attachments": []}}))
        total += skip_message(sock)
    sock.close()
    print("bytes %d" % total)


if __name__ == "__main__":
    main()
