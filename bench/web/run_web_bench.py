#!/usr/bin/env python3
"""The browser build's figures beside the native build's, measured in one run (make bench-web):

  frames    Level1, car 0, the computer driver, 1280x720, quality 0, SECONDS s: frames per second
            and the 95th-percentile time between frames, in headless chromium (SwiftShader) and in
            the native window (under Xvfb when it is there, else SDL's offscreen driver);
            alternated, ROUNDS times each; the figures come from each run's report ("drawing").
  sim       simulation speed: levels driven to the finish by the computer driver, headless, the
            wasm build under node against the native build, alternated ROUNDS times; x real time
            per second of wall time (the game runs on one thread; node's compiler and collector
            threads would count in CPU time), start-up taken out (a zero-second run of each is
            measured and subtracted), and the ratio of the medians.
  transfer  a first visit's bytes as a static server sends them (gzip where it helps)
  load      page load to the first drawn frame, from the local server, fresh profile (median)

  bench/web/run_web_bench.py [--site build-web/site] [--native build/zelvaro] [--rounds 2]
"""
import argparse
import gzip
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import cdp  # noqa: E402
from run_browser_tests import Context, run_until_report  # noqa: E402


def browser_frames(ctx, seconds):
    b = cdp.Browser()
    try:
        page = b.new_page()
        page.goto(ctx.url(scene="Level1", car=0, autodrive=1, quality=0, seconds=seconds, report=1))
        r = run_until_report(page, timeout=seconds + 120)
        return r["drawing"]["frames"] / r["unscaled_time"], r["drawing"]["frame_ms"]["p95"]
    finally:
        b.close()


def native_frames(native, seconds, work):
    data = tempfile.mkdtemp(dir=work)
    report = os.path.join(data, "report.json")
    cmd = [native, "--scene", "Level1", "--car", "0", "--autodrive", "--quality", "0", "--width", "1280",
           "--height", "720", "--seconds", str(seconds), "--data-dir", data, "--report", report, "--log-level", "warning"]
    env = dict(os.environ, ALSOFT_DRIVERS="null", XDG_STATE_HOME=data)
    if shutil.which("xvfb-run"):
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x720x24"] + cmd
    else:
        env["SDL_VIDEODRIVER"] = "offscreen"
    subprocess.run(cmd, env=env, check=True, timeout=seconds + 120)
    r = json.load(open(report))
    return r["drawing"]["frames"] / r["unscaled_time"], r["drawing"]["frame_ms"]["p95"]


def wall_seconds(cmd, env):
    started = time.perf_counter()
    subprocess.run(cmd, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - started


def simulation(native, node_game, work, levels, rounds):
    env = dict(os.environ, ALSOFT_DRIVERS="null", XDG_STATE_HOME=work)
    games = (("native", [native]), ("wasm", ["node", "--no-experimental-fetch", node_game]))

    def run(base, scene, seconds):
        data = tempfile.mkdtemp(dir=work)
        report = os.path.join(data, "r.json")
        wall = wall_seconds(base + ["--headless", "--scene", scene, "--autodrive", "--seconds", str(seconds),
                                    "--data-dir", data, "--report", report, "--log-level", "error"], env)
        with open(report) as f:
            return wall, json.load(f)["time"]

    speeds = {name: [] for name, _ in games}
    for _ in range(rounds):
        for name, base in games:
            startup = min(run(base, "Level1", 0)[0] for _ in range(3))
            simulated = wall = 0.0
            for level in levels:
                w, t = run(base, level, 400)
                simulated += t
                wall += max(1e-3, w - startup)
            speeds[name].append(round(simulated / wall))
    out = {name: {"x_real_time": v, "median": statistics.median(v)} for name, v in speeds.items()}
    out["ratio"] = round(out["wasm"]["median"] / out["native"]["median"], 3)
    return out


def transfer(site):
    total = raw = 0
    for name in sorted(os.listdir(site)):
        path = os.path.join(site, name)
        if not os.path.isfile(path) or name.startswith("."):
            continue
        body = open(path, "rb").read()
        raw += len(body)
        if not name.endswith(".png"):
            body = gzip.compress(body, compresslevel=6)
        total += len(body)
    return {"bytes": total, "uncompressed_bytes": raw}


def first_frame(ctx, tries):
    times = []
    for _ in range(tries):
        b = cdp.Browser()
        try:
            page = b.new_page()
            page.goto(ctx.url(seconds=3))
            times.append(page.wait_for("window.zelvaroFirstFrame", timeout=60))
        finally:
            b.close()
    return {"median_ms": statistics.median(times), "all_ms": [round(t) for t in times]}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--site", default=os.path.join(ROOT, "build-web", "site"))
    ap.add_argument("--node-game", default=os.path.join(ROOT, "build-web", "zelvaro_node.js"))
    ap.add_argument("--native", default=os.path.join(ROOT, "build", "zelvaro"))
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--levels", default="Level1,Level2,Level5,Level9,Level11")
    ap.add_argument("--only", default="frames,sim,transfer,load")
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="zelvaro-bench-")
    ctx = Context(a.site, os.path.join(work, "shots"), a.native)
    result = {}
    try:
        only = a.only.split(",")
        if "transfer" in only:
            result["transfer"] = transfer(a.site)
        if "load" in only:
            result["load"] = first_frame(ctx, 3)
        if "frames" in only:
            rows = {"browser": [], "native": []}
            for _ in range(a.rounds):
                rows["browser"].append(browser_frames(ctx, a.seconds))
                rows["native"].append(native_frames(a.native, a.seconds, work))
            result["frames"] = {k: [{"fps": round(f, 1), "p95_ms": round(p, 2)} for f, p in v] for k, v in rows.items()}
        if "sim" in only:
            result["sim"] = simulation(a.native, a.node_game, work, a.levels.split(","), a.rounds + 1)
    finally:
        ctx.close()
        shutil.rmtree(work, ignore_errors=True)
    print(json.dumps(result, indent=2))


if __name__ == "__main__":
    main()
