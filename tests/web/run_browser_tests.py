#!/usr/bin/env python3
"""The browser build played in headless chromium (SwiftShader WebGL 2), driven through the
DevTools protocol (tests/web/cdp.py), against the page served on 127.0.0.1 by scripts/web-serve.

  tests/web/run_browser_tests.py --site build-web/site [-k NAME] [--shots DIR]

Each test is a function below named test_*; the last line says how many passed and failed.
Screenshots and reports of failed runs are left in --shots (default build-web/browser-tests).
"""
import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import cdp  # noqa: E402
import png  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))


class Context:
    def __init__(self, site, shots, desktop):
        self.site, self.shots, self.desktop = site, shots, desktop
        os.makedirs(shots, exist_ok=True)
        env = dict(os.environ, ZEL_SERVE_QUIET="1")
        self.server = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "web-serve"), site, "--port", "0"],
                                       stdout=subprocess.PIPE, env=env, text=True)
        line = self.server.stdout.readline()
        if "http://127.0.0.1:" not in line:
            raise RuntimeError("the static server did not start: " + line)
        self.origin = line.split("http://", 1)[1].strip().rstrip("/")
        self.origin = "http://" + self.origin

    def url(self, **options):
        query = urllib.parse.urlencode(options)
        return f"{self.origin}/" + (f"?{query}" if query else "")

    def close(self):
        self.server.terminate()
        self.server.wait(timeout=10)


def start(ctx, page, **options):
    """Opens the page with these URL options and waits for the game's first drawn frame."""
    page.goto(ctx.url(**options))
    page.wait_for("window.zelvaroFirstFrame !== null && window.zelvaroFirstFrame !== undefined", timeout=30)


def run_until_report(page, timeout=120):
    """Waits for the end of a run started with report=1 and returns the report."""
    page.wait_for("window.zelvaroExitStatus !== undefined || window.zelvaroError", timeout=timeout, poll=0.25)
    err = page.evaluate("window.zelvaroError || null")
    if err:
        raise AssertionError("the page shows an error: " + err)
    return page.evaluate("window.zelvaroReport")


def check(cond, what):
    if not cond:
        raise AssertionError(what)


# ------------------------------------------------------------------------------------------ tests

def agree_on_first_launch(ctx, page, seconds):
    """A first launch, the consent agreed with a click on "I Agree"; returns the run's report."""
    start(ctx, page, seconds=seconds, report=1)
    time.sleep(1.5)
    page.screenshot(os.path.join(ctx.shots, "consent.png"))
    page.click(819, 531)  # "I Agree"
    return run_until_report(page)


def test_first_launch_is_agreed_and_reaches_the_menu(ctx, browser):
    page = browser.new_page()
    try:
        report = agree_on_first_launch(ctx, page, 18)
        check(report["scene"] == "Menu", f"the run ended in {report['scene']}, not the menu")
        check(report["log"]["error"] == 0, f"errors in the log: {report['log']}")
        check(report["events"], "no analytics event after consent")
    finally:
        page.close()


def test_the_page_asks_only_its_own_origin(ctx, browser):
    page = browser.new_page()
    try:
        page.goto(ctx.url(scene="Level1", autodrive=1, quality=0, seconds=4, report=1))
        run_until_report(page)
        urls = [e["params"]["request"]["url"] for e in page.session_events("Network.requestWillBeSent")]
        check(urls, "no request seen")
        outside = [u for u in urls if not (u.startswith(ctx.origin + "/") or u.startswith("data:") or u.startswith("blob:"))]
        check(not outside, f"requests outside the origin: {outside}")
    finally:
        page.close()


def test_a_bad_url_option_is_a_one_line_error(ctx, browser):
    cases = [
        ({"car": "12"}, "--car: expected a whole number from 0 to 9, got '12'"),
        ({"scene": "Level99"}, "Level99"),
        ({"quality": "high"}, "--quality"),
        ({"seconds": "-3"}, "--seconds"),
        ({"autodrive": "yes"}, "autodrive: expected 0 or 1"),
        ({"bogus": "1"}, "unknown option 'bogus'"),
    ]
    page = browser.new_page()
    try:
        for options, mentions in cases:
            page.goto(ctx.url(**options))
            text = page.wait_for("window.zelvaroError", timeout=30)
            check(mentions in text and "\n" not in text, f"{options}: the page says {text!r}")
            shown = page.evaluate("document.getElementById('zelvaro-status').textContent")
            check(shown == text, f"{options}: the error is not on the page ({shown!r})")
    finally:
        page.close()


def test_level1_driven_to_the_finish_unlocks_level2_and_pays_after_a_reload(ctx, browser):
    page = browser.new_page()
    try:
        agree_on_first_launch(ctx, page, 3)
        page.goto(ctx.url(scene="Level1", autodrive=1, quality=0, seconds=58, report=1))
        report = run_until_report(page, timeout=150)
        game = report["game"]
        check("LevelComplete" in game["dialogs"], f"Level1 did not finish: {game}")
        paid = report["store"]["total_cash"]
        check(report["store"]["level2"] == 1 and paid > 0, f"no unlock or reward: {report['store']}")
        # A reload (the page and the game start afresh) reads the progress back from the browser.
        start(ctx, page, seconds=16, report=1)
        time.sleep(13)
        page.screenshot(os.path.join(ctx.shots, "menu-after-level1.png"))
        report = run_until_report(page)
        check(report["scene"] == "Menu", f"the second launch ended in {report['scene']}, not the menu")
        store = report["store"]
        check(store["level2"] == 1, f"Level2 is locked again after the reload: {store}")
        check(store["total_cash"] == paid, f"coins {store['total_cash']} after the reload, {paid} before")
    finally:
        page.close()


def test_going_hidden_pauses_the_level_and_stores_the_data(ctx, browser):
    page = browser.new_page()
    try:
        start(ctx, page, scene="Level1", autodrive=1, quality=0, seconds=9, report=1)
        time.sleep(5)
        page.evaluate("Object.defineProperty(document, 'visibilityState', {value: 'hidden', configurable: true});"
                      "document.dispatchEvent(new Event('visibilitychange')); true")
        report = run_until_report(page)
        game = report["game"]
        check(game["current_Status"] == "Game_Pause", f"the level plays on while hidden: {game['current_Status']}")
        state = page.evaluate("Module.zelvaroStorageState()")
        check(state["syncs"] >= 1 and state["failures"] == 0 and not state["changed"], f"storage: {state}")
    finally:
        page.close()


def desktop_picture(ctx, scene, at, name):
    """The desktop game's picture of `scene` at game time `at` on an OpenGL ES 3.0 context,
    1280x720. A scenario's screenshot is timed on the real time, which also counts the loading
    (beyond the longest frame, a third of a second): a first run measures by how much."""
    check(os.path.exists(ctx.desktop), f"no desktop game at {ctx.desktop} (make build first)")
    work = os.path.join(ctx.shots, "desktop-" + name)
    os.makedirs(work, exist_ok=True)
    shot = os.path.join(work, name + ".png")
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null", XDG_STATE_HOME=work)

    def run(seconds, script):
        with open(os.path.join(work, "script.txt"), "w") as f:
            f.write(script)
        report = os.path.join(work, "report.json")
        data = tempfile.mkdtemp(dir=work)
        subprocess.run([ctx.desktop, "--gles", "--scene", scene, "--quality", "0", "--width", "1280", "--height", "720",
                        "--data-dir", data, "--script", os.path.join(work, "script.txt"), "--report", report,
                        "--seconds", str(seconds), "--log-level", "warning"], env=env, check=True, timeout=120)
        with open(report) as f:
            return json.load(f)

    first = run(at, "")
    lag = first["unscaled_time"] - first["time"]
    run(at + lag + 0.5, f"{at + lag:.3f} screenshot {shot}\n")
    with open(shot, "rb") as f:
        return png.read_png(f.read())


def browser_picture(ctx, page, scene, at, name):
    """The page's picture of `scene` at game time `at`, taken as the frame is drawn."""
    page.goto(ctx.url(scene=scene, quality=0, seconds=at + 10))
    page.wait_for("window.Module !== undefined", timeout=30)
    page.evaluate(f"Module.zelvaroCaptureAt = {at}; true")
    url = page.wait_for("Module.zelvaroCapture", timeout=60)
    data = base64.b64decode(url.split(",", 1)[1])
    with open(os.path.join(ctx.shots, "browser-" + name + ".png"), "wb") as f:
        f.write(data)
    return png.read_png(data)


# Mean difference per channel (0..255) between the page's WebGL 2 picture and the desktop's
# OpenGL ES one. Measured on this machine: the menu 0.09-0.11, Level1 at 4.5 s 0.67-0.71 (the
# camera a few centimetres apart); the bounds leave room for the two runs' different frame times.
# A wrong colour channel, a missing pass or a blank canvas is tens.
PICTURE_BOUNDS = {"Menu": 1.5, "Level1": 3.0}


def test_the_page_draws_what_the_desktop_draws(ctx, browser):
    page = browser.new_page()
    try:
        for scene, at in (("Menu", 3.0), ("Level1", 4.5)):
            want = desktop_picture(ctx, scene, at, scene)
            got = browser_picture(ctx, page, scene, at, scene)
            diff = png.mean_difference(want, got)
            print(f"       {scene} at {at} s: mean difference {diff:.2f} (bound {PICTURE_BOUNDS[scene]})")
            check(diff <= PICTURE_BOUNDS[scene], f"{scene}: the page's picture differs by {diff:.2f} on average")
    finally:
        page.close()


def test_on_a_touch_screen_two_fingers_drive_and_steer_at_once(ctx, browser):
    page = browser.new_page()
    try:
        # A touch screen: the browser reports a coarse pointer, so the driving buttons are on.
        page.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        start(ctx, page, scene="Level1", quality=0, seconds=11, report=1)
        check(page.evaluate("matchMedia('(pointer: coarse)').matches"), "no coarse pointer under touch emulation")
        time.sleep(3.5)  # the car is handed over after the start
        gas, right = (1188, 612, 0), (232, 628, 1)
        page.touch("touchStart", [gas])
        time.sleep(2.0)
        page.touch("touchStart", [gas, right])  # a second finger while the first holds the gas
        time.sleep(0.8)
        page.screenshot(os.path.join(ctx.shots, "touch-driving.png"))
        page.touch("touchEnd", [gas])
        time.sleep(0.5)
        page.touch("touchEnd", [])
        report = run_until_report(page)
        x, _, z = report["car"]["position"]
        # The car starts at x 0, z 8 and drives along z; the right arrow turns it towards +x.
        check(z > 14, f"the gas button did not drive the car: {report['car']}")
        check(x > 0.5, f"the right button did not steer while the gas was held: {report['car']}")
    finally:
        page.close()


def wait_for_offline_copy(page):
    """Waits until the service worker controls the page with a complete copy of the build."""
    page.wait_for("navigator.serviceWorker.ready.then(() => !!navigator.serviceWorker.controller)", timeout=60)
    return page.wait_for("caches.keys().then(k => k.filter(n => n.startsWith('zelvaro-'))).then(k => k.length === 1 && k[0])",
                         timeout=60)


def test_after_the_first_visit_the_game_starts_and_plays_offline(ctx, browser):
    page = browser.new_page()
    try:
        page.goto(ctx.url(seconds=2))
        wait_for_offline_copy(page)
        page.call("Network.emulateNetworkConditions",
                  {"offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        browser.events.clear()
        page.goto(ctx.url(scene="Level1", autodrive=1, quality=0, seconds=5, report=1))
        report = run_until_report(page)
        check(report["car"]["speed"] > 1, f"the level did not play offline: {report['car']}")
        served = [e["params"]["response"] for e in page.session_events("Network.responseReceived")]
        wasm = [r for r in served if r["url"].endswith("/zelvaro.wasm")]
        check(wasm and wasm[0].get("fromServiceWorker"), "the game was not served by the offline copy")
    finally:
        page.call("Network.emulateNetworkConditions",
                  {"offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        page.close()


def test_a_new_build_replaces_the_offline_copy_on_the_next_visit(ctx, browser):
    # A copy of the site served by a server of its own, changed between two visits as a new
    # build changes it.
    site = tempfile.mkdtemp(prefix="zelvaro-site-")
    shutil.copytree(ctx.site, site, dirs_exist_ok=True)
    other = Context(site, ctx.shots, ctx.desktop)
    page = browser.new_page()
    try:
        page.goto(other.url(seconds=2))
        first = wait_for_offline_copy(page)
        with open(os.path.join(site, "zelvaro.js"), "a") as f:
            f.write("\nwindow.zelvaroNewBuild = true;\n")
        subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "web-site"), site], check=True)
        page.goto(other.url(seconds=2))  # this visit finds the new build and fetches it whole
        page.wait_for(f"caches.keys().then(k => k.some(n => n.startsWith('zelvaro-') && n !== '{first}'))", timeout=60)
        page.wait_for(f"caches.keys().then(k => !k.includes('{first}'))", timeout=60)
        page.goto(other.url(seconds=2))
        # The page adds the game's script once it holds the data lock, after the document's load:
        # the script has run once it has given the module its run function.
        page.wait_for("window.Module && typeof window.Module.run === 'function'")
        check(page.evaluate("window.zelvaroNewBuild === true"), "the next visit still runs the old build")
    finally:
        page.close()
        other.close()
        shutil.rmtree(site, ignore_errors=True)


def test_a_second_tab_says_the_game_is_open_elsewhere_and_leaves_the_progress_alone(ctx, browser):
    first = browser.new_page()
    second = None
    try:
        start(ctx, first, scene="Level1", quality=0, seconds=30)
        second = browser.new_page()
        second.goto(ctx.url())
        text = second.wait_for("window.zelvaroError", timeout=30)
        check("already open in another tab" in text, f"the second tab says {text!r}")
        check(not second.evaluate("!!(window.Module && Module.calledRun)"), "the second tab started a game")
        check(first.evaluate("window.zelvaroExitStatus === undefined && !window.zelvaroError"), "the first tab stopped")
        first.close()
        first = None
        # The closed tab lets its lock go a moment later.
        second.wait_for("navigator.locks.query().then(s => !s.held.some(l => l.name === 'zelvaro-data'))", timeout=30)
        second.goto(ctx.url(seconds=2, report=1))  # the first tab gone, the game starts here
        run_until_report(second)
    finally:
        for p in (first, second):
            if p:
                p.close()


def test_keys_drive_and_the_back_gesture_pauses(ctx, browser):
    page = browser.new_page()
    try:
        start(ctx, page, scene="Level1", quality=0, seconds=10, report=1)
        time.sleep(3.5)
        key = {"key": "ArrowUp", "code": "ArrowUp", "windowsVirtualKeyCode": 38, "nativeVirtualKeyCode": 38}
        page.call("Input.dispatchKeyEvent", dict(key, type="keyDown"))
        time.sleep(3)
        page.call("Input.dispatchKeyEvent", dict(key, type="keyUp"))
        page.evaluate("history.back(); true")  # the browser's back gesture
        report = run_until_report(page)
        check(report["car"]["position"][2] > 14, f"the up arrow did not drive the car: {report['car']}")
        check(report["game"]["current_Status"] == "Game_Pause", f"back did not pause: {report['game']['current_Status']}")
    finally:
        page.close()


def test_a_level_is_heard_through_web_audio_and_the_engine_rises_with_the_car(ctx, browser):
    # The sources OpenAL made in the page's Web Audio context: state, pitch and gain of those playing.
    playing = ("JSON.stringify([AL.currentCtx.audioCtx.state, Object.values(AL.currentCtx.sources)"
               ".filter(s => s.state === 0x1012).map(s => [s.pitch, s.gain.gain.value])])")
    page = browser.new_page()
    try:
        start(ctx, page, scene="Level1", autodrive=1, quality=0, seconds=14, report=1)
        samples = []
        for _ in range(20):
            time.sleep(0.5)
            samples.append(json.loads(page.evaluate(playing)))
        states = {state for state, _ in samples}
        check(states == {"running"}, f"the audio context is not running: {states}")
        heard = [[p for p, g in sources if g > 0] for _, sources in samples]
        check(all(len(h) >= 3 for h in heard), f"music, ambience and engine are not all heard: {samples}")
        # The engine's voice is the one whose pitch moves: it climbs as the driver pulls away.
        top = [max(h) for h in heard]
        check(max(top) > top[0] + 0.3, f"the engine's pitch did not rise: {top}")
        report = run_until_report(page)
        check(report["sound"]["music"] == ["playing"], f"the report's music: {report['sound']}")
    finally:
        page.close()


# A standard-mapping pad the page finds through the Gamepad API; the test moves its triggers and
# sticks. Like a real pad it reads a hair off centre before a stick is pushed over: the first
# reading of an axis is taken as its resting value.
FAKE_GAMEPAD = """
(() => {
  const button = () => ({pressed: false, touched: false, value: 0});
  const pad = {id: 'Test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
               timestamp: 1, axes: [0, 0, 0, 0], buttons: Array.from({length: 17}, button)};
  navigator.getGamepads = () => [pad, null, null, null];
  window.zelvaroTestPad = {
    connect() { const e = new Event('gamepadconnected'); e.gamepad = pad; window.dispatchEvent(e); return true; },
    button(i, down) { pad.buttons[i].pressed = down; pad.buttons[i].value = down ? 1 : 0; pad.timestamp++; return true; },
    axis(i, v) { pad.axes[i] = v; pad.timestamp++; return true; },
  };
})();
"""


def test_a_gamepad_drives_and_steers(ctx, browser):
    page = browser.new_page()
    try:
        page.call("Page.addScriptToEvaluateOnNewDocument", {"source": FAKE_GAMEPAD})
        start(ctx, page, scene="Level1", quality=0, seconds=10, report=1)
        page.evaluate("zelvaroTestPad.connect()")
        time.sleep(3)
        page.evaluate("zelvaroTestPad.button(7, true)")  # right trigger: gas
        time.sleep(2)
        page.evaluate("zelvaroTestPad.axis(0, -0.02)")
        time.sleep(0.2)
        page.evaluate("zelvaroTestPad.axis(0, -1)")  # left stick over to the left
        time.sleep(1)
        page.evaluate("zelvaroTestPad.axis(0, 0) && zelvaroTestPad.button(7, false)")
        report = run_until_report(page)
        x, _, z = report["car"]["position"]
        check(z > 14, f"the trigger did not drive the car: {report['car']}")
        check(x < -1, f"the stick did not steer the car left: {report['car']}")
    finally:
        page.close()


def test_the_canvas_follows_the_window_and_its_pixel_ratio(ctx, browser):
    page = browser.new_page()
    try:
        start(ctx, page, scene="Level1", quality=0, seconds=7, report=1)
        check(page.evaluate("[canvas.width, canvas.height].join('x')") == "1280x720", "the canvas does not fill the page")
        # A phone turned, on a screen of two device pixels per CSS pixel.
        page.call("Emulation.setDeviceMetricsOverride", {"width": 640, "height": 360, "deviceScaleFactor": 2, "mobile": True})
        page.evaluate("window.dispatchEvent(new Event('resize')); true")
        size = page.wait_for("canvas.width === 1280 && canvas.height === 720 && canvas.clientWidth === 640"
                             " && [canvas.width, canvas.height, canvas.clientWidth].join('x')", timeout=20)
        check(size, "the canvas did not follow")
        page.call("Emulation.setDeviceMetricsOverride", {"width": 720, "height": 480, "deviceScaleFactor": 1, "mobile": True})
        page.wait_for("canvas.width === 720 && canvas.height === 480", timeout=20)
        report = run_until_report(page)
        check(report["drawing"]["scene_size"][0] <= 720, f"the game draws at {report['drawing']['scene_size']}")
    finally:
        page.close()


def test_a_lost_drawing_context_says_so_and_the_game_comes_back(ctx, browser):
    page = browser.new_page()
    try:
        start(ctx, page, scene="Level1", quality=0, seconds=20)
        page.evaluate("window.zelvaroBeforeReload = true; Module.ctx.getExtension('WEBGL_lose_context').loseContext(); true")
        said = page.wait_for("document.getElementById('zelvaro-status').textContent", timeout=10)
        check("reloading" in said, f"the page says {said!r}")
        page.wait_for("window.zelvaroBeforeReload === undefined && window.zelvaroFirstFrame", timeout=60)
    finally:
        page.close()


def test_tilt_steering_reads_the_device_motion(ctx, browser):
    page = browser.new_page()
    try:
        page.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        start(ctx, page, scene="Level1", quality=0, seconds=10, report=1)
        time.sleep(3.5)
        mode, gas = (937, 87, 0), (1188, 612, 1)
        page.touch("touchStart", [mode])  # the steering-mode button: tilt
        page.touch("touchEnd", [])
        # The device tilted about its long side (this screen's orientation angle is 0): gravity
        # partly along the screen's x.
        check(page.evaluate("screen.orientation.angle") == 0, "the screen is turned")
        page.evaluate("window.zelvaroTilt = setInterval(function () { window.dispatchEvent(new DeviceMotionEvent("
                      "'devicemotion', {accelerationIncludingGravity: {x: -2.5, y: 0, z: -9.5}})); }, 50); true")
        page.touch("touchStart", [gas])
        time.sleep(2.5)
        page.touch("touchEnd", [])
        report = run_until_report(page)
        x, _, z = report["car"]["position"]
        # Level road without a tilt: the car stays at x 0 (measured: 0.0005 after 30 m).
        check(z > 10, f"the gas button did not drive the car: {report['car']}")
        check(abs(x) > 0.5, f"the tilt did not steer: {report['car']}")
    finally:
        page.close()


TESTS = [v for k, v in sorted(globals().items()) if k.startswith("test_")]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--site", default=os.path.join(ROOT, "build-web", "site"))
    ap.add_argument("--shots", default=os.path.join(ROOT, "build-web", "browser-tests"))
    ap.add_argument("--desktop", default=os.path.join(ROOT, "build", "zelvaro"),
                    help="the desktop game, for the pictures to compare with")
    ap.add_argument("-k", default="")
    a = ap.parse_args()
    ctx = Context(a.site, a.shots, a.desktop)
    passed = failed = 0
    try:
        for test in TESTS:
            if a.k and a.k not in test.__name__:
                continue
            browser = cdp.Browser()
            started = time.time()
            try:
                test(ctx, browser)
                passed += 1
                print(f"[ OK ] {test.__name__} ({time.time() - started:.1f} s)", flush=True)
            except Exception:
                failed += 1
                print(f"[FAIL] {test.__name__} ({time.time() - started:.1f} s)", flush=True)
                traceback.print_exc()
            finally:
                browser.close()
    finally:
        ctx.close()
    print(f"web: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
