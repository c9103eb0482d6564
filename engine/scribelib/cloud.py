"""Recognition by the cloud service: an OpenAI-compatible speech-to-text endpoint.

Each piece of the recording is posted to <base>/v1/audio/transcriptions as a multipart form
asking for verbose JSON with segment and word times; pieces are encoded and sent side by side
(pieces.py), at most three at the service at once. The answer is checked before anything
is kept: segments need numbers for times and text for text, words likewise. A service that
diarizes may mark its segments with a "speaker"; that is kept as a voice hint.
"""

from __future__ import annotations

import os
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


def transcribe(audio: audio_stage.Audio, work: Path, base: str, key: Optional[str],
               language: Optional[str], prompt: str,
               progress: Callable[[float], None], note: Callable[[str], None]) -> list[Segment]:
    if not web.is_http_url(base):
        raise fail("bad_cloud_address", f"TALVOREN_CLOUD_URL: {base!r}")
    url = endpoint(base)
    try:
        length = float(os.environ.get("SCRIBE_PIECE_SECONDS", PIECE_SECONDS))
    except ValueError:
        length = PIECE_SECONDS
    pieces = audio_stage.plan_pieces(audio.wav, audio.duration, max(30.0, length))

    def prepare(index: int, children: Children) -> Path:
        start, end = pieces[index]
        return audio_stage.encode_piece(audio.wav, start, end, work / f"piece-{index:03d}.m4a", children.run)

    def send(index: int, piece: Path, note: Callable[[str], None]) -> list[Segment]:
        data = piece.read_bytes()
        piece.unlink(missing_ok=True)
        segments = parse_answer(_request(url, data, key, language, prompt, note))
        start = pieces[index][0]
        for seg in segments:
            seg.start += start
            seg.end += start
            for w in seg.words:
                w.start = None if w.start is None else w.start + start
                w.end = None if w.end is None else w.end + start
        return segments

    answers = SideBySide(len(pieces), prepare, send, note).run(progress)
    return [seg for answer in answers for seg in answer]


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
