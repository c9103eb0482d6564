"""The transcript as the engine builds it, and its `segments.json` form.

Recognisers differ in shape: the cloud answer carries its words beside the segments, the
local recogniser inside them. Both end up here as `Segment`s with their own `Word`s, cleaned
so that the application's strict reader accepts every element: numbers where times belong,
no segment that ends before it starts, nothing beyond the audio's end.

A `segments.json` already in the meeting folder is the person's: the application rewrites it
with their corrections, merges and names. It is read back here only to be summarised, never
to be written again, and read more leniently than the application reads it, so that a file
the application takes for a transcript is never taken here for none.
"""

from __future__ import annotations

import errno
import json
import math
import os
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Iterable, Optional

from .failures import fail
from .files import read_regular

# The application reads no larger transcript; it puts a larger one aside before a run.
SEGMENTS_LIMIT = 64 << 20


@dataclass
class Word:
    word: str
    start: Optional[float] = None
    end: Optional[float] = None


@dataclass
class Segment:
    start: float
    end: float
    text: str
    speaker: Optional[str] = None
    words: list[Word] = field(default_factory=list)
    # Acoustic speaker hint from the recogniser itself (a cloud service may diarize).
    voice: Optional[str] = None


def number(value: Any) -> Optional[float]:
    """A finite JSON number, or None (booleans are not numbers here)."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return None
    value = float(value)
    return value if math.isfinite(value) else None


def attach_words(segments: list[Segment], words: Iterable[Word]) -> None:
    """Hands each word to the last segment that starts at or before the word's middle."""
    if not segments:
        return
    j = 0
    for w in sorted((w for w in words if w.start is not None), key=lambda w: w.start):
        end = w.end if w.end is not None else w.start
        middle = (w.start + end) / 2
        while j + 1 < len(segments) and middle >= segments[j + 1].start:
            j += 1
        segments[j].words.append(w)


def tidy(segments: list[Segment], duration: Optional[float]) -> list[Segment]:
    """Orders, clamps and trims the segments; drops those that hold nothing."""
    limit = duration if duration and duration > 0 else None

    def clamp(t: Optional[float]) -> Optional[float]:
        if t is None:
            return None
        t = max(0.0, t)
        return min(t, limit) if limit is not None else t

    result: list[Segment] = []
    for seg in sorted(segments, key=lambda s: s.start):
        seg.start = clamp(seg.start) or 0.0
        seg.end = max(seg.start, clamp(seg.end) or 0.0)
        seg.text = seg.text.strip()
        kept: list[Word] = []
        for w in seg.words:
            text = w.word.strip()
            if not text:
                continue
            start, end = clamp(w.start), clamp(w.end)
            if start is not None and end is not None and end < start:
                end = start
            kept.append(Word(text, start, end))
        seg.words = kept
        if not seg.text and not seg.words:
            continue
        if not seg.text:
            seg.text = " ".join(w.word for w in seg.words)
        result.append(seg)
    return result


def _time(t: float) -> float:
    return round(t, 3)


def to_json(segments: list[Segment]) -> bytes:
    items = []
    for seg in segments:
        item: dict[str, Any] = {"start": _time(seg.start), "end": _time(seg.end), "text": seg.text}
        if seg.speaker is not None:
            item["speaker"] = seg.speaker
        words = []
        for w in seg.words:
            entry: dict[str, Any] = {"word": w.word}
            if w.start is not None:
                entry["start"] = _time(w.start)
            if w.end is not None:
                entry["end"] = _time(w.end)
            words.append(entry)
        item["words"] = words
        items.append(item)
    return json.dumps(items, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


def has_speech(segments: list[Segment]) -> bool:
    return any(seg.text.strip() for seg in segments)


def from_json(data: bytes) -> list[Segment]:
    """The segments of a `segments.json`, words left out: what a summary and `meeting.md` need.
    Raises ValueError when the file holds no list of segments."""
    items = json.loads(data.decode("utf-8-sig", errors="replace"), strict=False)
    if not isinstance(items, list):
        raise ValueError("not a list")
    segments = []
    for item in items:
        if not isinstance(item, dict):
            raise ValueError("an element is not an object")
        start, text, speaker = number(item.get("start")), item.get("text"), item.get("speaker")
        if start is None or not isinstance(text, str):
            raise ValueError("an element has no start or text")
        if speaker is not None and not isinstance(speaker, str):
            raise ValueError("a speaker is not a string")
        end = number(item.get("end"))
        segments.append(Segment(start, end if end is not None else start, text, speaker))
    return segments


def read_kept(path: Path) -> Optional[list[Segment]]:
    """The transcript already at `path`, or None when there is none. A file that is there and
    does not read fails the run: it may hold what the person made, so nothing is written over it.
    A link to nothing is no transcript, as the application sees it too."""
    if not os.path.exists(path):
        return None
    try:
        data = read_regular(path, SEGMENTS_LIMIT)
    except OSError as error:
        if error.errno == errno.ENOENT:
            return None
        raise fail("unreadable_transcript", f"{path.name}: {error.strerror or error}") from None
    try:
        return from_json(data)
    except (ValueError, RecursionError) as error:
        raise fail("unreadable_transcript", f"{path.name}: {error}") from None
