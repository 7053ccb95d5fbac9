#!/usr/bin/python3
"""Forwards one TCP port to another on loopback and counts the bytes each way.

Usage: relay.py LISTEN_PORT TARGET_PORT COUNTS_FILE
Stops on SIGTERM and writes "client_to_server server_to_client" to COUNTS_FILE.
"""
import signal
import socket
import sys
import threading

counts = [0, 0]


def pump(source, target, index):
    while True:
        data = source.recv(1 << 16)
        if not data:
            break
        counts[index] += len(data)
        target.sendall(data)
    try:
        target.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def main():
    listen_port, target_port, counts_file = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", listen_port))
    server.listen()

    def finish(*_):
        with open(counts_file, "w") as out:
            out.write("%d %d\n" % (counts[0], counts[1]))
        sys.exit(0)

    signal.signal(signal.SIGTERM, finish)
    while True:
        client, _ = server.accept()
        upstream = socket.create_connection(("127.0.0.1", target_port))
        threading.Thread(target=pump, args=(client, upstream, 0), daemon=True).start()
        threading.Thread(target=pump, args=(upstream, client, 1), daemon=True).start()


if __name__ == "__main__":
    main()
