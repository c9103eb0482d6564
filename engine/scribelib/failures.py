"""Why a run failed, as the one line the application reads.

The application shows the last line of the engine's error output, after looking for keywords
in it that it has its own sentences for (a rejected key, payment, rate limit, no network, the
speaker model, disk, memory, a missing or unreadable recording). The lines of those kinds are
fixed here, worded to carry the application's keyword and no keyword of an earlier row of its
table: no variable text (a path, a server's message) ever goes into them, because a path such
as "call 401.m4a" would read as a rejected key. The details go on the lines before.

Kinds the application has no sentence for are shown verbatim, so they are written as Russian
sentences in the application's own manner: what is wrong, a dash, what to do.
"""

from __future__ import annotations

import errno
from typing import Iterable, Optional


class EngineFailure(Exception):
    """Ends the run: `line` is the cause the user reads, `details` go before it."""

    def __init__(self, line: str, details: Iterable[str] = ()):
        super().__init__(line)
        self.line = line
        self.details = [d for d in details if d]


# Lines the application's table recognises, by kind. The shared fixture of the tests holds the
# same lines with the sentence the application turns each into.
LINES = {
    "recognition_key": "Recognition service rejected the API key (HTTP 401 Unauthorized)",
    "summary_key": "Summary service rejected the API key (HTTP 401 Unauthorized)",
    "recognition_payment": "Recognition service needs payment (HTTP 402 Payment Required)",
    "summary_payment": "Summary service needs payment (HTTP 402 Payment Required, insufficient_quota)",
    "recognition_rate_limit": "Recognition service rate limit reached (HTTP 429 Too Many Requests)",
    "summary_rate_limit": "Summary service rate limit reached (HTTP 429 Too Many Requests)",
    "recognition_upstream": "Talvoren Cloud upstream_error: the recognition service did not answer",
    "recognition_network": "No connection to the recognition service (connection failed)",
    "summary_network": "No connection to the summary service (connection failed)",
    "recognition_timeout": "The recognition service timed out",
    "summary_timeout": "The summary service timed out",
    "model_network": "No connection while fetching a speech model (connection failed)",
    "speaker_model": "No access to the speaker model pyannote/speaker-diarization-community-1 "
                     "(gated; accept its conditions and check HF_TOKEN)",
    "missing_file": "Recording not found: no such file",
    "unreadable_audio": "ffmpeg could not read the recording (invalid data found or no audio stream)",
    "no_space": "No space left on device",
    "out_of_memory": "MemoryError: out of memory",
    # No row of the application's table fits these; they are shown as they stand.
    "no_converter": "Не найден конвертер звука — поставь его в настройках",
    "no_local_packages": "Нет пакетов для распознавания на этом компьютере — подготовь движок в настройках",
    "unreadable_permission": "Нет доступа к файлу записи — проверь права на него",
    "missing_folder": "Нет папки встречи — добавь запись заново",
    "not_regular": "Входной файл — не обычный файл",
    "bad_recognition_answer": "Сервис распознавания ответил не в том виде — повтори чуть позже",
    "bad_summary_answer": "Сервис резюме ответил не в том виде — повтори чуть позже",
    "plain_http_key": "Ключ не отправлен: адрес сервиса резюме без https — исправь адрес в настройках",
    "bad_cloud_address": "Адрес сервиса распознавания неверный — исправь его на вкладке «Расшифровка» в настройках",
    "no_cloud_service": "Сервис распознавания не настроен — укажи его адрес на вкладке «Расшифровка» в настройках",
    "bad_summary_address": "Адрес сервиса резюме неверный — проверь его в настройках",
    "unreadable_transcript": "Не прочитать стенограмму segments.json, файл не тронут — повтори чуть позже",
}


def fail(kind: str, *details: str) -> EngineFailure:
    return EngineFailure(LINES[kind], details)


def cloud_unavailable(status: int) -> str:
    """The cloud recognition service's own trouble; the application knows it by name and 5xx."""
    return f"Talvoren Cloud {status}: the recognition service did not answer"


def from_os_error(error: OSError) -> Optional[EngineFailure]:
    if error.errno == errno.ENOSPC:
        return fail("no_space", str(error))
    if error.errno == errno.ENOMEM:
        return fail("out_of_memory", str(error))
    return None


def redact(text: str, secrets: Iterable[str]) -> str:
    """Masks every secret value, so no stream ever carries a key or a token."""
    for secret in secrets:
        if secret and len(secret) >= 4:
            text = text.replace(secret, "•••")
    return text


def one_line(text: str, limit: int = 300) -> str:
    text = " ".join(str(text).split())
    return text if len(text) <= limit else text[: limit - 1] + "…"
