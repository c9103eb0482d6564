"""How long the transcription engine keeps a one-hour recording from the recogniser.

    python3 benchmarks/bench_engine.py [build folder] [engine folder, to time another copy]

Makes a one-hour mono AAC 64 kb/s recording (kept in the build folder for the next run), then
times a plain ffmpeg decode of it to the 16 kHz WAV that recognition needs and runs of
engine/scribe.py (recognition only) against two stand-ins of the recognition service on
127.0.0.1: one that answers at once and one that takes 5 s per request.

Goals: against the instant stand-in at most 3x the plain decode; against the 5-second stand-in,
the hour done in under 20 s. Beside the wall times it prints the processor time of all the
child processes: the engine's pieces are encoded on several cores at once, so on a machine
busy with other work its wall time suffers more than a single decode's.
"""

from __future__ import annotations

import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from typing import NamedTuple

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "engine"))

from tests.fakeserver import default_transcription  # noqa: E402

HOUR = 3600
INSTANT_GOAL = 3.0
SLOW_GOAL = 20.0
SLOW_DELAY = 5.0


def ffmpeg(*arguments: str) -> None:
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", *arguments], check=True)


def recording(folder: Path) -> Path:
    """Pink noise that pauses for a second every four, like turns of speech, as the recorder
    writes it: mono AAC at 64 kb/s in MP4."""
    target = folder / "bench-engine-hour.m4a"
    if not target.exists():
        print("making a one-hour recording (about half a minute, once)…", flush=True)
        partial = folder / "bench-engine-hour.part.m4a"
        ffmpeg("-f", "lavfi", "-i", f"anoisesrc=c=pink:a=0.3:r=48000:d={HOUR}",
               "-af", "volume='if(lt(mod(t,4),3),1,0.02)':eval=frame",
               "-ac", "1", "-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart", "-f", "mp4", str(partial))
        partial.replace(target)
    return target


class StandIn:
    """The recognition service on 127.0.0.1, answering every upload with the same transcript
    after `delay` seconds. Unlike the tests' stand-in it never parses what it receives, so
    none of the time measured is its own."""

    def __init__(self, delay: float):
        answer = json.dumps(default_transcription()).encode("utf-8")
        self.requests = 0
        lock = threading.Lock()
        stand_in = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length") or 0))
                with lock:
                    stand_in.requests += 1
                time.sleep(delay)
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(answer)))
                self.end_headers()
                self.wfile.write(answer)

        self._server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        threading.Thread(target=self._server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self._server.server_address[1]}"

    def stop(self) -> None:
        self._server.shutdown()
        self._server.server_close()


class Timing(NamedTuple):
    wall: float  # seconds on the clock
    processor: float  # seconds of processor time of every child process, all cores together


def timed(action) -> Timing:
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    began = time.monotonic()
    action()
    wall = time.monotonic() - began
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return Timing(wall, after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)


def plain_decode(source: Path, scratch: Path) -> Timing:
    wav = scratch / "plain.wav"
    # The better of two, so a cold file cache does not count against the decode.
    timing = min(timed(lambda: ffmpeg("-i", str(source), "-ac", "1", "-ar", "16000",
                                      "-c:a", "pcm_s16le", "-f", "wav", str(wav))) for _ in range(2))
    wav.unlink(missing_ok=True)
    return timing


def engine_run(engine: Path, source: Path, scratch: Path, delay: float) -> tuple[Timing, int]:
    service = StandIn(delay)
    folder = Path(tempfile.mkdtemp(prefix="meeting-", dir=scratch))
    env = {k: v for k, v in os.environ.items() if k in ("PATH", "LANG", "LC_ALL", "TMPDIR")}
    env.update({"HOME": str(scratch), "SCRIBE_ASR": "cloud", "TALVOREN_CLOUD_URL": service.url,
                "SCRIBE_HTTP_RETRIES": "0", "PYTHONDONTWRITEBYTECODE": "1"})
    done: list[subprocess.CompletedProcess] = []
    try:
        timing = timed(lambda: done.append(subprocess.run(
            [sys.executable, "scribe.py", str(source), "--out", str(folder), "--no-summary"],
            cwd=engine, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE, text=True)))
        if done[0].returncode != 0 or not (folder / "meeting.md").exists():
            raise SystemExit(f"the engine failed: {done[0].stderr.strip()}")
        return timing, service.requests
    finally:
        service.stop()
        shutil.rmtree(folder, ignore_errors=True)


def main() -> int:
    build = Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else ROOT / "build"
    engine = Path(sys.argv[2]).resolve() if len(sys.argv) > 2 else ROOT / "engine"
    build.mkdir(parents=True, exist_ok=True)
    source = recording(build)
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    load = os.getloadavg()[0]
    with tempfile.TemporaryDirectory(prefix="bench-engine-") as scratch_name:
        scratch = Path(scratch_name)
        decode = plain_decode(source, scratch)
        # Like the decode, the better of two runs.
        instant, pieces = min(engine_run(engine, source, scratch, 0.0) for _ in range(2))
        slow, _ = engine_run(engine, source, scratch, SLOW_DELAY)
    print(f"one hour of mono AAC 64 kb/s, {pieces} pieces, {cores} cores, load average {load:.1f} at the start")
    print(f"{'':42} {'wall':>8} {'ratio':>6} {'processor':>10}")
    print(f"{'plain ffmpeg decode to 16 kHz WAV':42} {decode.wall:7.2f}s {'':6} {decode.processor:9.2f}s")
    print(f"{'engine, stand-in answering at once':42} {instant.wall:7.2f}s {instant.wall / decode.wall:6.2f}"
          f" {instant.processor:9.2f}s   goal: ratio at most {INSTANT_GOAL:g}")
    print(f"{f'engine, stand-in taking {SLOW_DELAY:g} s per request':42} {slow.wall:7.2f}s"
          f" {slow.wall / decode.wall:6.2f} {slow.processor:9.2f}s   goal: under {SLOW_GOAL:g} s")
    met = instant.wall / decode.wall <= INSTANT_GOAL and slow.wall < SLOW_GOAL
    print("goals met" if met else "goals NOT met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
