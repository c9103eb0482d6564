"""HTTP for the two outside services, with the rules that keep keys where they belong.

A key goes only over https, or over plain http to this computer itself; the recognition
service gets the summary key only when it lives on the summary service's host. Redirects are
never followed, so a key never travels on to another address. Loopback addresses bypass any
proxy of the environment.
"""

from __future__ import annotations

import errno
import http.client
import ipaddress
import json
import os
import socket
import time
import urllib.error
import urllib.parse
import urllib.request
import uuid
from dataclasses import dataclass
from typing import Any, Callable, Optional


def host_of(url: str) -> str:
    try:
        return (urllib.parse.urlsplit(url).hostname or "").lower()
    except ValueError:
        return ""


def is_loopback(host: str) -> bool:
    host = host.strip("[]").lower()
    if host == "localhost" or host.endswith(".localhost"):
        return True
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


def never_resolves(url: str) -> bool:
    """A host under the reserved top-level domain .invalid: no name there ever exists."""
    host = host_of(url).rstrip(".")
    return host == "invalid" or host.endswith(".invalid")


def is_http_url(url: str) -> bool:
    try:
        parts = urllib.parse.urlsplit(url)
    except ValueError:
        return False
    return parts.scheme in ("http", "https") and bool(parts.hostname)


def key_may_travel(url: str) -> bool:
    try:
        parts = urllib.parse.urlsplit(url)
    except ValueError:
        return False
    if parts.scheme == "https":
        return bool(parts.hostname)
    return parts.scheme == "http" and is_loopback(parts.hostname or "")


def recognition_key(cloud_url: str, summary_base: str, key: Optional[str]) -> Optional[str]:
    """The key the recognition request may carry: the summary key, on the summary host only."""
    if not key or not host_of(cloud_url) or host_of(cloud_url) != host_of(summary_base):
        return None
    return key if key_may_travel(cloud_url) else None


@dataclass
class Response:
    status: int
    body: bytes
    headers: dict[str, str]

    def json(self) -> Any:
        return json.loads(self.body.decode("utf-8"))


class Unreachable(Exception):
    """No answer at all: `timed_out` tells a time-out from a failed connection."""

    def __init__(self, reason: str, timed_out: bool):
        super().__init__(reason)
        self.reason = reason
        self.timed_out = timed_out


class _NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, req, fp, code, msg, headers, newurl):
        return None


def _opener(url: str) -> urllib.request.OpenerDirector:
    handlers: list[Any] = [_NoRedirect()]
    if is_loopback(host_of(url)):
        handlers.append(urllib.request.ProxyHandler({}))
    return urllib.request.build_opener(*handlers)


def timeout_seconds() -> float:
    return _float_setting("SCRIBE_HTTP_TIMEOUT", 600.0)


def _float_setting(name: str, fallback: float) -> float:
    try:
        value = float(os.environ.get(name, ""))
        return value if value > 0 else fallback
    except ValueError:
        return fallback


def _retries() -> int:
    try:
        return max(0, int(os.environ.get("SCRIBE_HTTP_RETRIES", "2")))
    except ValueError:
        return 2


RETRIED_STATUSES = {429, 500, 502, 503, 504}


def post(url: str, body: bytes, headers: dict[str, str],
         on_retry: Callable[[str], None] = lambda _: None) -> Response:
    """POSTs once, and again after a pause for an overloaded server or a dropped connection."""
    # A name that can never exist is not asked for, let alone again.
    if never_resolves(url):
        raise Unreachable(f"{host_of(url)} lies under .invalid and never resolves", False)
    attempts = _retries() + 1
    delay = _float_setting("SCRIBE_HTTP_RETRY_DELAY", 2.0)
    for attempt in range(attempts):
        last = attempt == attempts - 1
        try:
            response = _post_once(url, body, headers)
        except Unreachable as error:
            if last or error.timed_out:
                raise
            on_retry(f"no answer ({error.reason}), trying again")
        else:
            if response.status not in RETRIED_STATUSES or last:
                return response
            on_retry(f"HTTP {response.status}, trying again")
        time.sleep(delay * (2 ** attempt))
    raise AssertionError("unreachable")


def _post_once(url: str, body: bytes, headers: dict[str, str]) -> Response:
    request = urllib.request.Request(url, data=body, headers=headers, method="POST")
    try:
        with _opener(url).open(request, timeout=timeout_seconds()) as reply:
            return Response(reply.status, reply.read(), dict(reply.headers.items()))
    except urllib.error.HTTPError as error:
        try:
            data = error.read()
        except Exception:
            data = b""
        return Response(error.code, data, dict(error.headers.items()) if error.headers else {})
    except urllib.error.URLError as error:
        reason = error.reason
        raise Unreachable(_describe(reason), _is_timeout(reason)) from None
    except (socket.timeout, TimeoutError) as error:
        raise Unreachable(str(error) or "timed out", True) from None
    except http.client.HTTPException as error:
        raise Unreachable(_describe(error), False) from None
    except OSError as error:
        # The disk or memory of this computer is not the network's fault.
        if error.errno in (errno.ENOSPC, errno.ENOMEM):
            raise
        raise Unreachable(_describe(error), False) from None


def _is_timeout(reason: Any) -> bool:
    return isinstance(reason, (socket.timeout, TimeoutError)) or "timed out" in str(reason).lower()


def _describe(reason: Any) -> str:
    if isinstance(reason, BaseException):
        return f"{type(reason).__name__}: {reason}"
    return str(reason)


def multipart(fields: list[tuple[str, str]], file_field: str, file_name: str,
              content_type: str, data: bytes) -> tuple[bytes, str]:
    boundary = "scribe-" + uuid.uuid4().hex
    parts: list[bytes] = []
    for name, value in fields:
        parts.append(
            f'--{boundary}\r\nContent-Disposition: form-data; name="{name}"\r\n\r\n'.encode("utf-8")
            + value.encode("utf-8") + b"\r\n")
    parts.append(
        f'--{boundary}\r\nContent-Disposition: form-data; name="{file_field}"; filename="{file_name}"\r\n'
        f"Content-Type: {content_type}\r\n\r\n".encode("utf-8") + data + b"\r\n")
    parts.append(f"--{boundary}--\r\n".encode("utf-8"))
    return b"".join(parts), f"multipart/form-data; boundary={boundary}"


def error_detail(response: Response) -> tuple[str, str]:
    """The service's own error code and message from an OpenAI-style error body, if any."""
    try:
        data = response.json()
    except (ValueError, UnicodeDecodeError):
        return "", response.body[:300].decode("utf-8", "replace")
    error = data.get("error") if isinstance(data, dict) else None
    if isinstance(error, dict):
        code = error.get("code") or error.get("type") or ""
        return str(code), str(error.get("message") or "")
    if isinstance(error, str):
        return "", error
    return "", ""


