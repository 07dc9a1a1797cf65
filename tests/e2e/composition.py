"""Reads the composition in hostsim through its control channel (127.0.0.1:PORT).

  composition.py PORT camera NAME         the camera layer exists
  composition.py PORT moved NAME          its orientation or position is not where it began
  composition.py PORT keys NAME MIN       its orientation has at least MIN keyframes
  composition.py PORT span NAME S TOL     its orientation keys span S seconds, give or take TOL
  composition.py PORT between NAME A B    it has A to B orientation keys
  composition.py PORT frames NAME FPS N   its orientation keys stand on N or more frames in a
                                          row at FPS (a fraction, 24000/1001), one per frame,
                                          each time a whole frame
  composition.py PORT time SECONDS        the active composition's time is SECONDS
  composition.py PORT after SECONDS       ... is later than SECONDS
  composition.py PORT quit
Exit status 0 when the check holds; the relevant state is printed either way."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from hostsim_control import control  # noqa: E402


def request(port, body):
    return control(port, body)


def main():
    port, what, rest = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    if what == "quit":
        request(port, {"op": "quit"})
        return 0
    state = request(port, {"op": "state"})
    comp = next(i for i in state["items"] if i["name"] == state["activeItem"])
    if what in ("time", "after"):
        print("time", comp["time"])
        want = float(rest[0])
        return 0 if (abs(comp["time"] - want) < 1e-6 if what == "time" else comp["time"] > want) else 1
    layer = next((l for l in comp["layers"] if l["name"] == rest[0] and l["type"] == "camera"), None)
    print(json.dumps(layer)[:400] if layer else "no camera layer " + rest[0])
    if layer is None:
        return 1
    orientation = layer["streams"]["orientation"]
    if what == "camera":
        return 0
    if what == "moved":
        value = orientation.get("value") or orientation["keys"][-1]["value"]
        return 0 if any(abs(v) > 0.5 for v in value) else 1
    keys = orientation.get("keys", [])
    if what == "keys":
        return 0 if len(keys) >= int(rest[1]) else 1
    if what == "span":
        span = keys[-1]["time"] - keys[0]["time"] if keys else 0
        print("span", span, "over", len(keys), "keys")
        return 0 if abs(span - float(rest[1])) <= float(rest[2]) else 1
    if what == "frames":
        numerator, _, denominator = rest[1].partition("/")
        fps = float(numerator) / float(denominator or 1)
        frames = [key["time"] * fps for key in keys]
        off_grid = [f for f in frames if abs(f - round(f)) > 1e-6]
        gaps = [(round(a), round(b)) for a, b in zip(frames, frames[1:]) if round(b) - round(a) != 1]
        print("keys", len(keys), "off the grid", off_grid[:5], "gaps", gaps[:5])
        return 0 if not off_grid and not gaps and len(keys) >= int(rest[2]) else 1
    if what == "between":
        print("keys", len(keys))
        return 0 if int(rest[1]) <= len(keys) <= int(rest[2]) else 1
    return 2


if __name__ == "__main__":
    sys.exit(main())
