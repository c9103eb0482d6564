"""The user's glossary: terms that recognition tends to mishear, with the forms heard for them.

The file is the application's `glossary.txt`: one term per line, "<-" or "←" divides the term
from its misheard variants (separated by ","), "#" starts a comment. Terms become a prompt for
the recogniser; variants heard anyway are replaced by their term, whole words only, ignoring
case. A variant may be several words ("cooper netties"): it then matches those words in a row
with only blanks between them, also across the recogniser's separate word items, which are
merged into one item for the term.
"""

from __future__ import annotations

import bisect
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

from .files import read_regular
from .transcript import Segment, Word
from .words import fold, word_spans

# A glossary of a few thousand terms is far below this; a larger file is no glossary.
GLOSSARY_LIMIT = 4 << 20

ARROW = "\u2190"
BLANKS = " \t\r"


@dataclass
class Entry:
    line: int
    term: str
    wrong: list[str]


def parse_line(line: str) -> Optional[tuple[str, list[str]]]:
    line = line.split("#", 1)[0].replace("<-", ARROW)
    term, arrow, rest = line.partition(ARROW)
    term = term.strip(BLANKS)
    if not term:
        return None
    wrong = [piece.strip(BLANKS) for piece in rest.split(",")] if arrow else []
    return term, [w for w in wrong if w]


def entries(text: str) -> list[Entry]:
    found = []
    for number, line in enumerate(text.split("\n")):
        parsed = parse_line(line)
        if parsed:
            found.append(Entry(number, parsed[0], parsed[1]))
    return found


@dataclass
class Match:
    start: int
    end: int
    term: str


class Glossary:
    def __init__(self, text: str = ""):
        self.entries = entries(text)
        # First word of a variant (folded) -> [(folded words of the variant, term)], longest first.
        self._rules: dict[str, list[tuple[tuple[str, ...], str]]] = {}
        seen: set[tuple[str, ...]] = set()
        for entry in self.entries:
            term_key = tuple(fold(entry.term[s:e]) for s, e in word_spans(entry.term))
            for variant in entry.wrong:
                key = tuple(fold(variant[s:e]) for s, e in word_spans(variant))
                # The first line that claims a variant wins; a variant that is the term is no change.
                if not key or key in seen or key == term_key:
                    continue
                seen.add(key)
                self._rules.setdefault(key[0], []).append((key, entry.term))
        for rules in self._rules.values():
            rules.sort(key=lambda rule: len(rule[0]), reverse=True)

    @classmethod
    def load(cls, path: Optional[str]) -> "Glossary":
        """A missing, unreadable or non-UTF-8 file is an empty glossary, as in the application."""
        if not path:
            return cls()
        try:
            return cls(read_regular(Path(path), GLOSSARY_LIMIT).decode("utf-8-sig"))
        except (OSError, UnicodeDecodeError):
            return cls()

    def __bool__(self) -> bool:
        return bool(self.entries)

    def terms(self) -> list[str]:
        unique: list[str] = []
        for entry in self.entries:
            if entry.term not in unique:
                unique.append(entry.term)
        return unique

    def prompt(self, limit: int = 600) -> str:
        """The terms as a recogniser prompt, cut to stay well inside its prompt window."""
        text = ""
        for term in self.terms():
            candidate = f"{text}, {term}" if text else term
            if len(candidate) > limit:
                break
            text = candidate
        return text

    def matches(self, text: str) -> list[Match]:
        spans = word_spans(text)
        keys = [fold(text[s:e]) for s, e in spans]
        found: list[Match] = []
        i = 0
        while i < len(spans):
            length, term = self._match_at(text, spans, keys, i)
            if length:
                found.append(Match(spans[i][0], spans[i + length - 1][1], term))
                i += length
            else:
                i += 1
        return found

    def _match_at(self, text, spans, keys, i) -> tuple[int, str]:
        for key, term in self._rules.get(keys[i], ()):
            k = len(key)
            if i + k > len(spans) or tuple(keys[i:i + k]) != key:
                continue
            gaps = (text[spans[j][1]:spans[j + 1][0]] for j in range(i, i + k - 1))
            if all(not gap.strip() for gap in gaps):
                return k, term
        return 0, ""

    def replace_text(self, text: str) -> str:
        return _apply(text, self.matches(text), 0, len(text))

    def replace_words(self, words: list[Word]) -> list[Word]:
        """The word items with variants replaced; items a variant spans become one item."""
        if not words or not self._rules:
            return words
        texts = [w.word for w in words]
        offsets, position = [], 0
        for t in texts:
            offsets.append(position)
            position += len(t) + 1
        joined = "\n".join(texts)
        found = self.matches(joined)
        if not found:
            return words

        def item_of(pos: int) -> int:
            return bisect.bisect_right(offsets, pos) - 1

        merged_after = [False] * len(words)
        for m in found:
            for j in range(item_of(m.start), item_of(m.end - 1)):
                merged_after[j] = True
        result: list[Word] = []
        a = 0
        while a < len(words):
            b = a
            while merged_after[b]:
                b += 1
            lo, hi = offsets[a], offsets[b] + len(texts[b])
            inside = [m for m in found if lo <= m.start < hi]
            starts = [w.start for w in words[a:b + 1] if w.start is not None]
            ends = [w.end for w in words[a:b + 1] if w.end is not None]
            result.append(Word(_apply(joined, inside, lo, hi),
                               min(starts) if starts else None, max(ends) if ends else None))
            a = b + 1
        return result

    def apply(self, segments: list[Segment]) -> None:
        if not self._rules:
            return
        for seg in segments:
            seg.text = self.replace_text(seg.text)
            seg.words = self.replace_words(seg.words)


def _apply(text: str, found: list[Match], lo: int, hi: int) -> str:
    pieces, position = [], lo
    for m in found:
        pieces.append(text[position:m.start])
        pieces.append(m.term)
        position = m.end
    pieces.append(text[position:hi])
    return "".join(pieces)
