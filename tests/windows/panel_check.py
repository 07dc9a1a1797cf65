"""Checks of the plug-in's panel in hostsim.exe, through hostsim's control channel."""
import argparse
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from hostsim_control import control  # noqa: E402

failures = 0


def check(name, condition, detail=""):
    global failures
    print(("ok   " if condition else "FAIL ") + name + ("" if condition else f"  ({detail})"))
    if not condition:
        failures += 1


def eventually(condition, seconds=5.0):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


class Panel:
    def __init__(self, port):
        self.port = port

    def children(self):
        return control(self.port, {"op": "panelChildren"})

    def by_id(self, control_id):
        return next(c for c in self.children()["children"] if c["id"] == control_id)

    def static_after(self, label):
        """The unnamed static control just after the one showing `label` (code, status)."""
        kids = self.children()["children"]
        for i, c in enumerate(kids):
            if c["text"] == label:
                return kids[i + 1]
        return None

    def code(self):
        return self.static_after("Pairing code")["text"]

    def paired(self):
        """The names of the "Paired: " status line, as a set (stored order is the store's)."""
        text = self.status()
        return set(text[len("Paired: "):].split(", ")) if text.startswith("Paired: ") else None

    def status(self):
        kids = self.children()["children"]
        forget_index = next(i for i, c in enumerate(kids) if c["id"] == 1006)
        return kids[forget_index - 1]["text"]

    def press(self, control_id):
        return control(self.port, {"op": "panelPress", "id": control_id})

    def pixel(self, x, y):
        return control(self.port, {"op": "panelPixel", "x": x, "y": y}).get("rgb")

    def rect(self, control_id):
        c = self.by_id(control_id)
        return (c["x"], c["y"], c["width"], c["height"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--phone", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--shots")
    args = parser.parse_args()
    panel = Panel(args.port)
    phone_home = os.path.join(args.work, "phone")

    def phone(source, name, *command, background=False):
        argv = [args.phone, "--server", "127.0.0.1", "--source", source, "--name", name, *command]
        env = dict(os.environ, APPDATA=os.path.join(phone_home, name))
        if background:
            return subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return subprocess.run(argv, env=env, capture_output=True, text=True, timeout=30)

    def screenshot(name):
        if args.shots:
            os.makedirs(args.shots, exist_ok=True)
            path = "Z:" + os.path.abspath(os.path.join(args.shots, name)).replace("/", "\\")
            check(f"screenshot {name}", control(args.port, {"op": "panelScreenshot", "path": path})["ok"])

    # --- native mode after the failed start ---------------------------------------------
    notice = panel.by_id(1008)
    check("the notice says why the web tools did not start",
          notice["visible"] and notice["text"] == "WebView2Loader.dll is missing next to the plug-in. Reinstall Lumivane.",
          notice)
    check("the title reads Ready Phones", panel.by_id(1007)["text"] == "Ready Phones")
    check("the code shows four digits with single spaces",
          eventually(lambda: re.fullmatch(r"\d \d \d \d", panel.code()) is not None), panel.code())
    shown = panel.code()
    output = open(args.log, errors="replace").read()
    check("the code is a secret: no line of the plug-in's output (debug output, standard error) holds it",
          re.fullmatch(r"\d \d \d \d", shown) is not None and shown not in output
          and not re.search(r"code\D{0,3}" + shown.replace(" ", ""), output),
          [line for line in output.splitlines() if "code" in line][:3])
    check("New code is enabled while the server runs", panel.by_id(1005)["enabled"])
    check("Forget phones is disabled with nothing paired", not panel.by_id(1006)["enabled"])
    check("nothing paired: the status asks for the code",
          panel.status() == "Type this code in the app once to pair a phone.", panel.status())
    check("no phone: the empty state instead of the list",
          not panel.by_id(1001)["visible"] and panel.by_id(1002)["visible"])
    check("no phone: Set Up Split View", panel.by_id(1004)["text"] == "Set Up Split View")

    # --- the layout at two sizes --------------------------------------------------------
    for w, h in ((360, 480), (520, 640)):
        control(args.port, {"op": "panelResize", "width": w, "height": h})
        expected = {
            1007: (8, 0, w - 16, 22),
            1004: (0, h - 34, w, 34),
            1005: (w - 104, h - 87, 96, 22),
            1006: (w - 104, h - 60, 96, 22),
            1008: (8, h - 136, w - 16, 42),
            1001: (6, 28, w - 12, h - 170),
        }
        for control_id, rect in expected.items():
            check(f"{w}x{h}: control {control_id} at {rect}", panel.rect(control_id) == rect,
                  panel.rect(control_id))
        status_rect = panel.static_after("Pairing code")
        check(f"{w}x{h}: the code at (88, {h - 88}, 90, 24)",
              (status_rect["x"], status_rect["y"], status_rect["width"], status_rect["height"]) == (88, h - 88, 90, 24))
    control(args.port, {"op": "panelResize", "width": 360, "height": 480})

    # The split button's ink: dim without phones (on its two-pane symbol's middle line).
    split_top = 480 - 34
    y0 = split_top + (34 - 10) // 2 + 1
    check("the split button's symbol is dim without phones", panel.pixel(17, y0 + 5) == "8C8C8C", panel.pixel(17, y0 + 5))
    panel.press(1004)
    check("the split click is logged with 0 phones",
          eventually(lambda: "[LMV Panel] Split view button clicked (0 phones)" in open(args.log, errors="replace").read()))
    screenshot("panel-no-phone.png")
    # The store buttons sit inside the empty-state container, which passes their clicks on.
    panel.press(1002)
    check("App Store opens the app's page",
          eventually(lambda: "[LMV Panel] open https://lumivane.app/get" in open(args.log, errors="replace").read()))

    # --- phones -------------------------------------------------------------------------
    code = panel.code().replace(" ", "")
    for source, name in (("127.0.0.2", "Anna"), ("127.0.0.3", "Ben")):
        result = phone(source, name, "pair", "--code", code)
        check(f"{name} pairs with the panel's code", result.returncode == 0, result.stdout + result.stderr)
        code = panel.code().replace(" ", "")
    streams = [phone("127.0.0.2", "Anna", "stream", "--seconds", "20", background=True),
               phone("127.0.0.3", "Ben", "stream", "--seconds", "20", background=True)]
    try:
        check("two phones: one row each with the allowed marker",
              eventually(lambda: sorted(panel.by_id(1001).get("rows") or []) == ["\u25c9 Anna", "\u25c9 Ben"]),
              panel.by_id(1001).get("rows"))
        check("two phones: Set Up 2-View Split", panel.by_id(1004)["text"] == "Set Up 2-View Split")
        check("the status names the paired phones",
              eventually(lambda: panel.paired() == {"Anna", "Ben"}), panel.status())
        check("Forget phones is enabled", panel.by_id(1006)["enabled"])
        check("the split button's symbol has normal ink with phones",
              eventually(lambda: panel.pixel(17, y0 + 5) == "EBEBEB"), panel.pixel(17, y0 + 5))
        screenshot("panel-two-phones.png")

        rows = lambda: panel.by_id(1001)["rows"]
        anna = next(i for i, r in enumerate(rows()) if r.endswith("Anna"))
        click = lambda x, double=False: control(
            args.port, {"op": "panelClickRow", "row": anna, "x": x, "double": double})
        click(30)
        check("a click at x = 30 leaves the marker", rows()[anna] == "\u25c9 Anna", rows())
        click(29)
        check("a click at x = 29 flips it", rows()[anna] == "\u25cb Anna", rows())
        click(10, double=True)
        check("a double click flips it twice", rows()[anna] == "\u25cb Anna", rows())
        click(10)
        check("and a click flips it back", rows()[anna] == "\u25c9 Anna", rows())

        panel.press(1004)
        check("the split click is logged with 2 phones",
              eventually(lambda: "[LMV Panel] Split view button clicked (2 phones)" in open(args.log, errors="replace").read()))

        before = panel.code()
        for _ in range(5):
            panel.press(1005)
            if panel.code() != before:
                break
        check("New code shows a fresh code", panel.code() != before and re.fullmatch(r"\d \d \d \d", panel.code()) is not None)

        panel.press(1006)
        check("one click on Forget phones asks to confirm", panel.by_id(1006)["text"] == "Click to confirm")
        check("and forgets nothing yet", panel.paired() == {"Anna", "Ben"}, panel.status())
        panel.press(1006)
        check("the second click forgets", panel.by_id(1006)["text"] == "Forget phones")
        check("nothing is paired any more",
              eventually(lambda: panel.status() == "Type this code in the app once to pair a phone."), panel.status())
    finally:
        for s in streams:
            s.kill()
            s.wait()
    control(args.port, {"op": "quit"})
    print(f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
