#!/usr/bin/env python3
# /// script
# requires-python = ">=3.11"
# dependencies = []
# ///
"""Talvoren's meeting library for AI agents, over the Model Context Protocol on stdio.

    uv run --script server.py <library folder>
    python3 server.py <library folder>

An agent starts this program and talks to it on standard input and output, one JSON-RPC
message per line. It can list the meetings of the library, search them and read a meeting's
summary, notes and transcript. Nothing else: the program only reads, and only the meeting
files it needs (meta.json, summary.json, segments.json, notes.md of a meeting folder and
rooms.json of the library), each only where its real path lies inside the library folder. It
writes nothing, opens no connection and starts no process. Every call reads the files afresh,
so the agent always sees the library as Talvoren left it.

Both eras of the protocol are served: a request that carries its protocol version in `_meta`
is answered on its own, as the current revision wants; a client of an earlier revision opens
with `initialize` and is then served by the revision agreed there.
"""

from __future__ import annotations

import datetime as _dt
import json
import math
import os
import re
import stat
import sys
import unicodedata
import urllib.parse

# The codecs that host names of call links need, loaded with everything else at start rather
# than by the first call that meets such a link: while calls are served the program reads no
# file but the library's.
import encodings.idna  # noqa: F401
import encodings.punycode  # noqa: F401

NAME = "talvoren"
VERSION = "0.1.0"

CURRENT_REVISION = "2026-07-28"
HANDSHAKE_REVISIONS = ("2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05")
REVISIONS = (CURRENT_REVISION,) + HANDSHAKE_REVISIONS
DEFAULT_HANDSHAKE = "2025-11-25"

VERSION_KEY = "io.modelcontextprotocol/protocolVersion"
CAPABILITIES_KEY = "io.modelcontextprotocol/clientCapabilities"
SERVER_INFO_KEY = "io.modelcontextprotocol/serverInfo"

# A line longer than this is refused unread: no request of this server needs more.
LINE_LIMIT = 1 << 20
# Talvoren's own size limits for each kind of file, far above what a long meeting writes: it
# passes over a larger file (a meeting whose meta.json is larger is no meeting), and so does
# this server, so that an agent sees what the window shows.
META_LIMIT = 1 << 20
ROOMS_LIMIT = 1 << 20
SUMMARY_LIMIT = 4 << 20
NOTES_LIMIT = 4 << 20
SEGMENTS_LIMIT = 64 << 20
TRANSCRIPT_LIMIT = 100_000
SNIPPET_WIDTH = 200
SNIPPETS_PER_MEETING = 5

# Meetings are the user's private data: no shared cache may keep them.
CACHE_SCOPE = "private"
TOOLS_TTL_MS = 3_600_000
DISCOVER_TTL_MS = 3_600_000

PARSE_ERROR = -32700
INVALID_REQUEST = -32600
METHOD_NOT_FOUND = -32601
INVALID_PARAMS = -32602
INTERNAL_ERROR = -32603
UNSUPPORTED_VERSION = -32022

META_FILE = "meta.json"
SUMMARY_FILE = "summary.json"
SEGMENTS_FILE = "segments.json"
NOTES_FILE = "notes.md"
DOCUMENT_FILE = "meeting.md"
ROOMS_FILE = "rooms.json"

SERVER_INFO = {"name": NAME, "title": "Talvoren", "version": VERSION}

INSTRUCTIONS = (
    "Read-only access to the user's Talvoren meeting library: recorded calls with their "
    "transcripts, summaries (decisions, tasks, open questions) and the user's notes. Find "
    "meetings with list_meetings (newest first, by date) or search_meetings (words in titles, "
    "summaries, notes and transcripts), then read one with get_meeting (summary, tasks, "
    "participants, notes) and get_transcript (who said what and when). A meeting's id is its "
    "folder name. Summaries may name speakers by their labels, such as SPEAKER_00; the "
    "participants of get_meeting give the name for each label. Nothing can be changed "
    "through this server."
)


# ---- text ----------------------------------------------------------------------------------

# Blanks that the transcript trims from each segment: tabs and every space separator, while
# line breaks stay.
BLANKS = "\t \u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u202f\u205f\u3000"


def fold(text: str) -> str:
    """The form in which search compares text: lower case, ё read as е (and a final sigma as
    sigma). Every character stays one character, so a position in the folded text is the same
    position in the text. The dotted capital I is the one letter whose lower case is two
    characters; it reads as i."""
    if "\u0130" in text:
        text = text.replace("\u0130", "i")
    return text.lower().replace("ё", "е").replace("ς", "σ")


def _byte_fold_table() -> bytes:
    """A byte-for-byte mapping under which two UTF-8 texts that fold alike stay alike, for
    every character below U+0100 and the Cyrillic block U+0400–U+045F. It is coarse on
    purpose (it merges many letters) and serves only to rule a file out before it is parsed:
    a hit still has to be confirmed on the parsed text."""
    table = bytearray(range(256))
    for byte in range(0x41, 0x5B):
        table[byte] = byte + 0x20
    # Continuation bytes: upper and lower case of Latin-1 and Cyrillic letters differ in
    # their high bits only once the lead bytes D0 and D1 are merged.
    for byte in range(0x80, 0xC0):
        table[byte] = 0x80 | (byte & 0x0F)
    # ё (D1 91) and Ё (D0 81) must meet е (D0 B5) and Е (D0 95).
    for byte in range(0x80, 0xC0):
        if byte & 0x0F == 0x01:
            table[byte] = 0x85
    table[0xD1] = 0xD0
    return bytes(table)


BYTE_FOLD = _byte_fold_table()

# Characters outside the ranges the byte fold covers whose lower case falls inside them.
# A file holding one of them cannot be ruled out for a query that holds its lower case.
STRAY_CASES = {
    "i": "\u0130".encode(),
    "ÿ": "\u0178".encode(),
    "ß": "\u1e9e".encode(),
    "k": "\u212a".encode(),
    "å": "\u212b".encode(),
}


def byte_fold_covers(folded: str) -> bool:
    return all(ord(c) < 0x100 or 0x400 <= ord(c) < 0x460 for c in folded)


def timestamp(seconds: float) -> str:
    s = int(seconds) if seconds > 0 else 0
    if s < 3600:
        return f"{s // 60:02d}:{s % 60:02d}"
    return f"{s // 3600}:{(s // 60) % 60:02d}:{s % 60:02d}"


_SPEAKER_LABEL = re.compile(r"SPEAKER_(\d+)")


def readable_labels(text: str) -> str:
    """SPEAKER_00 reads "Спикер 1", SPEAKER_01 "Спикер 2", wherever it stands in the text."""

    def number(match: re.Match) -> str:
        digits = match.group(1)
        n = int(digits) if digits.isascii() and len(digits) <= 19 else 0
        # Digits that do not read as a 64-bit number count as 0, as in the application.
        return f"Спикер {n + 1 if n < 1 << 63 else 1}"

    return _SPEAKER_LABEL.sub(number, text)


def excerpt(text: str, start: int, end: int, width: int = SNIPPET_WIDTH) -> str:
    """About `width` characters of `text` around the match start..end, cut at word
    boundaries where one is near, with an ellipsis where text was left out."""
    if len(text) <= width:
        return text.strip()
    span = end - start
    if span >= width:
        left, right = start, start + width
    else:
        left = max(0, start - (width - span) // 2)
        right = min(len(text), left + width)
        left = max(0, right - width)
    if left > 0:
        space = text.find(" ", left, min(start, left + 20))
        if space >= 0:
            left = space + 1
    if right < len(text):
        space = text.rfind(" ", max(end, right - 20), right)
        if space >= 0:
            right = space
    piece = text[left:right].strip()
    return ("…" if left > 0 else "") + piece + ("…" if right < len(text) else "")


def matches(folded_text: str, query: str):
    """Start positions of the query in the folded text, without overlaps."""
    found = []
    at = folded_text.find(query)
    while at >= 0:
        found.append(at)
        at = folded_text.find(query, at + max(1, len(query)))
    return found


# ---- JSON ----------------------------------------------------------------------------------

def _refuse_constant(name: str):
    raise ValueError(f"{name} is not JSON")


def loads(text: str):
    """Strict JSON: NaN and Infinity are refused, as every other JSON reader refuses them."""
    return json.loads(text, parse_constant=_refuse_constant)


def load_file_json(data: bytes | None):
    if data is None:
        return None
    try:
        return loads(data.decode("utf-8"))
    except (ValueError, RecursionError):
        return None


def is_number(value) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool)


# ---- the meeting files ---------------------------------------------------------------------

_ADDED_AT = re.compile(
    r"([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(Z|([+-])([0-9]{2}):([0-9]{2}))"
)


def parse_added_at(text: str):
    match = _ADDED_AT.fullmatch(text)
    if not match:
        return None
    n = [int(g) if g and g.isdigit() else 0 for g in match.groups()]
    try:
        moment = _dt.datetime(n[0], n[1], n[2], n[3], n[4], n[5], tzinfo=_dt.timezone.utc)
        if match.group(7) != "Z":
            hours, minutes = n[8], n[9]
            if hours > 23 or minutes > 59:
                return None
            offset = _dt.timedelta(hours=hours, minutes=minutes)
            moment = moment - offset if match.group(8) == "+" else moment + offset
    except (ValueError, OverflowError):
        return None
    return moment


_OPTIONAL_STRINGS = ("link", "app", "title", "exported")


def parse_meta(value):
    """meta.json as Talvoren reads it: `source` and `addedAt` are required; a member of the
    wrong type makes the whole file unreadable; null counts as absent."""
    if not isinstance(value, dict):
        return None
    source = value.get("source")
    added = value.get("addedAt")
    if not isinstance(source, str) or not isinstance(added, str):
        return None
    added_at = parse_added_at(added)
    if added_at is None:
        return None
    meta = {"source": source, "addedAt": added_at, "names": {}, "doneTasks": set()}
    names = value.get("names")
    if names is not None:
        if not isinstance(names, dict) or not all(isinstance(v, str) for v in names.values()):
            return None
        meta["names"] = dict(names)
    done = value.get("doneTasks")
    if done is not None:
        if not isinstance(done, list) or not all(isinstance(v, str) for v in done):
            return None
        meta["doneTasks"] = set(done)
    for key in _OPTIONAL_STRINGS:
        member = value.get(key)
        if member is not None and not isinstance(member, str):
            return None
        meta[key] = member
    fresh = value.get("fresh")
    if fresh is not None and not isinstance(fresh, bool):
        return None
    return meta


def _camel_key(key: str) -> str:
    """summary.json's snake_case keys as the summary reader sees them."""
    first = len(key) - len(key.lstrip("_"))
    last = len(key.rstrip("_"))
    if first >= last:
        return key
    parts = [p for p in key[first:last].split("_") if p]
    if len(parts) == 1:
        return key
    return key[:first] + parts[0].lower() + "".join(p[:1].upper() + p[1:].lower() for p in parts[1:]) + key[last:]


def _strings(value):
    if not isinstance(value, list) or not all(isinstance(v, str) for v in value):
        return None
    return value


def _optional_string(record: dict, key: str):
    value = record.get(key)
    return value is None or isinstance(value, str)


def parse_summary(value):
    """summary.json: all six members or no summary at all; a partial summary is never shown."""
    if not isinstance(value, dict):
        return None
    record = {_camel_key(k): v for k, v in value.items()}
    title = record.get("title")
    short = _strings(record.get("short"))
    decisions = _strings(record.get("decisions"))
    questions = _strings(record.get("openQuestions"))
    speakers = record.get("speakers")
    tasks = record.get("tasks")
    if not isinstance(title, str) or short is None or decisions is None or questions is None:
        return None
    if not isinstance(speakers, list) or not isinstance(tasks, list):
        return None
    for guess in speakers:
        if not isinstance(guess, dict) or not isinstance(guess.get("label"), str) \
                or not isinstance(guess.get("evidence"), str) or not _optional_string(guess, "name"):
            return None
    items = []
    for task in tasks:
        if not isinstance(task, dict) or not isinstance(task.get("who"), str) \
                or not isinstance(task.get("what"), str) or not _optional_string(task, "due"):
            return None
        items.append({"who": task["who"], "what": task["what"], "due": task.get("due")})
    return {"title": title, "short": short, "decisions": decisions, "tasks": items,
            "openQuestions": questions}


# The transcript's word lists are most of its size and are never needed here; they are cut
# out before parsing. A "]" inside a word would end the cut early and leave broken JSON, and
# then the whole file is parsed as it is.
_WORDS_KEY = b'"words":['


def without_word_lists(data: bytes) -> bytes:
    pieces, at = [], 0
    while True:
        key = data.find(_WORDS_KEY, at)
        end = data.find(b"]", key + len(_WORDS_KEY)) if key >= 0 else -1
        if end < 0:
            pieces.append(data[at:])
            return b"".join(pieces)
        pieces.append(data[at:key + len(_WORDS_KEY)])
        at = end


def parse_phrases(data: bytes | None):
    """segments.json read for its phrases only (start, end, text, speaker). Any element that
    breaks its record spoils the whole reading."""
    if data is None:
        return None
    light = without_word_lists(data)
    value = load_file_json(light)
    if value is None and light != data:
        value = load_file_json(data)
    if not isinstance(value, list):
        return None
    try:
        phrases = [(e["start"], e["end"], e["text"], e.get("speaker")) for e in value]
    except (TypeError, KeyError, AttributeError):
        return None  # an element that is no object, or lacks a member it must have
    number = (int, float)  # by exact type: true and false are no numbers
    for start, end, text, speaker in phrases:
        if type(start) not in number or type(end) not in number or type(text) is not str \
                or (speaker is not None and type(speaker) is not str):
            return None
        if not (math.isfinite(start) and math.isfinite(end)):
            return None  # 1e999 reads as infinity, which no answer could carry
    return phrases


def parse_rooms(value):
    if not isinstance(value, dict) or not all(isinstance(v, str) for v in value.values()):
        return {}
    return value


def parse_spoken(data: bytes | None):
    """segments.json read for the engine's words of each phrase: (word, start, end), a time
    None where the engine gave none. A phrase whose words are not as the engine writes them
    has none here; a file that is no list has no words at all."""
    def time(value):
        return value if type(value) in (int, float) and math.isfinite(value) else None

    value = load_file_json(data)
    if not isinstance(value, list):
        return []
    spoken = []
    for element in value:
        words = element.get("words") if isinstance(element, dict) else None
        heard = []
        if isinstance(words, list):
            for word in words:
                if not isinstance(word, dict) or type(word.get("word")) is not str:
                    heard = []
                    break
                heard.append((word["word"], time(word.get("start")), time(word.get("end"))))
        spoken.append(heard)
    return spoken


# ---- word times ----------------------------------------------------------------------------

# A word as Talvoren counts them: letters and digits of any script, joined by single hyphens
# or apostrophes. Everything else separates words. The rule is applied to user-perceived
# characters, not code points: a character counts as what its base is (a letter with its
# combining marks is a letter), so a word neither begins nor ends inside one, and a Thai
# syllable keeps its vowel signs and tone marks. Characters are told apart by the two code
# points beside each place, which is all the rule needs of Unicode's segmentation.
_PREPENDED = frozenset([*range(0x0600, 0x0606), 0x06DD, 0x070F, 0x0890, 0x0891, 0x08E2, 0x0D4E, 0x110BD, 0x110CD,
                        0x111C2, 0x111C3, 0x1193F, 0x11941, 0x11A3A, *range(0x11A84, 0x11A8A), 0x11D46, 0x11F02])
# Letters, symbols and format characters that nonetheless belong to the character before them:
# Thai and Lao sara am, the halfwidth kana sound marks, the skin tones, the zero-width joiner
# and non-joiner and the tags of a flag.
_GLUED = frozenset([0x0E33, 0x0EB3, 0xFF9E, 0xFF9F, *range(0x1F3FB, 0x1F400), 0x200C, 0x200D,
                    *range(0xE0020, 0xE0080)])
_BASE, _GLUE, _PREPEND, _CONTROL = range(4)
_LETTER, _JOINER, _OTHER = range(3)
_POINTS: dict = {}


def _point(ch: str) -> tuple:
    """A code point's part in its character and what it is to the word rule."""
    known = _POINTS.get(ch)
    if known is not None:
        return known
    category = unicodedata.category(ch)
    if category[0] == "M" or ord(ch) in _GLUED:
        role = _GLUE
    elif ord(ch) in _PREPENDED:
        role = _PREPEND
    elif category in ("Cc", "Cf", "Zl", "Zp"):
        role = _CONTROL
    else:
        role = _BASE
    kind = _LETTER if category[0] in "LN" else _JOINER if ch in "-'’" else _OTHER
    _POINTS[ch] = (role, kind)
    return role, kind


def _characters(text: str):
    """The user-perceived characters of `text` as (start, end, kind), in one pass."""
    start, kind, based, last = 0, _OTHER, False, None
    for i, ch in enumerate(text):
        role, point_kind = _point(ch)
        if last is not None and _CONTROL not in (last, role) and (role == _GLUE or last == _PREPEND):
            if not based and role != _PREPEND:
                kind, based = point_kind, True
        else:
            if last is not None:
                yield start, i, kind
            start, kind, based = i, point_kind, role != _PREPEND
        last = role
    if last is not None:
        yield start, len(text), kind


def words_of(text: str) -> list:
    """The words of `text` as (start, end) in order: letters and digits, and a lone joiner
    between two of them."""
    found = []
    start = end = -1
    joining = False
    for first, after, kind in _characters(text):
        if kind == _LETTER:
            if start < 0:
                start = first
            end, joining = after, False
        elif start >= 0 and kind == _JOINER and not joining:
            joining = True
        else:
            if start >= 0:
                found.append((start, end))
            start, joining = -1, False
    if start >= 0:
        found.append((start, end))
    return found

# What one alignment may spend, in steps for each word of both lists and at least. Past that
# the words are placed by their offsets alone, as for a turn without the engine's words.
ALIGN_STEPS_PER_WORD = 64
ALIGN_STEPS_FLOOR = 1 << 18


def common_pairs(a: list, b: list) -> list:
    """The pairs (index in a, index in b) of equal elements that a shortest edit script turning
    a into b keeps, in order (Myers' greedy search and its walk back); none past the allowance."""
    n, m = len(a), len(b)
    if not n or not m:
        return []
    allowance = max(ALIGN_STEPS_FLOOR, ALIGN_STEPS_PER_WORD * (n + m))
    # v[k + offset] is the furthest x on diagonal k; trace[d] is v of diagonals -d-1..d+1 as
    # round d found it, for the walk back.
    offset = n + m + 1
    v = [0] * (2 * offset + 1)
    trace = []
    done = False
    for d in range(n + m + 1):
        trace.append(v[offset - d - 1:offset + d + 2])
        allowance -= 2 * d + 3
        for k in range(-d, d + 1, 2):
            if k == -d or (k != d and v[offset + k - 1] < v[offset + k + 1]):
                x = v[offset + k + 1]
            else:
                x = v[offset + k - 1] + 1
            y = x - k
            walked = x
            while x < n and y < m and a[x] == b[y]:
                x += 1
                y += 1
            allowance -= 1 + x - walked
            v[offset + k] = x
            if x >= n and y >= m:
                done = True
                break
        if done:
            break
        if allowance < 0:
            return []
    pairs = []
    x, y = n, m
    for d in range(len(trace) - 1, -1, -1):
        row = trace[d]
        k = x - y
        if k == -d or (k != d and row[k - 1 + d + 1] < row[k + 1 + d + 1]):
            previous_k = k + 1
        else:
            previous_k = k - 1
        previous_x = row[previous_k + d + 1]
        previous_y = previous_x - previous_k
        while x > previous_x and y > previous_y:
            x -= 1
            y -= 1
            pairs.append((x, y))
        x, y = previous_x, previous_y
    pairs.reverse()
    return pairs


def word_times(text: str, phrases, start: float, end: float, spoken) -> list:
    """The start time of each word of a turn's text, as the program places the word it
    highlights: the engine's own time for a word it heard alike, the others spread by their
    offset between the nearest known times; never decreasing. `spoken` is the engine's words of
    the turn's phrases, in order, as parse_spoken gives them."""
    words = words_of(text)
    numbers = {}
    heard = [numbers.setdefault(text[a:b].lower(), len(numbers)) for a, b in words]
    # The engine's words under the same rule, each match lent the times of the engine word it
    # begins in; a word the text does not hold never pairs.
    said, ends, length = [], [], 0
    for word, _start, _end in spoken:
        said.append(word + " ")
        length += len(word) + 1
        ends.append(length)
    engine, lenders, lender = [], [], 0
    joined = "".join(said)
    for match_start, match_end in words_of(joined):
        while ends[lender] <= match_start:
            lender += 1
        engine.append(numbers.get(joined[match_start:match_end].lower(), -1))
        lenders.append(lender)
    anchors = [(0, start)] + [(at, phrase_start) for at, phrase_start in phrases]
    for e, t in common_pairs(engine, heard):
        _word, word_start, word_end = spoken[lenders[e]]
        if word_start is not None:
            anchors.append((words[t][0], word_start))
        if word_end is not None:
            anchors.append((words[t][1], word_end))
    anchors.append((len(text), end))
    anchors.sort(key=lambda anchor: anchor[0])
    for i in range(1, len(anchors)):
        if anchors[i][1] < anchors[i - 1][1]:
            anchors[i] = (anchors[i][0], anchors[i - 1][1])
    times, i, last = [], 0, len(anchors) - 1
    for position, _end in words:
        while i < last and anchors[i + 1][0] <= position:
            i += 1
        (here, t_here), (there, t_there) = anchors[i], anchors[min(i + 1, last)]
        if here < there:
            times.append(t_here + (t_there - t_here) * (position - here) / (there - here))
        else:
            times.append(t_here)
    return times


# ---- dates, titles, sources ----------------------------------------------------------------

_DAY_FIRST = re.compile(r"(\d{2})\.(\d{2})\.(\d{4})(?:\D{1,3}(\d{2})[:.\-](\d{2}))?")
_YEAR_FIRST = re.compile(r"(\d{4})-(\d{2})-(\d{2})(?:\D{1,3}(\d{2})[:.\-](\d{2}))?")


def _decimal(digits):
    return int(digits) if digits is not None and digits.isascii() else None


def recorded_at(file_name: str):
    """The local date and time written in a recording's file name, as in
    "Созвон 12.03.2025 14-05-33" or "Call 2025-03-12 14-05-33"; None when there is none.
    A day or month past its end runs on into the next month or year."""
    match = _DAY_FIRST.search(file_name)
    if match:
        day, month, year = (_decimal(match.group(i)) for i in (1, 2, 3))
    else:
        match = _YEAR_FIRST.search(file_name)
        if not match:
            return None
        year, month, day = (_decimal(match.group(i)) for i in (1, 2, 3))
    if year is None or month is None or day is None or not 1 <= year <= 9999:
        return None
    hour, minute = _decimal(match.group(4)), _decimal(match.group(5))
    if hour is None or minute is None:
        hour = minute = 0
    minutes = hour * 60 + minute
    try:
        y, m = year + (month - 1) // 12, (month - 1) % 12 + 1
        first = _dt.datetime(y, m, 1)
        moment = first + _dt.timedelta(days=day - 1 + minutes // 1440, minutes=minutes % 1440)
        return moment.astimezone()
    except (ValueError, OverflowError, OSError):
        return None


def last_component(path: str) -> str:
    trimmed = path
    while len(trimmed) > 1 and trimmed.endswith("/"):
        trimmed = trimmed[:-1]
    return trimmed[trimmed.rfind("/") + 1:]


def without_extension(name: str) -> str:
    dot = name.rfind(".")
    return name[:dot] if dot > 0 else name


def _split_link(link: str):
    if any(c.isspace() or ord(c) < 0x20 for c in link):
        return None
    try:
        parts = urllib.parse.urlsplit(link)
        parts.port  # a port that is not a number makes the link no URL
    except ValueError:
        return None
    return parts


def _encoded_host(host: str) -> str:
    try:
        return host.encode("idna").decode("ascii")
    except (UnicodeError, ValueError):
        return urllib.parse.quote(host, safe="")


def _encoded_path(path: str) -> str:
    return urllib.parse.quote(path, safe="/%:@!$&'()*+,;=-._~")


def room_key(link: str):
    """The room of a call link: lower-case host, "/" and the path without outer slashes; None
    for a link without a host or a path. The key of rooms.json."""
    parts = _split_link(link)
    if parts is None or not parts.hostname:
        return None
    path = _encoded_path(parts.path).strip("/")
    if not path:
        return None
    return _encoded_host(parts.hostname).lower() + "/" + path


# The meeting services that run in a browser, with the sites their meetings live on.
WEB_PLATFORMS = (
    ("Google Meet", ("meet.google.com",)),
    ("Microsoft Teams", ("teams.microsoft.com", "teams.live.com", "teams.cloud.microsoft")),
    ("Zoom", ("zoom.us",)),
    ("Webex", ("webex.com",)),
    ("Whereby", ("whereby.com",)),
    ("Jitsi Meet", ("meet.jit.si", "8x8.vc")),
    ("Яндекс Телемост", ("telemost.yandex.ru", "telemost.360.yandex.ru")),
    ("SaluteJazz", ("salutejazz.ru", "jazz.sber.ru")),
    ("VK Звонки", ("calls.vk.com", "calls.vk.ru", "vk.com/call", "vk.ru/call")),
    ("Контур.Толк", ("ktalk.ru",)),
    ("МТС Линк", ("mts-link.ru", "webinar.ru")),
)


def web_platform(link: str):
    parts = _split_link(link if "://" in link else "https://" + link)
    if parts is None or not parts.hostname:
        return None
    host = _encoded_host(parts.hostname).lower()
    path = _encoded_path(parts.path).lower()
    for name, sites in WEB_PLATFORMS:
        for site in sites:
            site_host, _, site_path = site.partition("/")
            if host != site_host and not host.endswith("." + site_host):
                continue
            if not site_path or path == "/" + site_path or path.startswith("/" + site_path + "/"):
                return name
    return None


def host_as_written(link: str):
    parts = _split_link(link)
    if parts is None or not parts.hostname:
        return None
    authority = parts.netloc.rpartition("@")[2]
    if authority.startswith("["):
        return authority[: authority.find("]") + 1] or parts.hostname
    host = authority.rpartition(":")[0] if ":" in authority else authority
    return host or parts.hostname


def call_source(meta: dict):
    """Where the call took place: the meeting service of its link, else the link's host,
    else the application that carried the call."""
    link = meta.get("link")
    if link is not None:
        platform = web_platform(link)
        if platform:
            return platform
        host = host_as_written(link)
        if host:
            return host
    return meta.get("app")


# ---- the library ---------------------------------------------------------------------------

def valid_id(meeting_id) -> bool:
    """A folder name Talvoren can have made: a name whose bytes are not UTF-8 (read here with
    a surrogate for each stray byte) is one it never lists, and a lone surrogate that came in
    as a JSON escape names no folder at all."""
    if not isinstance(meeting_id, str) or meeting_id in ("", ".", "..") or "/" in meeting_id \
            or "\0" in meeting_id:
        return False
    try:
        meeting_id.encode("utf-8")
    except UnicodeEncodeError:
        return False
    return True


class Library:
    """One reading of the library folder, made for one call and dropped after it."""

    def __init__(self, root: str):
        self.root = root
        self.prefix = root.rstrip("/") + "/"
        self._rooms = None
        # The root was resolved at start; while it still resolves to itself, a folder or file
        # inside it that is no symbolic link is its own real path, and one lstat() proves it.
        self._root_is_real = os.path.realpath(root) == root
        self._real_folders = {}

    def _real_folder(self, folder: str) -> str:
        real = self._real_folders.get(folder)
        if real is None:
            plain = self._root_is_real and (folder == self.root or (
                os.path.dirname(folder) == self.root and not os.path.islink(folder)))
            real = self._real_folders[folder] = folder if plain else os.path.realpath(folder)
        return real

    def confined(self, path: str):
        """The real path of `path` when it lies inside the library folder, else None."""
        folder, name = os.path.split(path)
        if os.path.islink(path):
            real = os.path.realpath(path)
        else:
            real = os.path.join(self._real_folder(folder), name)
        return real if real.startswith(self.prefix) else None

    def read(self, path: str, limit: int):
        """The bytes of a regular file inside the library folder of at most `limit` bytes;
        None for anything else, without a word on why."""
        real = self.confined(path)
        if real is None:
            return None
        try:
            fd = os.open(real, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW | os.O_CLOEXEC)
        except OSError:
            return None
        try:
            info = os.fstat(fd)
            if not stat.S_ISREG(info.st_mode) or info.st_size > limit:
                return None
            chunks, size = [], 0
            while size <= limit:
                chunk = os.read(fd, min(1 << 20, limit + 1 - size))
                if not chunk:
                    break
                chunks.append(chunk)
                size += len(chunk)
            return b"".join(chunks) if size <= limit else None
        except OSError:
            return None
        finally:
            os.close(fd)

    def exists(self, path: str) -> bool:
        real = self.confined(path)
        return real is not None and os.path.isfile(real)

    def rooms(self) -> dict:
        if self._rooms is None:
            self._rooms = parse_rooms(load_file_json(self.read(os.path.join(self.root, ROOMS_FILE), ROOMS_LIMIT)))
        return self._rooms

    def ids(self):
        try:
            with os.scandir(self.root) as entries:
                return [entry.name for entry in entries]
        except OSError:
            return None

    def meeting(self, meeting_id):
        if not valid_id(meeting_id):
            return None
        folder = os.path.join(self.root, meeting_id)
        meta = parse_meta(load_file_json(self.read(os.path.join(folder, META_FILE), META_LIMIT)))
        return Meeting(self, meeting_id, folder, meta) if meta is not None else None

    def meetings(self):
        """Every meeting of the library, newest first; None when the folder cannot be read."""
        ids = self.ids()
        if ids is None:
            return None
        found = [m for m in (self.meeting(i) for i in ids) if m is not None]
        found.sort(key=lambda m: (m.date, m.id), reverse=True)
        return found


class Meeting:
    """A meeting folder read lazily: each file at most once per call."""

    _UNREAD = object()

    def __init__(self, library: Library, meeting_id: str, folder: str, meta: dict):
        self.library = library
        self.id = meeting_id
        self.folder = folder
        self.meta = meta
        self.date = self._date()
        self._summary = self._phrases = self._notes = Meeting._UNREAD

    def _date(self):
        recorded = recorded_at(last_component(self.meta["source"]))
        if recorded is not None:
            return recorded
        try:
            return self.meta["addedAt"].astimezone()
        except (ValueError, OverflowError, OSError):
            return self.meta["addedAt"]

    def path(self, name: str) -> str:
        return os.path.join(self.folder, name)

    @property
    def summary(self):
        if self._summary is Meeting._UNREAD:
            self._summary = parse_summary(load_file_json(self.library.read(self.path(SUMMARY_FILE), SUMMARY_LIMIT)))
        return self._summary

    @property
    def phrases(self):
        if self._phrases is Meeting._UNREAD:
            self._phrases = parse_phrases(self.library.read(self.path(SEGMENTS_FILE), SEGMENTS_LIMIT))
        return self._phrases

    def phrases_that_may_hold(self, query):
        """The phrases when the transcript file may hold the query, else None. Neither the
        file nor its phrases are kept: a search reads every transcript of the library once,
        and keeping each until the call ends would hold them all in memory at once."""
        data = self.library.read(self.path(SEGMENTS_FILE), SEGMENTS_LIMIT)
        if data is None or not query.may_be_in(data):
            return None
        return parse_phrases(data)

    @property
    def notes(self) -> str:
        if self._notes is Meeting._UNREAD:
            data = self.library.read(self.path(NOTES_FILE), NOTES_LIMIT)
            try:
                self._notes = data.decode("utf-8") if data is not None else ""
            except UnicodeDecodeError:
                self._notes = ""
        return self._notes

    @property
    def processed(self) -> bool:
        return self.library.exists(self.path(DOCUMENT_FILE))

    @property
    def room_name(self):
        link = self.meta.get("link")
        key = room_key(link) if link is not None else None
        return self.library.rooms().get(key) if key is not None else None

    @property
    def title(self) -> str:
        if self.meta.get("title") is not None:
            return self.meta["title"]
        room = self.room_name
        if room is not None:
            return room
        if self.summary is not None:
            return self.summary["title"]
        return without_extension(last_component(self.meta["source"]))

    @property
    def iso_date(self) -> str:
        return self.date.isoformat(timespec="seconds")

    def speaker_name(self, label):
        if label is None:
            return None
        name = self.meta["names"].get(label)
        return name if name is not None else readable_labels(label)

    def participants(self):
        """Every labelled speaker with their share of the talk, most talk first."""
        phrases = self.phrases or []
        talk = {}
        for start, end, _text, speaker in phrases:
            if speaker is not None:
                talk[speaker] = talk.get(speaker, 0.0) + (end - start)
        total = sum(talk.values())
        ordered = sorted(talk.items(), key=lambda item: (-item[1], item[0]))
        return [{"label": label, "name": self.speaker_name(label),
                 "share": round(seconds / total, 3) if total > 0 else 0.0}
                for label, seconds in ordered]

    @property
    def duration(self):
        phrases = self.phrases
        return round(phrases[-1][1], 3) if phrases else None

    def turns(self, phrases=None):
        """Consecutive phrases of one speaker joined into one turn: (speaker, start, text,
        [(offset in text, phrase start)], end of its last phrase, [index of its first phrase,
        index after its last])."""
        turns = []
        for index, (start, end, text, speaker) in enumerate((self.phrases if phrases is None else phrases) or []):
            trimmed = text.strip(BLANKS)
            if turns and turns[-1][0] == speaker:
                turn = turns[-1]
                if trimmed:
                    turn[3].append((len(turn[2]) + 1, start))
                    turn[2] += " " + trimmed
                turn[4] = end
                turn[5][1] = index + 1
                continue
            turns.append([speaker, start, trimmed, [(0, start)] if trimmed else [], end, [index, index + 1]])
        return turns

    def brief(self) -> dict:
        entry = {"id": self.id, "title": self.title, "date": self.iso_date}
        source = call_source(self.meta)
        if source is not None:
            entry["source"] = source
        entry["participants"] = [p["name"] for p in self.participants()]
        if self.duration is not None:
            entry["duration_seconds"] = self.duration
        entry["processed"] = self.processed
        entry["has_summary"] = self.summary is not None
        return entry


# ---- search --------------------------------------------------------------------------------

class Query:
    def __init__(self, text: str):
        self.folded = fold(text)
        self.length = len(self.folded)
        # The raw-file test needs every character of the query inside the byte fold's ranges,
        # and none that JSON might have written as an escape.
        self.raw = None
        if byte_fold_covers(self.folded) and not any(c in self.folded for c in '"\\/') \
                and all(ord(c) >= 0x20 for c in self.folded):
            # A match may run across two phrases of a turn, joined by one blank; each piece of
            # the query between blanks still stands whole inside one phrase.
            pieces = {piece for piece in self.folded.split(" ") if piece}
            self.raw = sorted((p.encode("utf-8").translate(BYTE_FOLD) for p in pieces), key=len, reverse=True)
            self.strays = [seq for letter, seq in STRAY_CASES.items() if letter in self.folded]

    def find(self, text: str):
        return matches(fold(text), self.folded)

    def may_be_in(self, data: bytes) -> bool:
        """False only when the query cannot be in any text of this JSON file."""
        if self.raw is None:
            return True
        # Of JSON's escapes only \uXXXX can stand for a character of such a query: the others
        # stand for quotes, backslashes, slashes and control characters, which it does not hold.
        if b"\\" in data and b"\\u" in data:
            return True
        if any(seq in data for seq in self.strays):
            return True
        folded = data.translate(BYTE_FOLD)
        return all(piece in folded for piece in self.raw)


def search_meeting(meeting: Meeting, query: Query):
    """Up to five snippets of the meeting where the query stands: its title, its summary,
    its notes, its transcript, each place given a few slots and the transcript the rest."""
    snippets = []

    def add(place: str, text: str, limit: int, **where):
        taken = 0
        last_end = -1
        for at in query.find(text):
            if taken >= limit or len(snippets) >= SNIPPETS_PER_MEETING:
                return
            if at < last_end:
                continue
            snippets.append({"in": place, **where, "text": excerpt(text, at, at + query.length)})
            last_end = at + max(query.length, SNIPPET_WIDTH // 2)
            taken += 1

    add("title", meeting.title, 1)
    summary = meeting.summary
    if summary is not None:
        before = len(snippets)
        for part, key in (("short", "short"), ("decisions", "decisions"), ("open_questions", "openQuestions")):
            for item in summary[key]:
                add("summary", item, 2 - (len(snippets) - before), part=part)
        for task in summary["tasks"]:
            for field in ("what", "who", "due"):
                if task[field] is not None:
                    add("summary", task[field], 2 - (len(snippets) - before), part="tasks")
    add("notes", meeting.notes, 1)
    if len(snippets) < SNIPPETS_PER_MEETING:
        phrases = meeting.phrases_that_may_hold(query)
        if phrases:
            for speaker, _start, text, parts, _end, _phrases in meeting.turns(phrases):
                if len(snippets) >= SNIPPETS_PER_MEETING:
                    break
                last_end = -1
                for at in query.find(text):
                    if len(snippets) >= SNIPPETS_PER_MEETING:
                        break
                    if at < last_end:
                        continue
                    last_end = at + max(query.length, SNIPPET_WIDTH // 2)
                    begins = parts[0][1]
                    for offset, phrase_start in parts:
                        if offset <= at:
                            begins = phrase_start
                    where = {"in": "transcript", "time": timestamp(begins), "seconds": round(begins, 3)}
                    if speaker is not None:
                        where["speaker"] = meeting.speaker_name(speaker)
                    where["text"] = excerpt(text, at, at + query.length)
                    snippets.append(where)
    return snippets


# ---- tools ---------------------------------------------------------------------------------

class ToolError(Exception):
    """A tool call the model can correct: its one sentence goes back as the tool's result."""


ID_ARGUMENT = {"type": "string", "minLength": 1,
               "description": "The meeting's id, as list_meetings or search_meetings give it."}
ANNOTATIONS = {"readOnlyHint": True, "openWorldHint": False}

TOOLS = [
    {
        "name": "list_meetings",
        "title": "List meetings",
        "description": (
            "List the meetings of the user's library, newest first, with each meeting's id, "
            "title, date, where the call took place, participants, length in seconds, whether "
            "it has been transcribed and whether it has a summary, and the total count. Use "
            "since/until to pick a date range and limit/offset to page."),
        "inputSchema": {
            "type": "object",
            "properties": {
                "since": {"type": "string", "pattern": "^[0-9]{4}-[0-9]{2}-[0-9]{2}$",
                          "description": "Only meetings on or after this date (YYYY-MM-DD, local time)."},
                "until": {"type": "string", "pattern": "^[0-9]{4}-[0-9]{2}-[0-9]{2}$",
                          "description": "Only meetings on or before this date (YYYY-MM-DD, local time)."},
                "limit": {"type": "integer", "minimum": 1, "maximum": 200, "default": 50,
                          "description": "How many meetings to return."},
                "offset": {"type": "integer", "minimum": 0, "default": 0,
                           "description": "How many of the newest matching meetings to skip."},
            },
            "additionalProperties": False,
        },
        "annotations": ANNOTATIONS,
    },
    {
        "name": "search_meetings",
        "title": "Search meetings",
        "description": (
            "Find the meetings whose title, summary (short points, decisions, tasks, open "
            "questions), notes or transcript contain the given text, ignoring case (ё and е "
            "count as the same letter). Returns the meetings newest first, each with up to five "
            "snippets saying where the text stands; a transcript snippet gives the time and the "
            "speaker, so get_transcript can read on from there."),
        "inputSchema": {
            "type": "object",
            "properties": {
                "query": {"type": "string", "minLength": 1, "maxLength": 500,
                          "description": "The words to look for, as they would be written in the meeting."},
                "limit": {"type": "integer", "minimum": 1, "maximum": 50, "default": 10,
                          "description": "How many meetings to return at most."},
            },
            "required": ["query"],
            "additionalProperties": False,
        },
        "annotations": ANNOTATIONS,
    },
    {
        "name": "get_meeting",
        "title": "Read a meeting",
        "description": (
            "Read one meeting: its title, date, where the call took place, the call link, the "
            "participants with their share of the talk, the summary with its short points, "
            "decisions, tasks (who, what, when it is due and whether the user marked it done) "
            "and open questions, and the user's notes."),
        "inputSchema": {
            "type": "object",
            "properties": {"id": ID_ARGUMENT},
            "required": ["id"],
            "additionalProperties": False,
        },
        "annotations": ANNOTATIONS,
    },
    {
        "name": "get_transcript",
        "title": "Read a transcript",
        "description": (
            "Read what was said in a meeting, one line per speaker turn: \"[mm:ss] Speaker: "
            "text\" ([h:mm:ss] past the first hour). Long transcripts come in parts; when "
            "next_from_seconds is present, call again with from_seconds set to it for the rest."),
        "inputSchema": {
            "type": "object",
            "properties": {
                "id": ID_ARGUMENT,
                "from_seconds": {"type": "number", "minimum": 0,
                                 "description": ("Start with the phrase under way at this time, or else the first that "
                                                 "begins after it. A phrase of more than 300 characters counts as several, "
                                                 "cut between words at the words' times.")},
                "to_seconds": {"type": "number", "minimum": 0,
                               "description": "Stop before the phrases that begin at or after this time."},
                "max_chars": {"type": "integer", "minimum": 1000, "maximum": TRANSCRIPT_LIMIT,
                              "default": TRANSCRIPT_LIMIT,
                              "description": "The most characters of transcript to return in one part."},
            },
            "required": ["id"],
            "additionalProperties": False,
        },
        "annotations": ANNOTATIONS,
    },
]
TOOL_NAMES = [tool["name"] for tool in TOOLS]

_DATE = re.compile(r"[0-9]{4}-[0-9]{2}-[0-9]{2}")
SECONDS_SENTENCE = "The argument '{name}' must be a number of seconds, 0 or more."


def arguments_of(tool: dict, arguments: dict) -> dict:
    """The arguments checked against the tool's input schema; a ToolError says what is wrong."""
    schema = tool["inputSchema"]
    properties = schema["properties"]
    for name in arguments:
        if name not in properties:
            takes = ", ".join(properties)
            raise ToolError(f"Unknown argument '{name}': {tool['name']} takes {takes}.")
    for name in schema.get("required", ()):
        if name not in arguments:
            raise ToolError(f"The argument '{name}' is required: {properties[name]['description']}")
    checked = {}
    for name, rule in properties.items():
        if name not in arguments:
            if "default" in rule:
                checked[name] = rule["default"]
            continue
        value = arguments[name]
        kind = rule["type"]
        if kind == "string":
            ok = isinstance(value, str) and rule.get("minLength", 0) <= len(value) <= rule.get("maxLength", len(value))
            if ok and "pattern" in rule:
                ok = _valid_date(value)
            if not ok:
                if "pattern" in rule:
                    raise ToolError(f"The argument '{name}' must be a date written YYYY-MM-DD, such as 2025-03-12.")
                if "maxLength" in rule:
                    raise ToolError(f"The argument '{name}' must be a text of 1 to {rule['maxLength']} characters.")
                raise ToolError(f"The argument '{name}' must be a non-empty text.")
        elif kind == "integer":
            if not isinstance(value, int) or isinstance(value, bool) or value < rule.get("minimum", value) \
                    or value > rule.get("maximum", value):
                span = (f"from {rule['minimum']} to {rule['maximum']}" if "maximum" in rule
                        else f"of {rule['minimum']} or more")
                raise ToolError(f"The argument '{name}' must be a whole number {span}.")
        elif kind == "number":
            if not is_number(value) or value != value or value in (float("inf"), float("-inf")) \
                    or value < rule.get("minimum", value):
                raise ToolError(SECONDS_SENTENCE.format(name=name))
        checked[name] = value
    return checked


def _valid_date(text: str) -> bool:
    if not _DATE.fullmatch(text):
        return False
    try:
        _dt.date.fromisoformat(text)
    except ValueError:
        return False
    return True


def _unknown(meeting_id) -> ToolError:
    return ToolError(f"There is no meeting with the id {json.dumps(meeting_id, ensure_ascii=False)}; "
                     "list_meetings and search_meetings give the ids of the meetings there are.")


def _meetings(library: Library):
    found = library.meetings()
    if found is None:
        raise ToolError("The meeting library cannot be read right now; try again later.")
    return found


def list_meetings(library: Library, args: dict) -> dict:
    found = _meetings(library)
    since = _dt.date.fromisoformat(args["since"]) if "since" in args else None
    until = _dt.date.fromisoformat(args["until"]) if "until" in args else None
    chosen = [m for m in found if (since is None or m.date.date() >= since)
              and (until is None or m.date.date() <= until)]
    offset, limit = args["offset"], args["limit"]
    page = chosen[offset:offset + limit]
    result = {"total": len(chosen), "offset": offset, "meetings": [m.brief() for m in page]}
    if offset + len(page) < len(chosen):
        result["next_offset"] = offset + len(page)
    return result


def search_meetings(library: Library, args: dict) -> dict:
    text = args["query"]
    if not text.strip():
        raise ToolError("The query is blank; give the words to look for.")
    query = Query(text.strip())
    results = []
    for meeting in _meetings(library):
        snippets = search_meeting(meeting, query)
        if snippets:
            results.append({"id": meeting.id, "title": meeting.title, "date": meeting.iso_date,
                            "snippets": snippets})
            if len(results) >= args["limit"]:
                break
    return {"query": text, "meetings": results}


def get_meeting(library: Library, args: dict) -> dict:
    meeting = library.meeting(args["id"])
    if meeting is None:
        raise _unknown(args["id"])
    result = {"id": meeting.id, "title": meeting.title, "date": meeting.iso_date}
    source = call_source(meeting.meta)
    if source is not None:
        result["source"] = source
    if meeting.meta.get("link") is not None:
        result["link"] = meeting.meta["link"]
    if meeting.duration is not None:
        result["duration_seconds"] = meeting.duration
    result["processed"] = meeting.processed
    result["participants"] = meeting.participants()
    summary = meeting.summary
    if summary is not None:
        done = meeting.meta["doneTasks"]
        tasks = []
        for task in summary["tasks"]:
            entry = {"who": task["who"], "what": task["what"]}
            if task["due"] is not None:
                entry["due"] = task["due"]
            entry["done"] = task["what"] in done
            tasks.append(entry)
        result["summary"] = {"title": summary["title"], "short": summary["short"],
                             "decisions": summary["decisions"], "tasks": tasks,
                             "open_questions": summary["openQuestions"]}
    result["notes"] = meeting.notes
    return result


# A phrase longer than this is read as pieces of about this many characters, cut between
# words, each beginning at the time of its first word: a part can then stop inside the phrase
# and the next part begin where it stopped, as it does between two phrases. A correction puts
# a whole turn into one phrase, so a corrected turn is read this way too.
PIECE_CHARS = 300


def transcript_pieces(turns):
    """Each turn's text cut where its phrases begin: [turn, start, end, text from, text to].
    A piece lasts until the next one begins, and no longer than its turn. A correction puts a
    turn's whole text into its first phrase and leaves the others empty, so that piece then
    lasts the whole turn."""
    pieces = []
    for number, (_speaker, _start, text, parts, end, _phrases) in enumerate(turns):
        for k, (offset, start) in enumerate(parts):
            until = parts[k + 1][0] - 1 if k + 1 < len(parts) else len(text)
            pieces.append([number, start, end, offset, until])
    for piece, following in zip(pieces, pieces[1:]):
        piece[2] = min(piece[2], following[1])
    return pieces


def turn_word_times(turn, spoken):
    """The words of a turn's text as (from, to) and the time of each."""
    _speaker, start, text, parts, end, (first, last) = turn
    heard = [word for index in range(first, min(last, len(spoken))) for word in spoken[index]]
    return words_of(text), word_times(text, parts, start, end, heard)


def split_piece(piece, text: str, words, times):
    """A piece longer than PIECE_CHARS as pieces of at most that many characters where its
    words' times allow. Each later piece begins at a word whose time is after the start of the
    piece before it and before the end of the whole, so that a part stopping there hands on a
    time from which the next part begins at that very word. The blanks before a word stay
    between the pieces, and what stands after the last of them goes with the word; where no
    blank stands between two words, what stands between them goes with the first."""
    number, start, end, first, last = piece
    cuts = []
    previous_end = None
    for (at, word_end), time in zip(words, times):
        if at >= last:
            break
        if at >= first:
            if previous_end is not None:
                begins = at
                while begins > previous_end and text[begins - 1] not in BLANKS:
                    begins -= 1
                # To the millisecond: the time goes to the agent, which sends it back.
                cuts.append((begins if begins > previous_end else at, round(time, 3)))
            previous_end = word_end

    def ends_before(at: int) -> int:
        while text[at - 1] in BLANKS:
            at -= 1
        return at

    pieces = []
    begins, begins_at, k = first, start, 0
    while last - begins > PIECE_CHARS:
        cut = None
        while k < len(cuts):
            at, time = cuts[k]
            if at - begins > PIECE_CHARS and cut is not None:
                break
            k += 1
            if begins_at < time < end:
                cut = (at, time)
                if at - begins > PIECE_CHARS:
                    break  # the shortest piece longer than wanted, where no shorter one can be cut
        if cut is None:
            break
        pieces.append([number, begins_at, cut[1], begins, ends_before(cut[0])])
        begins, begins_at = cut
    pieces.append([number, begins_at, end, begins, last])
    return pieces


def _number_text(value) -> str:
    value = round(float(value), 3)
    return str(int(value)) if value.is_integer() and abs(value) < 1e15 else repr(value)


def get_transcript(library: Library, args: dict) -> dict:
    meeting = library.meeting(args["id"])
    if meeting is None:
        raise _unknown(args["id"])
    # Read once: the phrases now, the engine's words only if a long phrase has to be cut.
    data = library.read(meeting.path(SEGMENTS_FILE), SEGMENTS_LIMIT)
    phrases = parse_phrases(data)
    if phrases is None:
        raise ToolError(f"The meeting {json.dumps(meeting.id, ensure_ascii=False)} has no transcript yet.")
    try:
        begin = float(args.get("from_seconds", 0))
    except OverflowError:
        raise ToolError(SECONDS_SENTENCE.format(name="from_seconds")) from None
    end = args.get("to_seconds")
    if end is not None and end <= begin:
        raise ToolError("to_seconds must be greater than from_seconds.")
    turns = meeting.turns(phrases)
    pieces = transcript_pieces(turns)
    if phrases and begin >= phrases[-1][1] and not any(p[1] >= begin or p[2] > begin for p in pieces):
        length = phrases[-1][1]
        raise ToolError(f"The window from {_number_text(begin)} seconds is past the end of the meeting "
                        f"{json.dumps(meeting.id, ensure_ascii=False)}, which lasts {timestamp(length)} "
                        f"({_number_text(length)} seconds); ask for an earlier from_seconds.")

    # A window takes the pieces under way at its start and those that begin inside it, so a
    # window inside a turn reads that turn as the program shows it; a part that ends where a
    # piece begins is not read again by the part from there on.
    def inside(piece) -> bool:
        return (end is None or piece[1] < end) and (piece[1] >= begin or piece[2] > begin)

    chosen, spoken, timed = [], None, {}
    for piece in pieces:
        if not inside(piece):
            continue
        number, _start, _end, first, last = piece
        if last - first <= PIECE_CHARS:
            chosen.append(piece)
            continue
        if spoken is None:
            spoken = parse_spoken(data)
        if number not in timed:
            timed[number] = turn_word_times(turns[number], spoken)
        chosen.extend(p for p in split_piece(piece, turns[number][2], *timed[number]) if inside(p))
    # Lines of the window, one per turn: [turn, start, text, [(where the text before a piece
    # ends, the piece's start)]].
    window = []
    previous = None
    for piece in chosen:
        number, start, _until, first, last = piece
        whole = turns[number][2]
        text = whole[first:last]
        if window and window[-1][0] == number:
            line = window[-1]
            # Pieces of one phrase keep the blanks that stood between them; phrases are
            # joined by one blank, as in the turn.
            joint = " "
            if previous[4] <= first and not whole[previous[4]:first].strip(BLANKS):
                joint = whole[previous[4]:first]
            line[3].append((len(line[2]), start))
            line[2] += joint + text
        else:
            window.append([number, start, text, [(0, start)]])
        previous = piece
    budget = args["max_chars"]
    lines, used, next_from = [], 0, None
    for number, start, text, parts in window:
        name = meeting.speaker_name(turns[number][0])
        head = f"[{timestamp(start)}] " + (f"{name}: " if name is not None else "")
        line = head + text
        cost = len(line) + (1 if lines else 0)
        if used + cost <= budget:
            lines.append(line)
            used += cost
            continue
        # The turn does not fit whole: take as many of its pieces as fit, and let the next
        # part begin at the first piece left out.
        room = budget - used - (1 if lines else 0) - len(head)
        cut = None
        # Only where a piece begins later than the one before it: one that begins at the same
        # moment would come again in the next part.
        for (before_end, piece_start), before in zip(parts[1:], parts):
            if before_end <= room and piece_start > before[1]:
                cut = (before_end, piece_start)
        if cut is not None and cut[1] > begin:
            lines.append(head + text[:cut[0]])
            next_from = cut[1]
        elif lines and start > begin:
            next_from = start
        else:
            # A piece longer than a whole part (under a very long name, or of words that share
            # one time), or pieces that all begin at the time asked for: what does not fit is
            # shortened or passed over, so that reading on never asks for the same part again.
            if not lines:
                lines.append((head + text)[:budget - 1] + "…")
            later = [piece[1] for piece in chosen if piece[1] > max(begin, start)]
            next_from = min(later) if later else None
        break
    result = {"id": meeting.id, "title": meeting.title, "transcript": "\n".join(lines)}
    if next_from is not None:
        result["next_from_seconds"] = next_from
    return result


HANDLERS = {"list_meetings": list_meetings, "search_meetings": search_meetings,
            "get_meeting": get_meeting, "get_transcript": get_transcript}


# ---- the protocol --------------------------------------------------------------------------

class RequestError(Exception):
    def __init__(self, code: int, message: str, data=None):
        super().__init__(message)
        self.code = code
        self.message = message
        self.data = data


def _versions_sentence() -> str:
    return ("send _meta with io.modelcontextprotocol/protocolVersion " + CURRENT_REVISION
            + " and io.modelcontextprotocol/clientCapabilities, or open with initialize (revisions "
            + ", ".join(HANDSHAKE_REVISIONS) + ")")


class Server:
    def __init__(self, root: str):
        self.root = root
        self.negotiated = None

    # Each message gives at most one reply; notifications and responses give none.
    def handle_line(self, line: bytes):
        try:
            text = line.decode("utf-8")
        except UnicodeDecodeError:
            return _error(None, PARSE_ERROR, "Parse error: the line is not UTF-8")
        if not text.strip():
            return None
        try:
            message = loads(text)
        except (ValueError, RecursionError):
            return _error(None, PARSE_ERROR, "Parse error: the line is not JSON")
        return self.handle(message)

    def handle(self, message):
        if not isinstance(message, dict):
            return _error(None, INVALID_REQUEST, "Invalid request: one JSON-RPC object per line, no batches")
        has_id = "id" in message
        request_id = message.get("id")
        id_ok = isinstance(request_id, str) or (isinstance(request_id, int) and not isinstance(request_id, bool))
        reply_id = request_id if id_ok else None
        method = message.get("method")
        if "method" not in message and ("result" in message or "error" in message):
            return None  # a response; this server never asks anything
        if message.get("jsonrpc") != "2.0":
            return _error(reply_id, INVALID_REQUEST, 'Invalid request: "jsonrpc" must be "2.0"')
        if not isinstance(method, str):
            return _error(reply_id, INVALID_REQUEST, 'Invalid request: "method" must be a string')
        if not has_id:
            return None
        if not id_ok:
            return _error(None, INVALID_REQUEST, 'Invalid request: "id" must be a string or an integer')
        params = message.get("params", {})
        try:
            if not isinstance(params, dict):
                raise RequestError(INVALID_PARAMS, 'Invalid params: "params" must be an object')
            return {"jsonrpc": "2.0", "id": request_id, "result": self.dispatch(method, params)}
        except RequestError as error:
            return _error(request_id, error.code, error.message, error.data)
        except Exception as error:  # noqa: BLE001 - one bad call must not stop the server
            print(f"talvoren mcp: {method} failed: {type(error).__name__}: {error}", file=sys.stderr)
            return _error(request_id, INTERNAL_ERROR, "Internal error")

    def dispatch(self, method: str, params: dict):
        meta = params.get("_meta")
        if meta is not None and not isinstance(meta, dict):
            raise RequestError(INVALID_PARAMS, 'Invalid params: "_meta" must be an object')
        if meta is not None and VERSION_KEY in meta:
            return self.stateless(method, params, meta)
        if method == "initialize":
            return self.initialize(params)
        if method == "ping":
            return {}
        if method in ("tools/list", "tools/call"):
            if self.negotiated is None:
                raise RequestError(INVALID_PARAMS, f"No protocol version: {_versions_sentence()}")
            return self.serve(method, params, stateless=False)
        if method == "server/discover":
            raise RequestError(INVALID_PARAMS, f"No protocol version: {_versions_sentence()}")
        raise RequestError(METHOD_NOT_FOUND, f"Method not found: {method}")

    def initialize(self, params: dict):
        asked = params.get("protocolVersion")
        self.negotiated = asked if asked in HANDSHAKE_REVISIONS else DEFAULT_HANDSHAKE
        return {"protocolVersion": self.negotiated, "capabilities": {"tools": {}},
                "serverInfo": dict(SERVER_INFO), "instructions": INSTRUCTIONS}

    def stateless(self, method: str, params: dict, meta: dict):
        version = meta[VERSION_KEY]
        if not isinstance(version, str):
            raise RequestError(INVALID_PARAMS, f"Invalid params: {VERSION_KEY} must be a string")
        if version not in REVISIONS:
            raise RequestError(UNSUPPORTED_VERSION, "Unsupported protocol version",
                               {"supported": list(REVISIONS), "requested": version})
        if not isinstance(meta.get(CAPABILITIES_KEY), dict):
            raise RequestError(INVALID_PARAMS, f"Invalid params: _meta lacks {CAPABILITIES_KEY}")
        if method == "server/discover":
            result = {"supportedVersions": list(REVISIONS), "capabilities": {"tools": {}},
                      "instructions": INSTRUCTIONS, "ttlMs": DISCOVER_TTL_MS, "cacheScope": CACHE_SCOPE}
        elif method in ("tools/list", "tools/call"):
            result = self.serve(method, params, stateless=True)
        else:
            raise RequestError(METHOD_NOT_FOUND, f"Method not found: {method}")
        result["resultType"] = "complete"
        result["_meta"] = {SERVER_INFO_KEY: dict(SERVER_INFO)}
        return result

    def serve(self, method: str, params: dict, stateless: bool):
        if method == "tools/list":
            result = {"tools": TOOLS}
            if stateless:
                result.update({"ttlMs": TOOLS_TTL_MS, "cacheScope": CACHE_SCOPE})
            return result
        name = params.get("name")
        if not isinstance(name, str):
            raise RequestError(INVALID_PARAMS, 'Invalid params: "name" must name a tool')
        if name not in HANDLERS:
            raise RequestError(INVALID_PARAMS, f"Unknown tool: {name}")
        arguments = params.get("arguments", {})
        if arguments is None:
            arguments = {}
        if not isinstance(arguments, dict):
            raise RequestError(INVALID_PARAMS, 'Invalid params: "arguments" must be an object')
        tool = TOOLS[TOOL_NAMES.index(name)]
        try:
            data = HANDLERS[name](Library(self.root), arguments_of(tool, arguments))
        except ToolError as error:
            return {"content": [{"type": "text", "text": str(error)}], "isError": True}
        return {"content": [{"type": "text", "text": json.dumps(data, ensure_ascii=False)}],
                "structuredContent": data, "isError": False}


def _error(request_id, code: int, message: str, data=None):
    error = {"code": code, "message": message}
    if data is not None:
        error["data"] = data
    return {"jsonrpc": "2.0", "id": request_id, "error": error}


def encode(message) -> bytes:
    """One line of UTF-8 JSON. JSON escapes every control character; the three other
    characters that some readers take for a line end are escaped too."""
    text = json.dumps(message, ensure_ascii=False, separators=(",", ":"), allow_nan=False)
    text = text.replace("\u2028", "\\u2028").replace("\u2029", "\\u2029").replace("\x85", "\\u0085")
    # A lone surrogate from an escape in the input goes back out as the same escape.
    return text.encode("utf-8", "backslashreplace") + b"\n"


def lines(stream):
    """The input's lines without their ends; a line over the limit comes as None, its bytes
    passed over unread."""
    while True:
        line = stream.readline(LINE_LIMIT + 1)
        if not line:
            return
        if line.endswith(b"\n"):
            line = line[:-1]
        elif len(line) > LINE_LIMIT:
            while True:
                rest = stream.readline(1 << 16)
                if not rest or rest.endswith(b"\n"):
                    break
            yield None
            continue
        if line.endswith(b"\r"):
            line = line[:-1]
        yield line if len(line) <= LINE_LIMIT else None


def serve(root: str, stdin, stdout) -> None:
    server = Server(root)
    for line in lines(stdin):
        if line is None:
            reply = _error(None, INVALID_REQUEST, f"Invalid request: a line over {LINE_LIMIT} bytes")
        else:
            reply = server.handle_line(line)
        if reply is None:
            continue
        try:
            data = encode(reply)
        except (ValueError, TypeError, RecursionError) as error:
            print(f"talvoren mcp: an answer could not be written: {error}", file=sys.stderr)
            data = encode(_error(reply.get("id"), INTERNAL_ERROR, "Internal error"))
        stdout.write(data)
        stdout.flush()


def main(argv) -> int:
    if len(argv) != 2 or not argv[1]:
        print("usage: server.py <library folder>", file=sys.stderr)
        return 2
    root = os.path.realpath(argv[1])
    if not os.path.isdir(root):
        print(f"talvoren mcp: not a folder: {argv[1]!r}", file=sys.stderr)
        return 2
    try:
        serve(root, sys.stdin.buffer, sys.stdout.buffer)
    except BrokenPipeError:
        # The agent went away; nothing more can be said to it.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
    except KeyboardInterrupt:
        return 130
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
