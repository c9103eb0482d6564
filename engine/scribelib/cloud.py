"""Recognition by the cloud service: an OpenAI-compatible speech-to-text endpoint.

Each piece of the recording is posted to <base>/v1/audio/transcriptions as a multipart form
asking for verbose JSON with segment and word times; pieces are encoded and sent side by side
(pieces.py), at most three at the service at once, the first ones while the rest of the
recording is still being decoded. The answer is checked before anything is kept: segments
need numbers for times and text for text, words likewise. A service that diarizes may mark
its segments with a "speaker"; that is kept as a voice hint.
"""

from __future__ import annotations

import os
import wave
from pathlib import Path
from typing import Any, Callable, Optional

from . import audio as audio_stage
from . import web
from .failures import EngineFailure, cloud_unavailable, fail, one_line
from .pieces import Children, SideBySide
from .transcript import Segment, Word, attach_words, number

PIECE_SECONDS = 600.0


def endpoint(base: str) -> str:
    return base.rstrip("/") + "/v1/audio/transcriptions"


def piece_seconds() -> float:
    try:
        return max(30.0, float(os.environ.get("SCRIBE_PIECE_SECONDS", PIECE_SECONDS)))
    except ValueError:
        return PIECE_SECONDS


class Recognition:
    """Recognition of one recording, begun while the audio stage is still decoding it: `follow`
    is given the growing WAV, and pieces that lie wholly in what is written are encoded and
    sent at once. `transcribe` adds the rest once the recording's length is known and waits
    for every answer; `stop` ends whatever is still running (always call it)."""

    def __init__(self, work: Path, base: str, key: Optional[str], language: Optional[str],
                 prompt: str, note: Callable[[str], None]):
        self._work, self._base, self._key = work, base, key
        self._language, self._prompt = language, prompt
        # A bad address fails at transcription, after the audio, as a run without early work would;
        # the built-in address, under .invalid, names no service at all and fails at once.
        if web.never_resolves(base):
            raise fail("no_cloud_service", f"TALVOREN_CLOUD_URL: {web.host_of(base)}")
        self._url = endpoint(base) if web.is_http_url(base) else None
        self._planner = audio_stage.Planner(piece_seconds())
        self._pieces: list[tuple[float, float]] = []
        self._wav: Optional[Path] = None
        self._side_by_side: SideBySide[list[Segment]] = SideBySide(self._prepare, self._send, note)

    def follow(self, wav: Path, written: float) -> None:
        if self._url is None:
            return
        try:
            pieces = self._planner.advance(wav, written)
        except (OSError, EOFError, wave.Error):
            # Starting early only saves time: what cannot be cut now is cut once the WAV is whole.
            return
        self._add(wav, pieces)

    def transcribe(self, audio: audio_stage.Audio, progress: Callable[[float], None]) -> list[Segment]:
        if self._url is None:
            raise fail("bad_cloud_address", f"TALVOREN_CLOUD_URL: {self._base!r}")
        self._add(audio.wav, self._planner.finish(audio.wav, audio.duration))
        answers = self._side_by_side.wait(progress)
        return [seg for answer in answers for seg in answer]

    def stop(self) -> None:
        self._side_by_side.stop()

    def _add(self, wav: Path, pieces: list[tuple[float, float]]) -> None:
        self._wav = wav
        for piece in pieces:
            self._pieces.append(piece)
            self._side_by_side.add()

    def _prepare(self, index: int, children: Children) -> Path:
        start, end = self._pieces[index]
        target = self._work / f"chunk-{index:03d}.m4a"
        return audio_stage.encode_piece(self._wav, start, end, target, children.run)

    def _send(self, index: int, piece: Path, note: Callable[[str], None]) -> list[Segment]:
        data = piece.read_bytes()
        piece.unlink(missing_ok=True)
        segments = parse_answer(_request(self._url, data, self._key, self._language, self._prompt, note))
        start = self._pieces[index][0]
        for seg in segments:
            seg.start += start
            seg.end += start
            for w in seg.words:
                w.start = None if w.start is None else w.start + start
                w.end = None if w.end is None else w.end + start
        return segments


def _request(url: str, data: bytes, key: Optional[str], language: Optional[str], prompt: str,
             note: Callable[[str], None]) -> Any:
    fields = [
        ("model", os.environ.get("SCRIBE_CLOUD_MODEL") or "whisper-1"),
        ("response_format", "verbose_json"),
        ("timestamp_granularities[]", "segment"),
        ("timestamp_granularities[]", "word"),
    ]
    if language:
        fields.append(("language", language))
    if prompt:
        fields.append(("prompt", prompt))
    body, content_type = web.multipart(fields, "file", "audio.m4a", "audio/mp4", data)
    headers = {"Content-Type": content_type, "Accept": "application/json"}
    if key:
        headers["Authorization"] = f"Bearer {key}"
    try:
        response = web.post(url, body, headers, on_retry=lambda why: note(f"recognition: {why}"))
    except web.Unreachable as error:
        raise fail("recognition_timeout" if error.timed_out else "recognition_network",
                   f"recognition service: {error.reason}") from None
    if response.status != 200:
        raise _status_failure(response)
    try:
        return response.json()
    except (ValueError, UnicodeDecodeError):
        raise fail("bad_recognition_answer", "recognition answer is not JSON") from None


def _status_failure(response: web.Response) -> EngineFailure:
    code, message = web.error_detail(response)
    detail = f"recognition service: HTTP {response.status} {one_line(code)} {one_line(message)}".strip()
    status = response.status
    if code == "upstream_error":
        return fail("recognition_upstream", detail)
    if status == 401:
        return fail("recognition_key", detail)
    if status == 402:
        return fail("recognition_payment", detail)
    if status == 429:
        return fail("recognition_rate_limit", detail)
    if 500 <= status <= 599:
        return EngineFailure(cloud_unavailable(status), [detail])
    text = one_line(message or code or "no details", 200)
    return EngineFailure(f"Сервис распознавания ответил HTTP {status}: {text}", [detail])


def parse_answer(answer: Any) -> list[Segment]:
    """Segments with their words from a verbose_json answer; raises on any malformed member."""
    if not isinstance(answer, dict):
        raise fail("bad_recognition_answer", "recognition answer is not an object")
    raw_segments = answer.get("segments")
    raw_words = answer.get("words")
    text = answer.get("text")
    if raw_segments is not None and not isinstance(raw_segments, list):
        raise fail("bad_recognition_answer", "segments is not a list")
    if raw_words is not None and not isinstance(raw_words, list):
        raise fail("bad_recognition_answer", "words is not a list")
    if text is not None and not isinstance(text, str):
        raise fail("bad_recognition_answer", "text is not a string")

    segments: list[Segment] = []
    inner_words = False
    for item in raw_segments or []:
        seg = _segment(item)
        inner_words = inner_words or bool(seg.words)
        segments.append(seg)
    loose = [_word(item) for item in raw_words or []]
    if not segments and (loose or (text or "").strip()):
        times = [t for w in loose for t in (w.start, w.end) if t is not None]
        duration = number(answer.get("duration"))
        end = max(times) if times else (duration or 0.0)
        segments = [Segment(min(times) if times else 0.0, end, text or " ".join(w.word for w in loose))]
    if loose and not inner_words:
        attach_words(segments, loose)
    return segments


def _segment(item: Any) -> Segment:
    if not isinstance(item, dict):
        raise fail("bad_recognition_answer", "a segment is not an object")
    start, end, text = number(item.get("start")), number(item.get("end")), item.get("text")
    if start is None or end is None or not isinstance(text, str):
        raise fail("bad_recognition_answer", "a segment lacks start, end or text")
    words = item.get("words")
    if words is not None and not isinstance(words, list):
        raise fail("bad_recognition_answer", "a segment's words are not a list")
    speaker = item.get("speaker")
    return Segment(start, end, text, words=[_word(w) for w in words or []],
                   voice=str(speaker) if isinstance(speaker, (str, int)) and not isinstance(speaker, bool) else None)


def _word(item: Any) -> Word:
    if not isinstance(item, dict) or not isinstance(item.get("word"), str):
        raise fail("bad_recognition_answer", "a word lacks its text")
    start, end = item.get("start"), item.get("end")
    if (start is not None and number(start) is None) or (end is not None and number(end) is None):
        raise fail("bad_recognition_answer", "a word's times are not numbers")
    return Word(item["word"], number(start), number(end))
