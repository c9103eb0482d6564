"""Who said what: the call's speaker timeline first, acoustic diarization where it is silent.

The recorder leaves `speakers.json` in a meeting folder recorded from a call: the user's own
voice as heard by the microphone (`mic` spans, the user's call name in `me`) and the other
participants' speaking turns as the browser showed them (`speaking`, by display name). Those
name their speakers outright, so they come first. An acoustic diarization, when there is one,
fills what the timeline leaves open; a cluster that mostly coincides with one named speaker
takes that name. Every word is judged on its own, so a segment in which the speaker changes is
split there, provided the change is more than a stray word.

Named speakers carry their name as their label; everyone else is SPEAKER_00, SPEAKER_01, … in
order of first appearance.
"""

from __future__ import annotations

import bisect
import json
import os
import re
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Iterable, Optional

from .files import read_regular
from .transcript import Segment, Word, number
from .words import word_spans

# Ten hours of turns and voice spans are far below this; a larger file is not read.
TIMELINE_LIMIT = 32 << 20

# Browser speaking indicators lag and flicker; microphone spans are measured from the audio.
PARTICIPANT_PAD = 0.5
OWN_PAD = 0.15
ACOUSTIC_PAD = 0.1
# A run of another speaker inside a segment shorter than both of these is taken for noise.
STRAY_WORDS = 2
STRAY_SECONDS = 0.6
ANONYMOUS = re.compile(r"SPEAKER_\d+")


@dataclass
class Timeline:
    speaking: list[tuple[str, float, float]]
    self_muted: list[tuple[float, float]]
    me: Optional[str]
    mic: list[tuple[float, float]]
    call: list[tuple[float, float]]


def _span_list(value: Any, with_speaker: bool = False) -> list:
    if not isinstance(value, list):
        raise ValueError("not a list")
    spans = []
    for item in value:
        if not isinstance(item, dict):
            raise ValueError("not an object")
        start, end = number(item.get("start")), number(item.get("end"))
        if start is None or end is None:
            raise ValueError("start or end missing")
        if with_speaker:
            speaker = item.get("speaker")
            if not isinstance(speaker, str):
                raise ValueError("speaker missing")
            spans.append((speaker, start, end))
        else:
            spans.append((start, end))
    return spans


def decode_timeline(data: Any) -> Timeline:
    if not isinstance(data, dict):
        raise ValueError("not an object")
    me = data.get("me")
    if me is not None and not isinstance(me, str):
        raise ValueError("me is not text")
    return Timeline(
        speaking=_span_list(data.get("speaking"), with_speaker=True),
        self_muted=_span_list(data.get("selfMuted")),
        me=me,
        mic=_span_list(data.get("mic")),
        call=_span_list(data.get("call")),
    )


def read_timeline(path: Path) -> tuple[Optional[Timeline], str]:
    """The timeline, or None with the reason it is not used."""
    if not os.path.lexists(path):
        return None, ""
    try:
        return decode_timeline(json.loads(read_regular(path, TIMELINE_LIMIT).decode("utf-8"))), ""
    except (OSError, UnicodeDecodeError, ValueError) as error:
        return None, f"speakers.json ignored: {error}"


@dataclass
class Voice:
    key: str
    label: Optional[str]  # None: anonymous
    rank: int  # the lower wins a tie
    spans: list[tuple[float, float]] = field(default_factory=list)
    _starts: list[float] = field(default_factory=list, repr=False)

    def prepared(self, pad: float) -> "Voice":
        merged: list[tuple[float, float]] = []
        for start, end in sorted((s - pad, e + pad) for s, e in self.spans if e >= s):
            if merged and start <= merged[-1][1]:
                merged[-1] = (merged[-1][0], max(merged[-1][1], end))
            else:
                merged.append((start, end))
        self.spans = merged
        self._starts = [s for s, _ in merged]
        return self

    def overlap(self, start: float, end: float) -> float:
        total = 0.0
        k = bisect.bisect_left(self._starts, end) - 1
        while k >= 0 and self.spans[k][1] > start:
            total += min(end, self.spans[k][1]) - max(start, self.spans[k][0])
            k -= 1
        return total


def timeline_voices(timeline: Timeline) -> list[Voice]:
    me = timeline.me
    own = list(timeline.mic)
    others: dict[str, list[tuple[float, float]]] = {}
    for name, start, end in sorted(timeline.speaking, key=lambda turn: turn[1]):
        if me is not None and name == me:
            own.append((start, end))
        else:
            others.setdefault(name, []).append((start, end))
    voices = []
    if own:
        voices.append(Voice("own", me or None, 0, own).prepared(OWN_PAD))
    for name, spans in others.items():
        voices.append(Voice("call:" + name, name or None, 1, spans).prepared(PARTICIPANT_PAD))
    return voices


def acoustic_voices(turns: Iterable[tuple[float, float, str]]) -> list[Voice]:
    by_label: dict[str, list[tuple[float, float]]] = {}
    for start, end, label in turns:
        by_label.setdefault(str(label), []).append((start, end))
    return [Voice("voice:" + label, None, 2, spans).prepared(ACOUSTIC_PAD) for label, spans in by_label.items()]


def hinted_voices(segments: list[Segment]) -> list[Voice]:
    """The recogniser's own speaker marks, as voices spanning their segments."""
    return acoustic_voices((s.start, s.end, s.voice) for s in segments if s.voice is not None)


@dataclass
class Unit:
    start: float
    end: float
    word: Optional[int]  # index into the segment's words; None for a segment without words

    @property
    def length(self) -> float:
        return max(0.0, self.end - self.start)


def _units(seg: Segment) -> list[Unit]:
    units = []
    for i, w in enumerate(seg.words):
        if w.start is None and w.end is None:
            continue
        start = w.start if w.start is not None else w.end
        end = w.end if w.end is not None else start + 0.2
        units.append(Unit(start, max(end, start + 0.01), i))
    if not units:
        units.append(Unit(seg.start, max(seg.end, seg.start + 0.01), None))
    return units


def _best(voices: list[Voice], unit: Unit) -> Optional[Voice]:
    best, best_key = None, None
    for voice in voices:
        amount = voice.overlap(unit.start, unit.end)
        if amount <= 0:
            continue
        key = (-amount, voice.rank)
        if best_key is None or key < best_key:
            best, best_key = voice, key
    return best


def coverage(segments: list[Segment], voices: list[Voice]) -> float:
    """Share of the speech time that the given voices account for."""
    total = covered = 0.0
    for seg in segments:
        for unit in _units(seg):
            total += unit.length
            if _best(voices, unit) is not None:
                covered += unit.length
    return covered / total if total else 0.0


def assign(segments: list[Segment], named: list[Voice], acoustic: list[Voice]) -> list[Segment]:
    """Labels every segment, splitting where the speaker changes for more than a stray word."""
    units = [_units(seg) for seg in segments]
    first = [[_best(named, u) for u in us] for us in units]
    second = [[_best(acoustic, u) for u in us] for us in units]

    # An acoustic cluster that mostly coincides with one named voice is that voice.
    votes: dict[str, dict[str, float]] = {}
    totals: dict[str, float] = {}
    for us, ns, acs in zip(units, first, second):
        for u, n, a in zip(us, ns, acs):
            if a is None:
                continue
            totals[a.key] = totals.get(a.key, 0.0) + u.length
            if n is not None:
                votes.setdefault(a.key, {})
                votes[a.key][n.key] = votes[a.key].get(n.key, 0.0) + u.length
    by_key = {v.key: v for v in named + acoustic}
    same: dict[str, Voice] = {}
    for a_key, tally in votes.items():
        n_key, weight = max(tally.items(), key=lambda item: item[1])
        if weight >= 0.6 * sum(tally.values()) and weight >= 0.3 * totals[a_key]:
            same[a_key] = by_key[n_key]

    result: list[Segment] = []
    for seg, us, ns, acs in zip(segments, units, first, second):
        keys = []
        for n, a in zip(ns, acs):
            voice = n or (same.get(a.key, a) if a is not None else None)
            keys.append(voice.key if voice else None)
        result.extend(_split(seg, us, _fill(keys)))

    labels = _labels(result, by_key)
    for seg in result:
        seg.speaker = labels[seg.speaker]
        seg.voice = None
    return result


def _fill(keys: list[Optional[str]]) -> list[Optional[str]]:
    """Units nobody claims belong to the nearest claimed unit of the segment, earlier first."""
    filled = list(keys)
    last = None
    for i, key in enumerate(filled):
        if key is None:
            filled[i] = last
        else:
            last = key
    following = None
    for i in range(len(filled) - 1, -1, -1):
        if filled[i] is None:
            filled[i] = following
        else:
            following = filled[i]
    return filled


def _runs(units: list[Unit], keys: list[Optional[str]]) -> list[tuple[Optional[str], list[int]]]:
    runs: list[tuple[Optional[str], list[int]]] = []
    for i, key in enumerate(keys):
        if runs and runs[-1][0] == key:
            runs[-1][1].append(i)
        else:
            runs.append((key, [i]))
    while len(runs) > 1:
        stray = next((r for r, (_, members) in enumerate(runs)
                      if len(members) < STRAY_WORDS
                      and sum(units[i].length for i in members) < STRAY_SECONDS), None)
        if stray is None:
            break
        into = stray - 1 if stray > 0 else 1
        key, members = runs[into]
        joined = sorted(members + runs[stray][1])
        runs[into] = (key, joined)
        del runs[stray]
        merged: list[tuple[Optional[str], list[int]]] = []
        for key, members in runs:
            if merged and merged[-1][0] == key:
                merged[-1] = (key, merged[-1][1] + members)
            else:
                merged.append((key, members))
        runs = merged
    return runs


def _split(seg: Segment, units: list[Unit], keys: list[Optional[str]]) -> list[Segment]:
    runs = _runs(units, keys)
    if len(runs) == 1 or units[0].word is None:
        seg.speaker = _heaviest(units, keys)
        return [seg]
    # Word items of each part: a run's words, plus any untimed words up to the next run.
    cuts = [units[members[0]].word for _, members in runs[1:]]
    texts = split_text(seg.text, seg.words, cuts)
    if texts is None:
        seg.speaker = _heaviest(units, keys)
        return [seg]
    parts = []
    bounds = [0] + cuts + [len(seg.words)]
    for n, (key, _) in enumerate(runs):
        words = seg.words[bounds[n]:bounds[n + 1]]
        starts = [w.start for w in words if w.start is not None]
        ends = [w.end for w in words if w.end is not None]
        start = seg.start if n == 0 else (min(starts) if starts else seg.start)
        end = seg.end if n == len(runs) - 1 else (max(ends) if ends else seg.end)
        parts.append(Segment(start, max(start, end), texts[n], key, words))
    return parts


def _heaviest(units: list[Unit], keys: list[Optional[str]]) -> Optional[str]:
    weight: dict[Optional[str], float] = {}
    for u, key in zip(units, keys):
        weight[key] = weight.get(key, 0.0) + u.length
    return max(weight.items(), key=lambda item: (item[0] is not None, item[1]))[0]


def split_text(text: str, words: list[Word], cuts: list[int]) -> Optional[list[str]]:
    """`text` cut before the word items `cuts`, or None when text and items disagree."""
    counts = [len(word_spans(w.word)) for w in words]
    spans = word_spans(text)
    if sum(counts) != len(spans):
        return None
    pieces, position = [], 0
    for cut in cuts:
        before = sum(counts[:cut])
        if before == 0 or before >= len(spans):
            return None
        end = spans[before - 1][1]
        while end < len(text) and not text[end].isspace():
            end += 1
        pieces.append(text[position:end].strip())
        position = end
    pieces.append(text[position:].strip())
    return pieces if all(pieces) else None


def _labels(segments: list[Segment], voices: dict[str, Voice]) -> dict[Optional[str], str]:
    labels: dict[Optional[str], str] = {}
    taken = {v.label for v in voices.values() if v.label}
    number = 0
    for seg in segments:
        key = seg.speaker
        if key in labels:
            continue
        voice = voices.get(key) if key is not None else None
        if voice is not None and voice.label:
            labels[key] = voice.label
            continue
        while f"SPEAKER_{number:02d}" in taken:
            number += 1
        labels[key] = f"SPEAKER_{number:02d}"
        taken.add(labels[key])
    return labels


def parse_names(text: Optional[str], labels: Iterable[str]) -> dict[str, str]:
    """label=name pairs joined by ",", as the application passes them: nothing is escaped, so
    a new pair starts only where a known label and "=" follow a comma. Known labels are the
    transcript's and every SPEAKER_<digits>; the longest that fits wins."""
    if not text:
        return {}
    known = sorted({label for label in labels if label}, key=len, reverse=True)
    anonymous = re.compile(r"SPEAKER_\d+(?==)")

    def label_at(i: int) -> Optional[int]:
        best = None
        for label in known:
            if text.startswith(label + "=", i):
                best = len(label)
                break
        match = anonymous.match(text, i)
        if match and (best is None or match.end() - i > best):
            best = match.end() - i
        return best

    starts = [0] + [i + 1 for i, ch in enumerate(text) if ch == "," and label_at(i + 1) is not None]
    names: dict[str, str] = {}
    for n, start in enumerate(starts):
        end = starts[n + 1] - 1 if n + 1 < len(starts) else len(text)
        piece = text[start:end]
        length = label_at(start)
        if length is None:
            length = piece.find("=")
            if length <= 0:
                continue
        label, name = piece[:length], piece[length + 1:]
        if label:
            names[label] = name
    return names
