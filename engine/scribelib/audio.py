"""The audio stage: one `ffmpeg` pass over the source makes both the playback file and the
recogniser's input, a 16 kHz mono WAV whose length is known to the sample.

`ffmpeg` is always given an argument list (never a shell) and an absolute source path, so a
file name can neither start an option nor name one of ffmpeg's protocols. Long recordings go
to the cloud in pieces cut at their quietest moment near each boundary, so no word is cut in
two where that can be avoided.
"""

from __future__ import annotations

import array
import os
import shutil
import subprocess
import sys
import wave
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

from .failures import EngineFailure, fail

RATE = 16000


@dataclass
class Audio:
    playback: Path  # AAC in MP4, for the meeting folder's audio.m4a
    wav: Path  # 16 kHz mono 16-bit PCM
    duration: float


def find_ffmpeg() -> str:
    found = shutil.which("ffmpeg")
    if not found:
        raise fail("no_converter", "ffmpeg was not found on PATH")
    return found


def _run(args: list[str]) -> subprocess.CompletedProcess:
    return subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, check=False)


def _ffmpeg_failure(stderr: bytes) -> EngineFailure:
    text = stderr.decode("utf-8", "replace")
    lines = [line for line in text.splitlines() if line.strip()][-5:]
    if "no space left" in text.lower():
        return fail("no_space", *lines)
    return fail("unreadable_audio", *lines)


def prepare(source: str, work: Path) -> Audio:
    path = os.path.abspath(source)
    if not os.path.exists(path):
        raise fail("missing_file", f"recording: {path}")
    if os.path.isdir(path):
        raise fail("unreadable_audio", f"recording is a folder: {path}")
    if not os.access(path, os.R_OK):
        raise fail("unreadable_permission", f"recording: {path}")
    ffmpeg = find_ffmpeg()
    playback, wav = work / "audio.m4a", work / "input.wav"
    result = _run([
        ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", path,
        "-map", "0:a:0", "-vn", "-ac", "1", "-c:a", "aac", "-b:a", "64k",
        "-movflags", "+faststart", "-f", "mp4", str(playback),
        "-map", "0:a:0", "-vn", "-ac", "1", "-ar", str(RATE), "-c:a", "pcm_s16le", "-f", "wav", str(wav),
    ])
    if result.returncode != 0 or not wav.exists() or not playback.exists():
        raise _ffmpeg_failure(result.stderr)
    return Audio(playback, wav, wav_duration(wav))


def wav_duration(wav: Path) -> float:
    try:
        with wave.open(str(wav), "rb") as reader:
            return reader.getnframes() / float(reader.getframerate())
    except (wave.Error, EOFError) as error:
        raise fail("unreadable_audio", f"converted audio: {error}") from None


def _quietest(reader: wave.Wave_read, around: float, reach: float, window: float = 0.05) -> float:
    """The start of the quietest window within `reach` seconds of `around`."""
    rate = reader.getframerate()
    first = max(0, int((around - reach) * rate))
    last = min(reader.getnframes(), int((around + reach) * rate))
    if last <= first:
        return around
    reader.setpos(first)
    samples = array.array("h")
    samples.frombytes(reader.readframes(last - first))
    if sys.byteorder == "big":
        samples.byteswap()
    step = max(1, int(window * rate))
    best, best_energy = around, None
    for offset in range(0, len(samples) - step + 1, step):
        chunk = samples[offset:offset + step]
        energy = sum(s * s for s in chunk[::4])
        centre = (first + offset + step / 2) / rate
        # Among equally quiet windows, the one nearest the planned boundary.
        key = (energy, abs(centre - around))
        if best_energy is None or key < best_energy:
            best, best_energy = centre, key
    return best


def plan_pieces(wav: Path, duration: float, length: float, reach: float = 15.0) -> list[tuple[float, float]]:
    """Consecutive (start, end) pieces of about `length` seconds covering the whole recording."""
    if duration <= length * 1.25:
        return [(0.0, duration)]
    pieces: list[tuple[float, float]] = []
    start = 0.0
    with wave.open(str(wav), "rb") as reader:
        while duration - start > length * 1.25:
            planned = start + length
            cut = _quietest(reader, planned, min(reach, length / 4))
            pieces.append((start, cut))
            start = cut
    pieces.append((start, duration))
    return pieces


def encode_piece(wav: Path, start: float, end: float, target: Path) -> Path:
    """One piece of the recogniser's input as compact AAC for upload."""
    result = _run([
        find_ffmpeg(), "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
        "-ss", f"{start:.3f}", "-t", f"{max(0.01, end - start):.3f}", "-i", str(wav),
        "-ac", "1", "-c:a", "aac", "-b:a", "48k", "-f", "mp4", str(target),
    ])
    if result.returncode != 0 or not target.exists():
        raise _ffmpeg_failure(result.stderr)
    return target


def read_samples(wav: Path) -> Optional[array.array]:
    try:
        with wave.open(str(wav), "rb") as reader:
            samples = array.array("h")
            samples.frombytes(reader.readframes(reader.getnframes()))
    except (OSError, wave.Error, EOFError):
        return None
    if sys.byteorder == "big":
        samples.byteswap()
    return samples
