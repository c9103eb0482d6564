"""The audio stage: one `ffmpeg` pass over the source makes both the playback file and the
recogniser's input, a 16 kHz mono WAV whose length is known to the sample.

A source that is already AAC in an MP4 file (what the recorder writes, and most call
recordings) has its stream copied into the playback file as it is; only other sources are
encoded, which for an hour of sound is the difference between a second and half a minute.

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
from typing import Callable, Optional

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


# What every AAC player opens: mono or stereo at one of the usual rates.
PLAYABLE_RATES = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}
PLAYABLE_LAYOUTS = {"mono", "stereo"}


def _is_mp4(path: str) -> bool:
    try:
        with open(path, "rb") as stream:
            head = stream.read(12)
    except OSError:
        return False
    return len(head) == 12 and head[4:8] == b"ftyp"


def stream_header(ffmpeg: str, path: str) -> dict[str, str]:
    """What ffmpeg says of the source's first audio stream, from the header of its frame
    checksum format: machine-readable, and from the stream itself rather than from a listing
    that also prints the file's name and tags."""
    result = subprocess.run([
        ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-i", path,
        "-map", "0:a:0", "-c", "copy", "-frames:a", "1", "-f", "framecrc", "-",
    ], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    if result.returncode != 0:
        return {}
    header: dict[str, str] = {}
    for line in result.stdout.decode("utf-8", "replace").splitlines():
        name, colon, value = line.partition(":")
        if line.startswith("#") and colon and name.endswith(" 0"):
            header[name[1:-2].strip()] = value.strip()
    return header


def can_copy(ffmpeg: str, path: str) -> bool:
    """Whether the source's first audio stream can become the playback file without encoding."""
    if not _is_mp4(path):
        return False
    header = stream_header(ffmpeg, path)
    try:
        rate = int(header.get("sample_rate", ""))
    except ValueError:
        return False
    return (header.get("codec_id") == "aac" and rate in PLAYABLE_RATES
            and header.get("channel_layout_name") in PLAYABLE_LAYOUTS)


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
    encoded = ["-ac", "1", "-c:a", "aac", "-b:a", "64k"]
    # Should the copy be refused after all (a stream the MP4 writer will not take as it is),
    # the source is encoded like any other.
    attempts = [["-c:a", "copy"], encoded] if can_copy(ffmpeg, path) else [encoded]
    for playback_codec in attempts:
        result = _run([
            ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", path,
            "-map", "0:a:0", "-vn", *playback_codec, "-movflags", "+faststart", "-f", "mp4", str(playback),
            "-map", "0:a:0", "-vn", "-ac", "1", "-ar", str(RATE), "-c:a", "pcm_s16le", "-f", "wav", str(wav),
        ])
        if result.returncode == 0 and wav.exists() and playback.exists():
            return Audio(playback, wav, wav_duration(wav))
    raise _ffmpeg_failure(result.stderr)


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


def encode_piece(wav: Path, start: float, end: float, target: Path,
                 run: Callable[[list[str]], subprocess.CompletedProcess] = _run) -> Path:
    """One piece of the recogniser's input as compact AAC for upload. The encoder's fast coder
    takes a third of the default coder's time, and 48 kb/s for 16 kHz speech leaves it ample
    quality for recognition."""
    result = run([
        find_ffmpeg(), "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
        "-ss", f"{start:.3f}", "-t", f"{max(0.01, end - start):.3f}", "-i", str(wav),
        "-ac", "1", "-c:a", "aac", "-aac_coder", "fast", "-b:a", "48k", "-f", "mp4", str(target),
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
