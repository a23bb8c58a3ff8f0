#!/usr/bin/python3
# The browser's tests in a real headless Chromium: the golden frames drawn by the page, and a player's
# visit end to end (the title, the first click, mouse and touch play, a lost pointer lock, the save
# across a reload, a missing or damaged pack).
# A session recorded in the page is replayed by the native runner to the same picture.
#   test_web.py BUILD_FOLDER RUNNER   (build/web, with site/ and test-site/ built; RUNNER the native
#   klonvara-headless)
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve_web  # noqa: E402
import web_browser  # noqa: E402

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
golden_folder = os.path.join(root, "tests", "golden")

# The golden runs (tests/golden/runs.txt, which the headless runner's test reads too), drawn by the page:
# the picture of frame `frame` at 480x270 with a 1/60 s step; `start` a mode chosen after the first
# frame as --start does, `motion` the pointer's motion (right, up) before a frame, `save` every mode
# open with best scores.
golden_size = (480, 270)
golden_dt = "0.016666668"


def read_golden_runs():
    runs = []
    with open(os.path.join(golden_folder, "runs.txt")) as table:
        for line in table:
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            run = {"name": fields[0]}
            for field in fields[1:]:
                key, _, value = field.partition("=")
                if key in ("frame", "start", "seed"):
                    run[key] = int(value)
                elif key == "save" and value == "every_mode_open":
                    run["save"] = True
                elif key == "input":
                    frame, right, up, _events = value.split(",")
                    run.setdefault("motion", {})[int(frame)] = (int(right), int(up))
                else:
                    raise ValueError("tests/golden/runs.txt: %s: unknown field %s" % (fields[0], field))
            runs.append(run)
    return runs


golden_runs = read_golden_runs()
every_mode_open = struct.pack("<i10i", 1, 0, 1250, 0, 2875, 0, 310, 0, 1096, 0, 30415)

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def start_server(folder):
    started = {}
    thread = threading.Thread(target=serve_web.serve, args=(folder, 0, True, lambda s: started.setdefault("s", s)),
                              daemon=True)
    thread.start()
    while "s" not in started:
        time.sleep(0.01)
    return "http://127.0.0.1:%d/" % started["s"].server_address[1]


def differing_pixels(actual, expected, difference):
    """ImageMagick's count of pixels that differ at all; -1 when it cannot compare them."""
    run = subprocess.run(["compare", "-metric", "AE", actual, expected, difference], capture_output=True, text=True)
    try:
        return int(float(run.stderr.split()[0]))
    except (ValueError, IndexError):
        return -1


def wait_frames(page, frames):
    page.evaluate("klonvara.test.frames = %d" % frames)
    return page.wait_for("klonvara.finishedFrames >= %d" % frames, 60) >= frames if frames else True


def clear_storage(page, site):
    page.call("Storage.clearDataForOrigin", origin=site.rstrip("/"), storageTypes="indexeddb,local_storage")


def write_save(page, site, record):
    """Puts a save record in the page's IndexedDB, through a page that draws one frame."""
    page.goto(site + "?dt=%s&size=%dx%d&frames=1" % (golden_dt, golden_size[0], golden_size[1]))
    page.wait_for("window.klonvara && klonvara.finishedFrames >= 1")
    page.evaluate("FS.writeFile('/save/save.klv', new Uint8Array([%s])); "
                  "new Promise((done) => FS.syncfs(false, done))" % ",".join(str(b) for b in record))


def draw_golden(page, site, run, output, what):
    """Draws one golden run in page and checks its picture against the reference."""
    clear_storage(page, site)
    if run.get("save"):
        write_save(page, site, every_mode_open)
    page.goto(site + "?dt=%s&seed=%d&size=%dx%d&frames=1" % (golden_dt, run.get("seed", 1), *golden_size))
    page.wait_for("window.klonvara && klonvara.finishedFrames >= 1")
    if "start" in run:
        page.evaluate("Module._test_choose_mode(%d)" % run["start"])
    for frame, (right, up) in sorted(run.get("motion", {}).items()):
        wait_frames(page, frame - 1)
        page.evaluate("Module._web_pointer_motion(%d, %d)" % (right, -up))
    wait_frames(page, run["frame"])
    actual = os.path.join(output, run["name"] + ".png")
    with open(actual, "wb") as f:
        f.write(page.screenshot(0, 0, *golden_size))
    expected = os.path.join(golden_folder, run["name"] + ".png")
    difference = os.path.join(output, run["name"] + "_difference.png")
    count = differing_pixels(actual, expected, difference)
    if check(count == 0, "%s %s: %d pixels differ (picture in %s)" % (what, run["name"], count, actual)):
        os.remove(actual)
        os.remove(difference)


def golden_frames(browser, site, output):
    page = browser.new_page()
    for run in golden_runs:
        draw_golden(page, site, run, output, "golden frame")
    check(not page.errors, "golden frames: no console errors %s" % page.errors)
    page.close()


def without_webgl2(browser, site, output):
    """A browser without WebGL2 (the page is refused the context): the title through putImageData."""
    page = browser.new_page()
    page.call("Page.addScriptToEvaluateOnNewDocument", source="""
        const getContext = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
          return kind === "webgl2" ? null : getContext.call(this, kind, ...rest);
        };""")
    draw_golden(page, site, golden_runs[0], output, "without WebGL2, golden frame")
    # A canvas that holds a WebGL context has no 2D one.
    check(page.evaluate("document.getElementById('screen').getContext('2d') !== null"),
          "without WebGL2 the page draws through the 2D context")
    check(not page.errors, "without WebGL2: no console errors %s" % page.errors)
    page.close()


def fullscreen(browser, site):
    """The button and F11 enter and leave full screen through the browser's own, trusted input."""
    page = browser.new_page()
    clear_storage(page, site)
    page.goto(site)
    page.wait_for("window.klonvara && klonvara.frames > 10")
    # The button's centre, wherever the window's size puts it.
    button = "(() => { const r = document.getElementById('fullscreen').getBoundingClientRect(); " \
             "return [r.x + r.width / 2, r.y + r.height / 2]; })()"
    entered = "document.fullscreenElement !== null"
    left = "document.fullscreenElement === null"

    def press_f11():
        page.key("keyDown", "F11", "F11", 122)
        page.key("keyUp", "F11", "F11", 122)

    page.click(*page.evaluate(button))
    check(page.wait_for(entered, 5), "the full-screen button enters full screen")
    check(page.evaluate("Module._test_on_title()") == 1 and page.evaluate("document.pointerLockElement") is None,
          "the button's click reaches only the button")
    press_f11()
    check(page.wait_for(left, 5), "F11 leaves full screen")
    press_f11()
    check(page.wait_for(entered, 5), "F11 enters full screen")
    page.pump(0.2)
    page.click(*page.evaluate(button))
    check(page.wait_for(left, 5), "the button leaves full screen")
    check(not page.errors, "full screen: no console errors %s" % page.errors)
    page.close()


def unique_colours(page):
    picture = tempfile.NamedTemporaryFile(suffix=".png", delete=False)
    picture.write(page.screenshot(0, 0, 1280, 720))
    picture.close()
    run = subprocess.run(["identify", "-format", "%k", picture.name], capture_output=True, text=True)
    os.remove(picture.name)
    return int(run.stdout or 0)


def move_to_breakout(page):
    """The locked pointer moved left from the middle onto BREAK\\OUT (the title's highlight follows only
    a diagonal motion); where the pointer ends."""
    x, y = 640, 360
    for step in range(40):
        x -= 15
        y += 1 if step % 2 else -1
        page.mouse("mouseMoved", x, y)
    page.pump(0.2)
    return x, y


def player_visit(browser, product_site, site):
    page = browser.new_page()
    # The product's page itself: it loads and draws the title with no console error.
    page.goto(product_site)
    check(page.wait_for("window.klonvara && klonvara.frames > 10"), "site: the page draws frames")
    check(unique_colours(page) > 8, "site: the title is drawn")
    check(not page.errors, "site: no console errors %s" % page.errors)

    clear_storage(page, site)
    page.goto(site)
    page.wait_for("window.klonvara && klonvara.frames > 10")
    check(page.evaluate("Module._test_on_title()") == 1, "the page starts on the title")

    page.click(640, 360)
    check(page.wait_for("klonvara.soundRunning() && document.pointerLockElement !== null", 10),
          "the first click starts the sound and the pointer lock")
    page.pump(0.3)
    check(page.evaluate("Module._test_on_title()") == 1, "the first click starts nothing else")

    start_x = page.evaluate("Module._test_paddle_target_x()")
    x, y = move_to_breakout(page)
    check(page.evaluate("Module._test_paddle_target_x()") < start_x, "the locked pointer's motion steers")
    page.click(x, y)
    check(page.wait_for("Module._test_on_title() === 0 && Module._test_mode() === 0", 5),
          "a move to the left and a click start BREAK\\OUT")
    check(page.wait_for("klonvara.soundPeak() > 0.001", 10), "the mixed sound is not silent")

    # P pauses and gives the pointer back (no Escape: the play stays), M mutes, a click plays on.
    page.key("keyDown", "p", "KeyP", 80)
    page.key("keyUp", "p", "KeyP", 80)
    check(page.wait_for("Module._web_game_paused() === 1 && document.pointerLockElement === null", 5),
          "P pauses and lets the pointer lock go")
    page.pump(0.3)
    check(page.evaluate("Module._test_on_title()") == 0, "the pause's own lost lock is no Escape")
    page.click(x, y)
    check(page.wait_for("Module._web_game_paused() === 0 && document.pointerLockElement !== null", 5),
          "a click plays on and takes the lock again")
    page.pump(0.3)

    page.evaluate("document.exitPointerLock()")
    check(page.wait_for("Module._test_on_title() === 1", 5), "a lost pointer lock returns to the title")
    check(not page.errors, "mouse play: no console errors %s" % page.errors)

    # A finger: the first touch starts the sound, a drag steers, a tap clicks.
    page.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)
    page.goto(site)
    page.wait_for("window.klonvara && klonvara.frames > 10")
    page.touch("touchStart", [(640, 360)])
    page.touch("touchEnd", [])
    check(page.wait_for("klonvara.soundRunning()", 10), "the first touch starts the sound")
    page.pump(0.2)
    check(page.evaluate("Module._test_on_title()") == 1, "the first touch starts nothing else")
    page.touch("touchStart", [(900, 400)])
    for step in range(1, 41):
        page.touch("touchMove", [(900 - 20 * step, 400 + (step % 2) * 3)])
    page.touch("touchEnd", [])
    page.pump(0.2)
    page.touch("touchStart", [(100, 400)])
    page.touch("touchEnd", [])
    check(page.wait_for("Module._test_on_title() === 0 && Module._test_mode() === 0", 5),
          "a drag to the left and a tap start BREAK\\OUT")
    check(not page.errors, "touch play: no console errors %s" % page.errors)
    page.call("Emulation.setTouchEmulationEnabled", enabled=False)

    # The canvas has the window's size in device pixels, a portrait window the game letterboxed.
    sizes = [((800, 600, 2), (1600, 1200)), ((400, 800, 1), (400, 225)), ((1280, 720, 1), (1280, 720))]
    for (width, height, scale), wanted in sizes:
        page.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale,
                  mobile=False)
        drawn = page.wait_for("(() => { const c = document.getElementById('screen'); "
                              "return c.width === %d && c.height === %d && klonvara.frames; })()" % wanted, 5)
        check(bool(drawn), "a %dx%d window at %d device pixels per pixel has a %dx%d canvas"
              % (width, height, scale, wanted[0], wanted[1]))
    page.call("Emulation.clearDeviceMetricsOverride")

    # A save written in play survives a reload.
    page.goto(site)
    page.wait_for("window.klonvara && klonvara.frames > 10")
    was_locked = page.evaluate("Module._test_mode_locked(3)")
    page.evaluate("Module._test_unlock_mode(3)")
    page.pump(0.5)
    page.goto(site)
    page.wait_for("window.klonvara && klonvara.frames > 10")
    check(was_locked == 1 and page.evaluate("Module._test_mode_locked(3)") == 0, "the save survives a reload")
    check(not page.errors, "save: no console errors %s" % page.errors)

    # config.txt's keys from the address, kept for the next visit without them.
    page.goto(site + "?mouse_sensitivity=2.5")
    page.wait_for("window.klonvara && klonvara.frames > 3")
    given = page.evaluate("Module._test_mouse_sensitivity()")
    page.goto(site)
    page.wait_for("window.klonvara && klonvara.frames > 3")
    check(given == 2.5 and page.evaluate("Module._test_mouse_sensitivity()") == 2.5,
          "a setting in the address applies and is kept for the next visit")
    page.close()


def recorded_session(browser, site, runner, output):
    """A session recorded in the page on its measured clock (the title, a click into BREAK\\OUT, motion,
    a pause) and saved as it stands: the native runner replays it to the page's last picture."""
    page = browser.new_page()
    clear_storage(page, site)
    page.goto(site)
    page.wait_for("window.klonvara && klonvara.frames > 10")
    check(page.evaluate("document.getElementById('record').hidden") is True, "without record=1 nothing is recorded")
    page.goto(site + "?record=1")
    page.wait_for("window.klonvara && klonvara.frames > 10")
    check(page.evaluate("document.getElementById('record').hidden") is False, "record=1 shows the save button")
    page.click(640, 360)
    page.wait_for("document.pointerLockElement !== null", 10)
    x, y = move_to_breakout(page)
    page.click(x, y)
    check(page.wait_for("Module._test_on_title() === 0 && Module._test_mode() === 0", 5),
          "recorded: a click starts BREAK\\OUT")
    for step in range(30):
        x += 10
        page.mouse("mouseMoved", x, y)
    page.pump(0.3)
    page.key("keyDown", "p", "KeyP", 80)
    page.key("keyUp", "p", "KeyP", 80)
    page.wait_for("Module._web_game_paused() === 1", 5)
    page.pump(0.2)
    text = page.evaluate("klonvara.recordingText()") or ""
    recording = os.path.join(output, "browser-session.txt")
    with open(recording, "w") as f:
        f.write(text)
    replay = subprocess.run([runner, "--input", recording], capture_output=True, text=True)
    frames = text.count("\n") - 1
    if check(replay.returncode == 0 and frames > 30,
             "a session recorded in the page (%d frames) replays to its picture: %s"
             % (frames, (replay.stdout + replay.stderr).strip()[-300:])):
        os.remove(recording)
    check(not page.errors, "recording: no console errors %s" % page.errors)
    page.close()


def broken_packs(browser, site_folder, output):
    """The page's message for a pack that cannot be fetched and for a damaged one."""
    cases = [("missing", None, "could not be fetched"), ("damaged", b"KLONVARA PACK, CUT SHORT", "is damaged")]
    for name, pack, message in cases:
        folder = os.path.join(output, name + "-pack-site")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for entry in os.listdir(site_folder):
            if entry != "klonvara.data":
                os.symlink(os.path.join(site_folder, entry), os.path.join(folder, entry))
        if pack is not None:
            with open(os.path.join(folder, "klonvara.data"), "wb") as f:
                f.write(pack)
        page = browser.new_page()
        page.goto(start_server(folder))
        shown = page.wait_for("window.klonvara && klonvara.message()", 10) or ""
        check(message in shown, "a %s pack shows its message: %r" % (name, shown))
        page.close()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "web"))
    runner = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "build", "test", "bin",
                                                                                  "klonvara-headless"))
    output = os.path.join(build, "test-output")
    os.makedirs(output, exist_ok=True)
    product_site = start_server(os.path.join(build, "site"))
    site = start_server(os.path.join(build, "test-site"))
    browser = web_browser.Browser(1280, 720)
    try:
        golden_frames(browser, site, output)
        without_webgl2(browser, site, output)
        player_visit(browser, product_site, site)
        fullscreen(browser, site)
        recorded_session(browser, site, runner, output)
        broken_packs(browser, os.path.join(build, "site"), output)
    finally:
        browser.close()
    if failures:
        print("%d browser checks failed" % len(failures))
        return 1
    print("every browser check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
