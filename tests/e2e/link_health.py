#!/usr/bin/python3
"""Each phone's link as the page shows it, against what the phone simulator injected: a phone
that drops 5 % of its motion and adds 8 ms of jitter, a clean one, and one that neither numbers
its motion nor asks for numbered frames (its figures say "no data"). The moving phones print
pose to frame on their own clock.

Usage: link_health.py BIN_DIR. LMV_SCREENSHOTS=DIR keeps a picture of the cards."""
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_session import PageSession, check, eventually, run_checks  # noqa: E402

SECONDS = 16  # longer than the receiver's window, so the figures cover a full one


def phones(page):
    return {p["name"]: p for p in page.eval("LmvPlugin.get('/phones').then(a => a.phones)")}


def cards(page):
    return page.eval("Object.fromEntries(Array.from(document.querySelectorAll('#phones .phone'))"
                     ".map(p => [p.querySelector('.phone-name').textContent,"
                     " Object.fromEntries(Array.from(p.querySelectorAll('.figure')).map(f =>"
                     " [f.querySelector('dt').textContent, f.querySelector('dd').textContent]))]))")


def doctor(page, shots):
    print("== the connection doctor, on a computer with no network but loopback")
    page.click("#doctor-run")
    check("it reports", eventually(lambda: page.eval(
        "document.querySelectorAll('#doctor-findings li').length") > 0, 10))
    facts = page.eval("Object.fromEntries(Array.from(document.querySelectorAll('#doctor-facts .fact'))"
                      ".map(f => [f.querySelector('dt').textContent, f.querySelector('dd').textContent]))")
    findings = page.eval("Array.from(document.querySelectorAll('#doctor-findings li')).map(l => l.textContent)")
    print(json.dumps({"facts": facts, "findings": findings}))
    check("no address a phone can reach, and what to do", any(
        "no network address a phone can reach" in f and "Next: Connect it to the same Wi-Fi" in f
        for f in findings))
    check("the phones on this computer are not taken for the network",
          facts.get("From the network") == "nothing yet")
    check("what the system does not say shows as unknown",
          facts.get("Network profile") == "unknown" and facts.get("Firewall") == "unknown")
    check("the server's ports are named", facts.get("Phone server", "").startswith("on, port 8254"))
    for width in (280, 700):
        page.viewport(width, 900)
        time.sleep(0.3)
        wide = page.eval("document.documentElement.scrollWidth")
        check("at %d px the doctor fits the panel (%s)" % (width, wide), wide <= width)
        if shots:
            page.eval("document.querySelector('#doctor-title').scrollIntoView()")
            page.screenshot(os.path.join(shots, "web-tools-doctor-%d.png" % width))
    page.viewport(380, 900)


def links(page):
    page.viewport(380, 900)
    code = page.text("#code").replace(" ", "")
    movers = {}
    for name, source, extra in (("Lossy", "127.0.0.7", ["--drop", "5", "--jitter", "8"]),
                                ("Clean", "127.0.0.8", []),
                                ("Plain", "127.0.0.9", ["--unnumbered"])):
        check("%s pairs" % name, page.phone(name, "pair", "--code", code, source=source).returncode == 0)
        env = dict(os.environ, APPDATA=os.path.join(page.work, "phone-" + name))
        command = [os.path.join(page.phone_bin, "lumivane-phone"), "--server", "127.0.0.1",
                   "--source", source, "--name", name, "move", "--camera", name + " Cam",
                   "--path", "orbit", "--seconds", str(SECONDS)] + extra
        movers[name] = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
    check("all three are listed", eventually(lambda: set(phones(page)) >= {"Lossy", "Clean", "Plain"}, 30))
    time.sleep(SECONDS - 4)  # a full window of each phone's motion
    seen = phones(page)
    shown = cards(page)
    print(json.dumps({n: {k: seen[n][k] for k in ("lossPercent", "jitterMs", "reordered",
                                                  "delayAboveBestMs", "motionToFrameP50Ms",
                                                  "motionToFrameP95Ms")} for n in seen}))
    lossy, clean, plain = seen["Lossy"], seen["Clean"], seen["Plain"]
    check("the lossy phone's loss is 5 +/- 1 %% (%s)" % lossy["lossPercent"],
          lossy["lossPercent"] is not None and abs(lossy["lossPercent"] - 5) <= 1)
    check("its jitter is 8 +/- 2 ms (%s)" % lossy["jitterMs"],
          lossy["jitterMs"] is not None and abs(lossy["jitterMs"] - 8) <= 2)
    check("its card shows both", shown["Lossy"]["Loss"].endswith(" %") and
          shown["Lossy"]["Jitter"].endswith(" ms"))
    check("the clean phone's loss is 0 (%s)" % clean["lossPercent"], clean["lossPercent"] == 0)
    check("its jitter about 0 (%s)" % clean["jitterMs"],
          clean["jitterMs"] is not None and clean["jitterMs"] < 1.5)
    check("motion to frame is measured for each moving phone", all(
        seen[n]["motionToFrameP50Ms"] is not None for n in ("Lossy", "Clean", "Plain")))
    check("the phone that does not number its motion has no link figures",
          plain["lossPercent"] is None and plain["jitterMs"] is None)
    check("and its card says so", shown["Plain"]["Loss"] == "no data" and
          shown["Plain"]["Jitter"] == "no data")
    check("the page states the limits it colours by",
          "30 ms" in page.text("#link-limits"))
    shots = os.environ.get("LMV_SCREENSHOTS")
    if shots:
        page.eval("document.querySelector('#phones-title').scrollIntoView()")
        page.screenshot(os.path.join(shots, "web-tools-link.png"))
    doctor(page, shots)
    outputs = {}
    for name, mover in movers.items():
        outputs[name] = mover.communicate(timeout=60)[0]
        print("%s: %s" % (name, outputs[name].strip().replace("\n", " | ")))
    for name in ("Lossy", "Clean"):
        check("%s prints pose to frame on its own clock" % name,
              re.search(r"pose to frame: p50 [\d.]+ ms, p99 [\d.]+ ms over \d+ frames", outputs[name]))
    check("the phone that did not ask is named no motion in its frames",
          "no frame named the pose it shows" in outputs["Plain"])


def main():
    return run_checks(PageSession(sys.argv[1], port=18362), links)


if __name__ == "__main__":
    sys.exit(main())
