"""How long the transcription engine keeps a one-hour recording from the recogniser.

    python3 benchmarks/bench_engine.py [build folder] [engine folder]

Makes a one-hour mono AAC 64 kb/s recording (kept in the build folder for the next run), then
times a plain ffmpeg decode of it to the 16 kHz WAV that recognition needs and runs of
engine/scribe.py (recognition only) against two stand-ins of the recognition service on
127.0.0.1: one that answers at once and one that takes 5 s per request.

Goals: against the instant stand-in at most 3x the plain decode; against the 5-second stand-in,
the hour done in under 20 s.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "engine"))

from tests.fakeserver import Reply, Service, default_transcription  # noqa: E402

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


def timed(action) -> float:
    began = time.monotonic()
    action()
    return time.monotonic() - began


def plain_decode(source: Path, scratch: Path) -> float:
    wav = scratch / "plain.wav"
    # The better of two, so a cold file cache does not count against the decode.
    seconds = min(timed(lambda: ffmpeg("-i", str(source), "-ac", "1", "-ar", "16000",
                                       "-c:a", "pcm_s16le", "-f", "wav", str(wav))) for _ in range(2))
    wav.unlink(missing_ok=True)
    return seconds


def engine_run(engine: Path, source: Path, scratch: Path, delay: float) -> tuple[float, int]:
    service = Service().start()
    service.transcription = Reply(200, default_transcription(), delay=delay)
    folder = Path(tempfile.mkdtemp(prefix="meeting-", dir=scratch))
    env = {k: v for k, v in os.environ.items() if k in ("PATH", "LANG", "LC_ALL", "TMPDIR")}
    env.update({"HOME": str(scratch), "SCRIBE_ASR": "cloud", "TALVOREN_CLOUD_URL": service.url,
                "SCRIBE_HTTP_RETRIES": "0", "PYTHONDONTWRITEBYTECODE": "1"})
    try:
        began = time.monotonic()
        done = subprocess.run([sys.executable, "scribe.py", str(source), "--out", str(folder), "--no-summary"],
                              cwd=engine, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        seconds = time.monotonic() - began
        if done.returncode != 0 or not (folder / "meeting.md").exists():
            raise SystemExit(f"the engine failed: {done.stderr.strip()}")
        return seconds, len(service.of("/v1/audio/transcriptions"))
    finally:
        service.stop()
        shutil.rmtree(folder, ignore_errors=True)


def main() -> int:
    build = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build"
    engine = Path(sys.argv[2]).resolve() if len(sys.argv) > 2 else ROOT / "engine"
    build.mkdir(parents=True, exist_ok=True)
    source = recording(build)
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    with tempfile.TemporaryDirectory(prefix="bench-engine-") as scratch_name:
        scratch = Path(scratch_name)
        decode = plain_decode(source, scratch)
        instant, pieces = engine_run(engine, source, scratch, 0.0)
        slow, _ = engine_run(engine, source, scratch, SLOW_DELAY)
    print(f"one hour of mono AAC 64 kb/s, {pieces} pieces, {cores} cores")
    print(f"plain ffmpeg decode to 16 kHz WAV        {decode:7.2f} s")
    print(f"engine, stand-in answering at once        {instant:7.2f} s   ratio {instant / decode:5.2f}"
          f"   (goal at most {INSTANT_GOAL:g})")
    print(f"engine, stand-in taking {SLOW_DELAY:g} s per request  {slow:7.2f} s   ratio {slow / decode:5.2f}"
          f"   (goal under {SLOW_GOAL:g} s)")
    met = instant / decode <= INSTANT_GOAL and slow < SLOW_GOAL
    print("goals met" if met else "goals NOT met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
