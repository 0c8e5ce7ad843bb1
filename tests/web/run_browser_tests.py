#!/usr/bin/env python3
"""The browser build played in headless chromium (SwiftShader WebGL 2), driven through the
DevTools protocol (tests/web/cdp.py), against the page served on 127.0.0.1 by scripts/web-serve.

  tests/web/run_browser_tests.py --site build-web/site [-k NAME] [--shots DIR]

Each test is a function below named test_*; the last line says how many passed and failed.
Screenshots and reports of failed runs are left in --shots (default build-web/browser-tests).
"""
import argparse
import json
import os
import subprocess
import sys
import time
import traceback
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import cdp  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))


class Context:
    def __init__(self, site, shots):
        self.site, self.shots = site, shots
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

def test_first_launch_is_agreed_and_reaches_the_menu(ctx, browser):
    page = browser.new_page()
    try:
        page.goto(ctx.url(seconds=18, report=1))
        page.wait_for("window.zelvaroFirstFrame !== null && window.zelvaroFirstFrame !== undefined", timeout=30)
        time.sleep(1.5)
        page.screenshot(os.path.join(ctx.shots, "consent.png"))
        page.click(819, 531)  # "I Agree"
        report = run_until_report(page)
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


TESTS = [v for k, v in sorted(globals().items()) if k.startswith("test_")]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--site", default=os.path.join(ROOT, "build-web", "site"))
    ap.add_argument("--shots", default=os.path.join(ROOT, "build-web", "browser-tests"))
    ap.add_argument("-k", default="")
    a = ap.parse_args()
    ctx = Context(a.site, a.shots)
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
