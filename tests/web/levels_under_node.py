#!/usr/bin/env python3
"""Every level of the levels table driven to the finish by the computer driver, headless, by the
browser build's game under node (build-web/zelvaro_node.js): the same WebAssembly as the page's,
reading the host's files. Fails unless each run ends with the level complete and an empty log of
warnings and errors.

  tests/web/levels_under_node.py [--game build-web/zelvaro_node.js] [--car 0]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--game", default=os.path.join(ROOT, "build-web", "zelvaro_node.js"))
    ap.add_argument("--car", default="0")
    a = ap.parse_args()
    # The levels table (the scene table lists its levels from there).
    with open(os.path.join(ROOT, "assets", "levels.json")) as f:
        levels = [entry["scene"] for entry in json.load(f)["levels"]]
    passed = failed = 0
    for level in levels:
        with tempfile.TemporaryDirectory() as data:
            report = os.path.join(data, "report.json")
            run = subprocess.run(["node", "--no-experimental-fetch", a.game, "--headless", "--scene", level, "--car", a.car,
                                  "--autodrive", "--seconds", "400", "--data-dir", data, "--report", report,
                                  "--log-level", "error"], capture_output=True, text=True, timeout=600,
                                 env=dict(os.environ, XDG_STATE_HOME=data))
            ok, why = run.returncode == 0 and os.path.exists(report), run.stderr.strip()[-300:]
            if ok:
                r = json.load(open(report))
                ok = "LevelComplete" in r["game"]["dialogs"] and r["log"]["warning"] == 0 and r["log"]["error"] == 0
                why = f"{r['game']['current_Status']}, log {r['log']}"
                if ok:
                    why = f"finished in {r['time']:.1f} s of game time"
        passed += ok
        failed += not ok
        print(f"[{' OK ' if ok else 'FAIL'}] {level}: {why}", flush=True)
    print(f"web-levels: {passed} passed, {failed} failed")
    return 1 if failed or not levels else 0


if __name__ == "__main__":
    sys.exit(main())
