"""The audio stage: one `ffmpeg` pass over the source makes both the playback file and the
recogniser's input, a 16 kHz mono WAV whose length is known to the sample.

A source that is already AAC in an MP4 file (what the recorder writes, and most call
recordings) has its stream copied into the playback file as it is; only other sources are
encoded, which for an hour of sound is the difference between a second and half a minute.

`ffmpeg` is always given an argument list (never a shell) and an absolute source path, so a
file name can neither start an option nor name one of ffmpeg's protocols. Long recordings go
to the cloud in pieces cut at their quietest moment near each boundary, so no word is cut in
two where that can be avoided; the cuts can be made, and the pieces encoded, while the WAV is
still being written.
"""

from __future__ import annotations

import array
import os
import shutil
import subprocess
import sys
import tempfile
import wave
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Optional

from .failures import EngineFailure, fail
from .files import is_regular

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


Follow = Callable[[Path, float], None]


def prepare(source: str, work: Path, follow: Optional[Follow] = None) -> Audio:
    """The playback file and the WAV. While ffmpeg writes them, `follow` is given the WAV and
    the seconds of it written so far, every tenth of a second or so, so that work on the
    beginning of a long recording can start before its end is decoded."""
    path = os.path.abspath(source)
    if not os.path.exists(path):
        raise fail("missing_file", f"recording: {path}")
    if os.path.isdir(path):
        raise fail("unreadable_audio", f"recording is a folder: {path}")
    # A FIFO or a device would keep ffmpeg, and this run, waiting for ever.
    if not is_regular(path):
        raise fail("not_regular", f"recording: {path}")
    if not os.access(path, os.R_OK):
        raise fail("unreadable_permission", f"recording: {path}")
    ffmpeg = find_ffmpeg()
    playback, wav = work / "audio.m4a", work / "input.wav"
    codec = ["-c:a", "copy"] if can_copy(ffmpeg, path) else ["-ac", "1", "-c:a", "aac", "-b:a", "64k"]
    args = [
        ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", path,
        "-map", "0:a:0", "-vn", *codec, "-movflags", "+faststart", "-f", "mp4", str(playback),
        "-map", "0:a:0", "-vn", "-ac", "1", "-ar", str(RATE), "-c:a", "pcm_s16le", "-f", "wav", str(wav),
    ]
    result = _run(args) if follow is None else _run_following(args, wav, follow)
    if result.returncode != 0 or not wav.exists() or not playback.exists():
        raise _ffmpeg_failure(result.stderr)
    return Audio(playback, wav, wav_duration(wav))


def _run_following(args: list[str], wav: Path, follow: Follow) -> subprocess.CompletedProcess:
    # Error output goes to a file: a pipe that nobody reads while following could fill up
    # and stall ffmpeg.
    with tempfile.TemporaryFile() as errors:
        child = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors)
        try:
            while True:
                try:
                    child.wait(timeout=0.1)
                    break
                except subprocess.TimeoutExpired:
                    follow(wav, written_seconds(wav))
        except BaseException:
            child.kill()
            child.wait()
            raise
        errors.seek(0)
        return subprocess.CompletedProcess(args, child.returncode, None, errors.read())


def _data_offset(head: bytes) -> Optional[int]:
    """Where the samples of a WAV start, from the chunks of its first bytes."""
    if head[:4] != b"RIFF" or head[8:12] != b"WAVE":
        return None
    at = 12
    while at + 8 <= len(head):
        kind, size = head[at:at + 4], int.from_bytes(head[at + 4:at + 8], "little")
        if kind == b"data":
            return at + 8
        at += 8 + size + (size & 1)
    return None


def written_seconds(wav: Path) -> float:
    """How much of a WAV that ffmpeg is still writing can be read. ffmpeg writes the samples in
    order and only fixes the sizes in the header at the end, so every whole sample below the
    file's present end is final."""
    try:
        with open(wav, "rb") as stream:
            head = stream.read(4096)
            size = os.fstat(stream.fileno()).st_size
    except OSError:
        return 0.0
    offset = _data_offset(head)
    if offset is None:
        return 0.0
    return max(0, size - offset) // 2 / RATE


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


class Planner:
    """Consecutive (start, end) pieces of about `length` seconds covering the whole recording,
    each cut at the quietest moment near its planned end. It cuts as far as the WAV is written,
    while ffmpeg still writes it, and finishes once its length is known; a cut only ever looks
    at sound already written, so the pieces are the same however the writing went."""

    def __init__(self, length: float, reach: float = 15.0):
        self.length = length
        self.reach = min(reach, length / 4)
        self.start = 0.0
        self.finished = False

    def advance(self, wav: Path, written: float) -> list[tuple[float, float]]:
        """The pieces that end within the first `written` seconds, not given before."""
        pieces: list[tuple[float, float]] = []
        # Beyond a piece and a quarter of it, the cut cannot be the end; and the search
        # around the planned end then lies wholly in what is written.
        if self.finished or written - self.start <= self.length * 1.25:
            return pieces
        with wave.open(str(wav), "rb") as reader:
            while written - self.start > self.length * 1.25:
                cut = _quietest(reader, self.start + self.length, self.reach)
                pieces.append((self.start, cut))
                self.start = cut
        return pieces

    def finish(self, wav: Path, duration: float) -> list[tuple[float, float]]:
        """The remaining pieces, up to the end of the recording."""
        if self.finished:
            return []
        pieces = self.advance(wav, duration)
        pieces.append((self.start, duration))
        self.finished = True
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
