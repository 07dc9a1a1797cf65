#!/usr/bin/python3
"""The camera tools page as a user drives it, in hostsim with the plug-in and our web view
runtime over Chromium: the pairing code and New code against the native store, Forget phones
with its confirmation, a phone's health while it streams (its name, whatever it holds, shown
as text), a designed move written into the project, the path's click setting the time, a take
stabilized into fewer, smoother keys that the host's undo restores, and the layout at the
panel's narrowest and widest.

Usage: tools_page.py BIN_DIR [LINUX_BIN_DIR]  (with two, the Windows build under Wine, the
phone from the Linux build). LMV_SCREENSHOTS=DIR keeps screenshots of the page."""
import json
import math
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_session import PageSession, check, eventually, run_checks  # noqa: E402

HOSTILE_NAME = "<img src=x onerror=window.__ran=1>"
def shown_code(page):
    return page.text("#code").replace(" ", "")


def store_code(page):
    # What the store answers the bridge, read in the page the way the page itself reads it.
    return page.eval("fetch('http://127.0.0.1:8254/pairing').then(r => r.json()).then(j => j.code)")


def layer(page, name):
    for item in page.state()["items"]:
        for found in item.get("layers", []):
            if found["name"] == name:
                return found
    return None


def keys(page, name, stream="position"):
    found = layer(page, name)
    return found["streams"][stream].get("keys", []) if found else []


def shown_camera(page):
    """The name of the camera the menu shows (its options are layer indices)."""
    return page.eval("(function () { var o = document.querySelector('#camera').selectedOptions[0];"
                     " return o ? o.textContent.replace(/ \\(phone\\)$/, '') : ''; })()")


def choose_camera(page, name):
    """Picks the first camera of that name in the menu, as a user does."""
    value = page.eval("(function () { var o = Array.from(document.querySelectorAll('#camera option'))"
                      ".find(function (o) { return o.textContent.replace(/ \\(phone\\)$/, '') === %s; });"
                      " return o ? o.value : ''; })()" % json.dumps(name))
    page.set_value("#camera", value)


def comp_time(page):
    return next(i for i in page.state()["items"] if i["name"] == "Main Comp")["time"]


def roughness(values):
    """Mean size of the second difference: what shake adds and smoothing takes away."""
    return sum(abs(values[i - 1] - 2 * values[i] + values[i + 1])
               for i in range(1, len(values) - 1)) / max(1, len(values) - 2)


def shot(page, name, selector=None):
    folder = os.environ.get("LMV_SCREENSHOTS")
    if not folder:
        return
    if selector:
        page.eval("document.querySelector(%s).scrollIntoView({block: 'start'})" % json.dumps(selector))
        time.sleep(0.3)
    page.screenshot(os.path.join(folder, name))


def connection(page):
    print("== connection")
    check("the page shows the code the store holds",
          eventually(lambda: shown_code(page).isdigit() and shown_code(page) == store_code(page)))
    first = shown_code(page)
    result = page.phone("Anna", "pair", "--code", first)
    check("a phone pairs with the code the page shows", result.returncode == 0)
    check("and the page lists it as paired",
          eventually(lambda: "Paired: Anna" in page.text("#pairing-status")))
    shot(page, "web-tools-connection.png")
    # By keyboard: Tab from the server switch reaches New code; Enter presses it.
    page.eval("document.querySelector('#server').focus()")
    page.key("Tab")
    check("Tab goes from the server switch to New code",
          eventually(lambda: page.eval("document.activeElement.id") == "renew", 5))
    page.key("Enter")
    check("New code changes the code in the page",
          eventually(lambda: shown_code(page).isdigit() and shown_code(page) != first))
    renewed = shown_code(page)
    check("and in the native store", store_code(page) == renewed)
    check("a phone pairing with the old code is refused",
          page.phone("Ben", "pair", "--code", first, source="127.0.0.3").returncode != 0)
    check("and one with the new code pairs",
          page.phone("Ben", "pair", "--code", renewed, source="127.0.0.3").returncode == 0)
    armed_at = time.monotonic()
    page.click("#forget")
    check("Forget phones asks for a second click",
          eventually(lambda: page.text("#forget") == "Click again to forget", 2))
    # A refresh (every 2 s) passes, and the second click still lands within the 4 s window.
    time.sleep(max(0.0, armed_at + 2.5 - time.monotonic()))
    check("nothing is forgotten after one click (a refresh read the store again)",
          "Anna" in page.text("#pairing-status"))
    check("the second click comes within the confirmation's 4 s", time.monotonic() - armed_at < 3.8)
    page.click("#forget")
    check("the second click forgets every phone",
          eventually(lambda: "Paired" not in page.text("#pairing-status")))
    check("and the button is back to its first state", page.text("#forget") == "Forget phones")
    page.click("#forget")
    time.sleep(4.5)
    check("a first click lapses after a few seconds", page.text("#forget") == "Forget phones")
    page.click("#forget")
    check("armed again", eventually(lambda: page.text("#forget") == "Click again to forget", 5))
    page.key("Escape")
    check("Escape takes an armed Forget back at once",
          eventually(lambda: page.text("#forget") == "Forget phones" and
                     page.text("#forget-note") == "", 1))
    page.click("#server")
    check("with the phone server off, New code and Forget phones are disabled",
          eventually(lambda: page.eval("document.querySelector('#renew').disabled &&"
                                       " document.querySelector('#forget').disabled"), 10))
    page.click("#server")
    check("and enabled again when it is on",
          eventually(lambda: page.eval("!document.querySelector('#renew').disabled &&"
                                       " !document.querySelector('#forget').disabled"), 10))
    page.click("#invert-pan")
    check("an invert switch reaches the plug-in",
          eventually(lambda: page.eval("fetch('http://127.0.0.1:8254/invert').then(r => r.json())")
                     == {"pitch": False, "pan": True, "roll": False}))
    page.click("#invert-pan")
    check("and back", eventually(lambda: not page.eval(
        "fetch('http://127.0.0.1:8254/invert').then(r => r.json()).then(j => j.pan)")))
    addresses = page.text("#addresses")
    check("the addresses line answers for a computer without a network (%s)" % addresses,
          "none" in addresses)


def offline(page):
    print("== the plug-in stops answering")
    # The page is watched from inside, since hostsim's control channel stops with the host.
    page.eval("(function () { var note = document.querySelector('#offline'); window.__offlineSeen = false;"
              " new MutationObserver(function () { if (!note.hidden) window.__offlineSeen = true; })"
              ".observe(note, {attributes: true}); })()")
    page.process.send_signal(signal.SIGSTOP)
    time.sleep(8)
    page.process.send_signal(signal.SIGCONT)
    check("the page says the plug-in is not answering", page.eval("window.__offlineSeen"))
    check("and stops saying so once it answers again",
          eventually(lambda: page.eval("document.querySelector('#offline').hidden")))


def phone_figures(page):
    return page.eval("Array.from(document.querySelectorAll('#phones .phone')).map(p => ({"
                     " name: p.querySelector('.phone-name').textContent,"
                     " camera: p.querySelector('.phone-camera').textContent,"
                     " figures: Array.from(p.querySelectorAll('dd')).map(d => d.textContent) }))")


# Every figure of a phone's card: its value directly under its label, nothing beside it.
FIGURES_UNDER_LABELS = r"""(function () {
  var wrong = [];
  document.querySelectorAll('#phones dl.figures dt').forEach(function (dt) {
    var dd = dt.nextElementSibling, a = dt.getBoundingClientRect();
    var b = dd && dd.tagName === 'DD' ? dd.getBoundingClientRect() : null;
    if (!b || Math.abs(a.left - b.left) > 1 || b.top < a.bottom - 1 || b.top - a.bottom > 6)
      wrong.push(dt.textContent);
  });
  return wrong;
})()"""


def streaming_phone(page):
    print("== a phone streaming, with a name that looks like markup")
    code = shown_code(page)
    check("the phone pairs", page.phone(HOSTILE_NAME, "pair", "--code", code,
                                        source="127.0.0.5").returncode == 0)
    mover = page.phone(HOSTILE_NAME, "move", "--camera", "Hand Cam", "--path", "pan",
                       "--seconds", "20", source="127.0.0.5", wait=False)

    def listed():
        phones = phone_figures(page)
        return phones and phones[0]["name"] == HOSTILE_NAME and phones[0]["figures"][1] != "0.0/s"
    check("it appears in the list with its name as text", eventually(listed, 30))
    first = phone_figures(page)[0]
    check("with the camera it drives", first["camera"] == "Drives Hand Cam")
    check("no element came from its name",
          page.eval("document.querySelectorAll('#phones img, img').length") == 0)
    check("and nothing of it ran", page.eval("window.__ran === undefined"))
    check("its frames and motion are counted",
          eventually(lambda: float(phone_figures(page)[0]["figures"][0].split("/")[0]) > 0 and
                     float(phone_figures(page)[0]["figures"][1].split("/")[0]) > 10))
    check("its last motion is fresh", eventually(lambda: phone_figures(page)[0]["figures"][2] == "now"))
    for width in (280, 480, 700):
        page.viewport(width, 900)
        time.sleep(0.3)
        misplaced = page.eval(FIGURES_UNDER_LABELS)
        check("at %d px each figure sits under its label%s" % (width, ": " + ", ".join(misplaced) if misplaced else ""),
              not misplaced)
    page.viewport(380, 760)
    check("the camera menu shows the camera the phone drives", eventually(
        lambda: shown_camera(page) == "Hand Cam"))
    before = phone_figures(page)[0]["figures"]
    time.sleep(2.5)
    check("the figures move while it streams", phone_figures(page)[0]["figures"] != before or
          before[2] == "now")
    page.eval("window.scrollTo(0, 0)")
    shot(page, "web-tools-phones.png", "#phones-title")
    return mover


def take(page, mover):
    print("== a take, stabilized")
    check("the take timing's hint says what Off does",
          page.text("#realtime-hint") == "Off: one frame per motion sample.")
    page.click("#realtime")
    check("and what On does once it is on", eventually(
        lambda: page.text("#realtime-hint").startswith("On: a key set on every frame"), 10))
    page.click("#realtime")
    check("and Off again", eventually(
        lambda: page.text("#realtime-hint") == "Off: one frame per motion sample.", 10))
    check("a take starts", page.phone(HOSTILE_NAME, "record", "start", source="127.0.0.5").returncode == 0)
    check("the page shows it", eventually(lambda: page.text("#record-state") == "Recording a take", 10))
    counts = page.text("#camera-keys")
    check("the key counts move during the take",
          eventually(lambda: page.text("#camera-keys") not in ("", counts), 4))
    time.sleep(1.5)
    check("and stops", page.phone(HOSTILE_NAME, "record", "stop", source="127.0.0.5").returncode == 0)
    check("the page shows that too", eventually(lambda: page.text("#record-state") == "Not recording", 10))
    mover.terminate()
    mover.wait()
    # The phone's live preview key goes at the plug-in's next pass after it left.
    settled = lambda: len(keys(page, "Hand Cam")) == (time.sleep(0.5) or len(keys(page, "Hand Cam")))
    eventually(settled, 5)
    recorded = keys(page, "Hand Cam")
    check("the take has keys", len(recorded) > 20)
    if len(recorded) < 3:
        return
    start, end = recorded[0]["time"], recorded[-1]["time"]
    check("the camera menu shows the camera just recorded", eventually(
        lambda: shown_camera(page) == "Hand Cam", 10))
    field = lambda selector: float(page.eval("document.querySelector(%s).value" % json.dumps(selector)))
    check("the tools' range is the take's keyed span, not the whole composition", eventually(
        lambda: abs(field("#range-start") - start) < 1e-6 and abs(field("#range-end") - end) < 1e-6, 10))
    choose_camera(page, "Hand Cam")
    # Typed to four places, as a user would, and wide enough to hold the first and last keys.
    page.set_value("#range-start", math.floor(start * 1e4) / 1e4)
    page.set_value("#range-end", math.ceil(end * 1e4) / 1e4)
    page.set_value("#strength", "0.8")
    page.set_value("#tolerance", "0.5")
    counted = eventually(lambda: page.text("#key-counts").startswith("Keys in the range: %d now" % len(recorded)))
    check("the preview counts the keys before and after (%s for %d keys)" % (page.text("#key-counts"), len(recorded)),
          counted)
    preview_after = int(page.text("#key-counts").split(",")[1].split()[0])
    shot(page, "web-tools-stabilizer.png", "#stabilizer-title")
    before_state = json.dumps(layer(page, "Hand Cam"), sort_keys=True)
    page.click("#stabilize-apply")
    check("Apply stabilizes in the host",
          eventually(lambda: page.visible("#stabilize-result"), 30))
    after = keys(page, "Hand Cam")
    check("with fewer keys", len(after) < len(recorded))
    check("as many as the preview said", len(after) == preview_after)
    pan_before = [k["value"][1] for k in keys_of(before_state, "orientation")]
    sampled = sample(after, "orientation", [k["time"] for k in recorded])
    check("and smoother", roughness([v[1] for v in sampled]) < roughness(pan_before))
    undone = page.request({"op": "undo"})
    check("one undo step, named after the tool", undone.get("undone") == "Stabilizer")
    check("which restores the take exactly",
          json.dumps(layer(page, "Hand Cam"), sort_keys=True) == before_state)
    check("and the page no longer says it stabilized", eventually(
        lambda: not page.visible("#stabilize-result"), 12))


def keys_of(layer_json, stream):
    return json.loads(layer_json)["streams"][stream].get("keys", [])


def sample(key_list, stream, times):
    """Values of linear keys at times (the stabilizer writes linear keys)."""
    out = []
    for t in times:
        for a, b in zip(key_list, key_list[1:]):
            if a["time"] - 1e-9 <= t <= b["time"] + 1e-9:
                u = 0 if b["time"] == a["time"] else (t - a["time"]) / (b["time"] - a["time"])
                out.append([x + (y - x) * u for x, y in zip(a["value"], b["value"])])
                break
    return out

def move_over_take(page):
    """A move over the take just recorded: the page says so before Apply, no key is deleted,
    and one undo restores the take."""
    print("== a move over a take")
    choose_camera(page, "Hand Cam")
    recorded = keys(page, "Hand Cam")
    if len(recorded) < 6:
        check("the take has keys to move over", False)
        return
    middle = recorded[len(recorded) // 3]["time"]
    page.request({"op": "time", "item": "Main Comp", "seconds": middle})
    check("before Apply the page says the move goes over the keys", eventually(
        lambda: page.text("#move-plan").startswith("This camera has keys up to"), 10))
    before_state = json.dumps(layer(page, "Hand Cam"), sort_keys=True)
    page.set_value("#move", "dollyIn")
    page.set_value("#amount", "100")
    page.set_value("#duration", "%.4f" % ((recorded[-1]["time"] - middle) / 3))
    page.click("#move-apply")
    check("Apply adds the move to the take", eventually(
        lambda: "Added to the camera's animation" in page.text("#move-result"), 30))
    after = keys(page, "Hand Cam")
    times = lambda ks: [round(k["time"], 6) for k in ks]
    check("no key of the take was deleted", set(times(recorded)) <= set(times(after)))
    last_before, last_after = recorded[-1]["value"], after[-1]["value"]
    check("the last key carries the move's end (nothing jumps back)",
          abs(math.dist(last_before, last_after) - 100) < 1e-3)
    undone = page.request({"op": "undo"})
    check("one undo restores the take", undone.get("undone") == "Camera Moves" and
          json.dumps(layer(page, "Hand Cam"), sort_keys=True) == before_state)


def set_up_truck(page):
    """Camera 1 chosen, the time at 1 s, and a linear truck right of 300 px over 2 s."""
    choose_camera(page, "Camera 1")
    page.request({"op": "time", "item": "Main Comp", "seconds": 1})
    page.set_value("#move", "truckRight")
    page.set_value("#amount", "300")
    page.set_value("#duration", "2")
    page.set_value("#easing", "linear")


def move(page):
    print("== a designed move and the path")
    set_up_truck(page)
    start_value = layer(page, "Camera 1")["streams"]["position"]
    page.click("#move-apply")
    check("Apply move answers in the page", eventually(lambda: page.visible("#move-result"), 30))
    written = keys(page, "Camera 1")
    check("a straight move writes keys at its two ends",
          [round(k["time"], 6) for k in written] == [1.0, 3.0])
    if len(written) == 2 and "value" in start_value:
        p0 = start_value["value"]
        check("the second 300 px to the camera's right",
              abs(math.dist(written[1]["value"], p0) - 300) < 1e-3 and
              abs(written[1]["value"][0] - p0[0] - 300) < 1e-3)
    shot(page, "web-tools-move.png", "#moves-title")
    check("the path redraws with the new keys",
          eventually(lambda: page.text("#camera-keys") == "Keys: position 2, orientation 0"))
    page.eval("document.querySelector('#top-view').scrollIntoView({block: 'center'})")
    page.click("#top-view")  # the middle of the view: half way along the truck
    check("a click on the path sets the composition's time",
          eventually(lambda: abs(comp_time(page) - 1) > 0.2 and 0 <= comp_time(page) <= 10))
    check("and the page marks it", eventually(
        lambda: page.text("#current-time") == "Current time %.2f s" % comp_time(page)))
    page.eval("document.querySelector('#top-view').focus()")
    before = comp_time(page)
    page.key("ArrowRight")
    check("the arrow keys on a focused view step the time a frame",
          eventually(lambda: abs(comp_time(page) - before - 1 / 30) < 1e-6))
    choose_camera(page, "Hand Cam")
    check("choosing another camera ends the move's note",
          eventually(lambda: not page.visible("#move-result"), 5))
    choose_camera(page, "Camera 1")
    page.set_value("#amount", "ten")
    page.click("#move-apply")
    check("a bad amount is said in place", eventually(
        lambda: page.text("#move-error") == "Amount must be a number." and page.visible("#move-error")))
    page.set_value("#amount", "300")
    page.set_value("#duration", "500")
    page.click("#move-apply")
    check("the host's refusal is said in place too", eventually(
        lambda: "duration" in page.text("#move-error")))
    undone = page.request({"op": "undo"})
    check("the move is one undo step", undone.get("undone") == "Camera Moves" and
          keys(page, "Camera 1") == [])

WAITING = ("Sent to the host, which has not answered yet: a dialog or a render may hold it. "
           "Apply waits for its answer.")


def busy_host(page):
    """A job sent while the host makes no idle calls (a modal dialog, a render) for longer
    than the page waits: shown as pending, never sent twice, and its late answer counts."""
    print("== a host busy for longer than the page waits")
    set_up_truck(page)
    history = lambda: page.request({"op": "state"})["undo"]
    moves_before = history().count("Camera Moves")
    page.request({"op": "pauseIdle", "ms": 26000})
    page.click("#move-apply")
    disabled = lambda: page.eval("document.querySelector('#move-apply').disabled &&"
                                 " document.querySelector('#stabilize-apply').disabled")
    check("both Applies wait while the job is out", eventually(disabled, 3))
    check("past the page's wait the job is shown as pending, not failed", eventually(
        lambda: page.text("#move-result") == WAITING and not page.visible("#move-error"), 24))
    page.click("#move-apply")
    check("and Apply stays off", disabled())
    check("the late answer is shown when the host is free", eventually(
        lambda: page.text("#move-result").startswith("Truck right: 2 keys"), 20) or
          print("   shown: %r / %r; undo %r" % (page.text("#move-result"), page.text("#move-error"),
                                              history()[-3:])))
    check("the move was made once", history().count("Camera Moves") == moves_before + 1 and
          len(keys(page, "Camera 1")) == 2)
    check("and Apply is back", eventually(lambda: not disabled(), 10))
    page.request({"op": "undo"})

def twins(page):
    """Two cameras of one name: the page works on the one chosen, and one deleted since the
    page read it is refused, not taken for the other."""
    print("== two cameras of one name")
    for _ in range(2):
        page.request({"op": "addLayer", "item": "Main Comp", "type": "camera", "name": "Twin"})
    options = lambda: page.eval("Array.from(document.querySelectorAll('#camera option'))"
                                ".filter(function (o) { return o.textContent === 'Twin'; })"
                                ".map(function (o) { return o.value; })")
    check("the menu lists both", eventually(lambda: len(options()) == 2, 12))
    main = lambda: next(i for i in page.state()["items"] if i["name"] == "Main Comp")
    twin_keys = lambda: [len(l["streams"]["position"].get("keys", [])) for l in main()["layers"]
                         if l["name"] == "Twin"]
    first, second = options()
    page.set_value("#camera", second)
    page.request({"op": "time", "item": "Main Comp", "seconds": 1})
    page.set_value("#move", "dollyIn")
    page.set_value("#amount", "200")
    page.set_value("#duration", "1")
    page.click("#move-apply")
    check("Apply writes on the Twin chosen, the second", eventually(lambda: twin_keys() == [0, 2], 30))
    check("and the page counts its keys", eventually(
        lambda: page.text("#camera-keys") == "Keys: position 2, orientation 0", 10))
    page.request({"op": "deleteLayer", "item": "Main Comp", "layer": int(second)})
    page.click("#move-apply")
    check("a Twin deleted since the page read it is refused", eventually(
        lambda: page.text("#move-error").startswith('The camera "Twin" moved or was deleted'), 30))
    check("and the other Twin is untouched", twin_keys() == [0])
    page.request({"op": "deleteLayer", "item": "Main Comp", "layer": int(first)})


def other_composition(page):
    print("== another composition")
    page.request({"op": "activate", "item": "Second Comp"})
    check("the page follows the host's active composition", eventually(
        lambda: page.text("#comp").startswith("Second Comp") and page.visible("#no-camera")))
    check("and offers no Apply without a camera",
          page.eval("document.querySelector('#move-apply').disabled &&"
                    " document.querySelector('#stabilize-apply').disabled"))
    page.request({"op": "activate", "item": "Main Comp"})
    check("and comes back with it", eventually(
        lambda: page.text("#comp").startswith("Main Comp") and
        not page.eval("document.querySelector('#move-apply').disabled")))


LAYOUT_CHECK = r"""(function () {
  var width = document.documentElement.clientWidth, problems = [];
  var all = Array.from(document.querySelectorAll('button, input, select, label, canvas, h1, .code, output'))
    .filter(function (e) { return e.getClientRects().length && !e.closest('[hidden]'); });
  var boxes = all.map(function (e) { return [e, e.getBoundingClientRect()]; });
  boxes.forEach(function (a) {
    var r = a[1], name = a[0].id || a[0].tagName + ':' + a[0].textContent.trim().slice(0, 20);
    if (r.left < -0.5 || r.right > width + 0.5) problems.push('outside: ' + name);
    if (a[0].scrollWidth > a[0].clientWidth + 1 && a[0].tagName !== 'SELECT' && a[0].tagName !== 'INPUT')
      problems.push('cut: ' + name);
  });
  var controls = boxes.filter(function (b) { return /^(BUTTON|INPUT|SELECT|CANVAS)$/.test(b[0].tagName); });
  for (var i = 0; i < controls.length; i++)
    for (var j = i + 1; j < controls.length; j++) {
      var a = controls[i][1], b = controls[j][1];
      if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5)
        problems.push('overlap: ' + (controls[i][0].id || controls[i][0].tagName) + ' / ' +
                      (controls[j][0].id || controls[j][0].tagName));
    }
  if (document.documentElement.scrollWidth > width) problems.push('the page scrolls sideways');
  return problems;
})()"""


def layout(page):
    print("== layout at the panel's widths")
    for width in (280, 700):
        page.viewport(width, 900)
        time.sleep(0.5)
        problems = page.eval(LAYOUT_CHECK)
        check("at %d px nothing overlaps or is cut%s" % (width, ": " + "; ".join(problems) if problems else ""),
              not problems)
        check("at %d px the curves have their legend" % width,
              page.visible(".legend") and page.text(".legend").split() == ["Before", "After", "Apply", "Kept", "keys"])
        check("at %d px the path views show their scale" % width, eventually(
            lambda: page.eval("document.querySelector('#top-view').dataset.scale").endswith(" px") and
            page.eval("document.querySelector('#side-view').dataset.scale").endswith(" px"), 5))
    page.viewport(380, 760)


def main():
    bin_dir = sys.argv[1]
    windows = len(sys.argv) > 2

    def session(page):
        page.viewport(380, 760)
        check("the page's background is the panel's",
              page.eval("getComputedStyle(document.body).backgroundColor") == "rgb(41, 41, 41)")
        connection(page)
        if not windows:  # Wine's programs are several processes: stopping one is not a pause
            offline(page)
        mover = streaming_phone(page)
        take(page, mover)
        move_over_take(page)
        move(page)
        busy_host(page)
        twins(page)
        other_composition(page)
        layout(page)

    return run_checks(PageSession(bin_dir, windows=windows,
                                  phone_bin=sys.argv[2] if windows else None), session)


if __name__ == "__main__":
    sys.exit(main())
