"""hostsim's control channel from Python: one JSON request per line, one answer per line,
over 127.0.0.1:PORT (hostsim --control tcp:PORT)."""
import json
import socket


def control(port, request):
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall((json.dumps(request) + "\n").encode())
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = s.recv(1 << 16)
            if not chunk:
                break
            answer += chunk
    return json.loads(answer)
