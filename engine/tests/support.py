"""What the engine's tests share: spoken test recordings, a clean environment, the stand-in
services and a way to run scribe.py as the application does and read back what it printed."""

from __future__ import annotations

import functools
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

from .fakeserver import PHRASE, Service

ENGINE = Path(__file__).resolve().parents[1]
REPOSITORY = ENGINE.parent
FAKES = Path(__file__).resolve().parent / "fakes"
FAILURES = REPOSITORY / "tests" / "engine" / "fixtures" / "scribe-failures.tsv"

_KEEP = ("PATH", "LANG", "LC_ALL", "TMPDIR", "SYSTEMROOT")


def failure_table() -> dict[str, tuple[str, str]]:
    """kind -> (the engine's last error line, what the application shows)."""
    table = {}
    for line in FAILURES.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        kind, last, shown = line.split("\t")
        table[kind] = (last, shown)
    return table


@functools.lru_cache(maxsize=None)
def _recordings() -> Path:
    folder = Path(tempfile.mkdtemp(prefix="scribe-recordings-"))
    import atexit
    atexit.register(shutil.rmtree, folder, True)
    return folder


def _tool(name: str) -> str:
    found = shutil.which(name)
    if not found:
        raise unittest.SkipTest(f"{name} is not installed")
    return found


def speech(text: str = PHRASE, name: str = "call.m4a") -> Path:
    """A short spoken recording in the recorder's format (AAC in MP4)."""
    target = _recordings() / name
    if not target.exists():
        wav = target.with_suffix(".wav")
        subprocess.run([_tool("espeak-ng"), "-w", str(wav), text], check=True, capture_output=True)
        subprocess.run([_tool("ffmpeg"), "-nostdin", "-loglevel", "error", "-y", "-i", str(wav),
                        "-ac", "1", "-c:a", "aac", "-b:a", "64k", str(target)], check=True)
    return target


def silence(seconds: float = 2.0) -> Path:
    target = _recordings() / f"silence-{seconds}.m4a"
    if not target.exists():
        subprocess.run([_tool("ffmpeg"), "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                        "-i", f"anullsrc=r=48000:cl=mono", "-t", str(seconds),
                        "-c:a", "aac", str(target)], check=True)
    return target


def with_pauses(seconds: float, pauses: tuple[float, ...]) -> Path:
    """Noise in the recorder's format, silent for a second around each of `pauses`: the quiet
    moments where a long recording is cut into pieces."""
    target = _recordings() / f"pauses-{seconds}-{'-'.join(map(str, pauses))}.m4a"
    if not target.exists():
        quiet = "+".join(f"between(t,{p - 0.5},{p + 0.5})" for p in pauses)
        subprocess.run([_tool("ffmpeg"), "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                        "-i", f"anoisesrc=c=pink:a=0.3:r=48000:d={seconds}",
                        "-af", f"volume='if({quiet},0,1)':eval=frame",
                        "-ac", "1", "-c:a", "aac", "-b:a", "64k", str(target)], check=True)
    return target


def converted(source: Path, name: str, *arguments: str) -> Path:
    """`source` made into another format by ffmpeg with `arguments`, named `name`."""
    target = _recordings() / name
    if not target.exists():
        subprocess.run([_tool("ffmpeg"), "-nostdin", "-loglevel", "error", "-y", "-i", str(source),
                        *arguments, str(target)], check=True)
    return target


@dataclass
class Result:
    code: int
    stdout: str
    stderr: str

    @property
    def progress(self) -> list[tuple[str, float]]:
        lines = []
        for line in self.stdout.splitlines():
            item = json.loads(line)
            lines.append((item["stage"], item["progress"]))
        return lines

    @property
    def stages(self) -> list[str]:
        seen: list[str] = []
        for stage, _ in self.progress:
            if not seen or seen[-1] != stage:
                seen.append(stage)
        return seen

    @property
    def last_error_line(self) -> str:
        lines = [line for line in self.stderr.split("\n") if line.strip()]
        return lines[-1] if lines else ""


class EngineCase(unittest.TestCase):
    """A meeting folder, a home of its own and the stand-in services for each test."""

    key = "sk-test-9f8e7d6c5b4a"

    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="scribe-test-"))
        self.addCleanup(shutil.rmtree, self.root, True)
        self.folder = self.root / "meeting"
        self.folder.mkdir()
        self.home = self.root / "home"
        self.home.mkdir()
        self.service = Service().start()
        self.addCleanup(self.service.stop)

    def environment(self, **changes: Optional[str]) -> dict[str, str]:
        env = {k: v for k, v in os.environ.items() if k in _KEEP}
        env.update({
            "HOME": str(self.home),
            "SCRIBE_ASR": "cloud",
            "SCRIBE_LANGUAGE": "auto",
            "TALVOREN_CLOUD_URL": self.service.url,
            "OPENAI_BASE_URL": self.service.url + "/v1",
            "OPENAI_API_KEY": self.key,
            "SCRIBE_MODEL": "test-model",
            "SCRIBE_SUMMARY_LANGUAGE": "Russian",
            "SCRIBE_SUMMARY_DETAIL": "normal",
            "SCRIBE_HTTP_RETRIES": "0",
            "SCRIBE_HTTP_RETRY_DELAY": "0.05",
            "SCRIBE_HTTP_TIMEOUT": "20",
            "PYTHONDONTWRITEBYTECODE": "1",
        })
        for name, value in changes.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def run_engine(self, source, *arguments: str, env: Optional[dict[str, str]] = None,
                   timeout: float = 120) -> Result:
        command = [sys.executable, "scribe.py", str(source), "--out", str(self.folder), *arguments]
        done = subprocess.run(command, cwd=ENGINE, env=env or self.environment(), capture_output=True,
                              text=True, encoding="utf-8", timeout=timeout, stdin=subprocess.DEVNULL)
        return Result(done.returncode, done.stdout, done.stderr)

    def segments(self) -> list[dict]:
        return json.loads((self.folder / "segments.json").read_text(encoding="utf-8"))

    def summary(self) -> dict:
        return json.loads((self.folder / "summary.json").read_text(encoding="utf-8"))

    def assertSucceeded(self, result: Result):
        self.assertEqual(result.code, 0, result.stderr)
        self.assertTrue((self.folder / "meeting.md").exists())

    def assertFailedWith(self, result: Result, kind: str):
        self.assertNotEqual(result.code, 0, result.stdout)
        self.assertEqual(result.last_error_line, failure_table()[kind][0], result.stderr)
        self.assertFalse((self.folder / "meeting.md").exists())
        self.assertEqual([p for p in self.folder.iterdir() if p.name.startswith(".")], [])

    def assertNoSecret(self, result: Result, *secrets: str):
        for secret in (self.key, *secrets):
            self.assertNotIn(secret, result.stdout)
            self.assertNotIn(secret, result.stderr)
