"""Peers for bench/server_under_load.sh: one kind of attacker, or the measuring phone.

  attack idle|drip|stall SERVER PORT SECONDS [SOURCE_PREFIX]
  measure SERVER PORT SECONDS CODE SOURCE   (pairs from SOURCE, then polls GET /timeline
                                             and reads the stream)

Every loop is bounded by SECONDS. Prints one line of key=value figures.
"""
import selectors
import socket
import sys
import threading
import time


def connect(server, port, source=None, rcvbuf=None):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    if source:
        s.bind((source, 0))
    s.settimeout(2)
    s.connect((server, port))
    s.setblocking(False)
    return s


def keep(count, opener, seconds, every, on_tick=None):
    """Holds `count` connections from `opener`, reopening closed ones each tick."""
    conns = [None] * count
    opened = 0
    end = time.time() + seconds
    while time.time() < end:
        for i in range(count):
            s = conns[i]
            if s is not None:
                try:
                    if s.recv(65536, socket.MSG_DONTWAIT) == b"":
                        s.close()
                        conns[i] = None
                except BlockingIOError:
                    pass
                except OSError:
                    s.close()
                    conns[i] = None
            if conns[i] is None:
                try:
                    conns[i] = opener(i)
                    opened += 1
                except OSError:
                    pass
            elif on_tick:
                try:
                    on_tick(conns[i])
                except OSError:
                    pass
        time.sleep(every)
    for s in conns:
        if s:
            s.close()
    return opened


def attack(kind, server, port, seconds, prefix):
    if kind == "idle":
        opened = keep(50, lambda i: connect(server, port), seconds, 0.05)
    elif kind == "drip":
        def open_drip(i):
            s = connect(server, port)
            s.send(b"POST /pair HTTP/1.1\r\nHost: " + server.encode() +
                   b"\r\nContent-Length: 65536\r\n\r\n{")
            return s
        opened = keep(1000, open_drip, seconds, 0.3, lambda s: s.send(b" "))
    else:  # stall: stream readers that never read, each from its own loopback address
        def open_stall(i):
            s = connect(server, port, "%s.%d.%d" % (prefix, i // 250, i % 250 + 1), 4096)
            s.send(b"GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            return s
        opened = keep(200, open_stall, seconds, 0.5)
    print("attack=%s connections_opened=%d" % (kind, opened))


def request(server, port, text, source):
    s = socket.create_connection((server, port), timeout=5, source_address=(source, 0))
    s.sendall(text)
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    s.close()
    return data


def measure(server, port, seconds, code, source):
    host = b"Host: " + server.encode() + b"\r\n"
    body = ('{"code":"%s","deviceName":"bench"}' % code).encode()
    answer = request(server, port, b"POST /pair HTTP/1.1\r\n" + host + b"Content-Length: " +
                     str(len(body)).encode() + b"\r\n\r\n" + body, source)
    if b'"ok":true' not in answer:
        print("pairing failed: %r" % answer[:200])
        sys.exit(1)
    frames = []
    stop = time.time() + seconds

    def read_stream():
        s = socket.create_connection((server, port), timeout=5, source_address=(source, 0))
        s.sendall(b"GET /stream?deviceName=bench HTTP/1.1\r\n" + host + b"\r\n")
        buffer = b""
        while time.time() < stop:
            try:
                chunk = s.recv(262144)
            except socket.timeout:
                continue
            if not chunk:
                break
            buffer += chunk
            while True:
                at = buffer.find(b"Content-Length: ")
                if at < 0:
                    break
                end = buffer.find(b"\r\n\r\n", at)
                if end < 0:
                    break
                length = int(buffer[at + 16:buffer.find(b"\r\n", at)])
                if len(buffer) < end + 4 + length + 2:
                    break
                frames.append(time.time())
                buffer = buffer[end + 4 + length + 2:]
        s.close()

    reader = threading.Thread(target=read_stream)
    reader.start()
    latencies = []
    while time.time() < stop:
        begin = time.time()
        answer = request(server, port, b"GET /timeline HTTP/1.1\r\n" + host + b"\r\n", source)
        if b"currentTime" in answer:
            latencies.append((time.time() - begin) * 1000)
        time.sleep(0.02)
    reader.join()
    latencies.sort()
    # Frames per second over whole seconds after the first (the stream starts mid-second).
    fps = []
    if frames:
        first = frames[0]
        for second in range(1, int(frames[-1] - first)):
            fps.append(sum(1 for t in frames if first + second <= t < first + second + 1))
    p = lambda q: latencies[int(q * (len(latencies) - 1))] if latencies else float("nan")
    print("timeline_requests=%d timeline_ms_p50=%.2f timeline_ms_p99=%.2f fps_min=%s fps_mean=%.1f"
          % (len(latencies), p(0.5), p(0.99), min(fps) if fps else "n/a",
             sum(fps) / len(fps) if fps else 0))


if __name__ == "__main__":
    if sys.argv[1] == "attack":
        attack(sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5]),
               sys.argv[6] if len(sys.argv) > 6 else "127.2")
    else:
        measure(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), sys.argv[5], sys.argv[6])
