"""The application's word rule, so that word indices agree with the transcript views.

A word is a run of letters and digits of any script, optionally continued by further runs each
joined by one hyphen, apostrophe or right single quotation mark. Python's `re` has no Unicode
property classes, so the rule is scanned by hand over code points with their general category
(the application matches on Unicode scalars too, so combining marks split words alike).
"""

from __future__ import annotations

import unicodedata

JOINERS = "-'\u2019"


def is_word_char(ch: str) -> bool:
    return unicodedata.category(ch)[0] in "LN"


def word_spans(text: str) -> list[tuple[int, int]]:
    """Start and end offsets of every word of `text`, in order."""
    spans: list[tuple[int, int]] = []
    i, n = 0, len(text)
    while i < n:
        if not is_word_char(text[i]):
            i += 1
            continue
        start = i
        while i < n and is_word_char(text[i]):
            i += 1
        while i + 1 < n and text[i] in JOINERS and is_word_char(text[i + 1]):
            i += 1
            while i < n and is_word_char(text[i]):
                i += 1
        spans.append((start, i))
    return spans


def words(text: str) -> list[str]:
    return [text[s:e] for s, e in word_spans(text)]


def fold(text: str) -> str:
    """Caseless form without a locale; diacritics still count (ё and е differ)."""
    return text.casefold()
