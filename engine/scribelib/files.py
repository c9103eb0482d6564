"""Writing into the meeting folder so that a reader never sees half a file: each file is
written beside its place under a hidden name, flushed to disk, then renamed over it. Reading
what others put there only from regular files of a bounded size, never waiting on a FIFO.

A run that is killed (or loses the power) leaves its work folder, with a copy of the recording,
and maybe a half-written result beside its place. While a run lives it holds a lock on each: on
the file it writes, and on the file LOCK_NAME inside its work folder. What no live run holds is
a leftover: the next run over the meeting deletes it first, and Talvoren sweeps those of
meetings that never run again (src/library/leftovers.h, which knows these names too)."""

from __future__ import annotations

import errno
import fcntl
import os
import re
import shutil
import stat
import tempfile
from pathlib import Path

WORK_PREFIX = ".scribe-work-"
LOCK_NAME = "lock"
# What the names of mkdtemp() and mkstemp() hold between prefix and suffix.
_RANDOM = "[a-z0-9_]{8}"
# The files write_atomic() writes beside.
_RESULTS = ("segments.json", "summary.json", "meeting.md")
_LEFTOVER_FOLDER = re.compile(re.escape(WORK_PREFIX) + _RANDOM)
_LEFTOVER_FILE = re.compile(r"\.(" + "|".join(map(re.escape, _RESULTS)) + r")\." + _RANDOM + r"\.part")


def is_regular(path: str) -> bool:
    """Whether `path` names a regular file (after links); nothing there is no regular file."""
    try:
        return stat.S_ISREG(os.stat(path).st_mode)
    except OSError:
        return False


def read_regular(path: Path, limit: int) -> bytes:
    """The whole file when it is a regular file of at most `limit` bytes. Opened without
    blocking and checked before a byte is read; anything else raises OSError."""
    if not is_regular(str(path)):
        if not os.path.lexists(path):
            raise FileNotFoundError(errno.ENOENT, "no such file", str(path))
        raise OSError(errno.EINVAL, "not a regular file", str(path))
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            raise OSError(errno.EINVAL, "not a regular file", str(path))
        if info.st_size > limit:
            raise OSError(errno.EFBIG, f"larger than {limit} bytes", str(path))
        chunks = []
        size = 0
        while True:
            chunk = os.read(fd, min(1 << 16, limit + 1 - size))
            if not chunk:
                break
            chunks.append(chunk)
            size += len(chunk)
            if size > limit:
                raise OSError(errno.EFBIG, f"larger than {limit} bytes", str(path))
        return b"".join(chunks)
    finally:
        os.close(fd)


def _held(path: Path) -> bool:
    """Whether a live run holds the lock on the regular file at `path`; a file that cannot be
    opened or locked counts as held, for it cannot be told."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW)
    except OSError:
        return True
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return True
        fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
        return False
    except OSError:
        return True
    finally:
        os.close(fd)


def _lock(fd: int) -> None:
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        # A file system without locks only loses the guard; Talvoren's sweep also waits a while.
        pass


def clear_leftovers(folder: Path) -> None:
    """Deletes what earlier runs over this meeting left and no live run holds: work folders and
    half-written results, by their exact names, never through a symbolic link."""
    try:
        entries = list(os.scandir(folder))
    except OSError:
        return
    for entry in entries:
        path = Path(entry.path)
        try:
            if _LEFTOVER_FOLDER.fullmatch(entry.name) and entry.is_dir(follow_symlinks=False):
                lock = path / LOCK_NAME
                if os.path.lexists(lock) and _held(lock):
                    continue
                shutil.rmtree(path, ignore_errors=True)
            elif _LEFTOVER_FILE.fullmatch(entry.name) and entry.is_file(follow_symlinks=False):
                if not _held(path):
                    path.unlink(missing_ok=True)
        except OSError:
            pass


def write_atomic(path: Path, data: bytes) -> None:
    handle, temporary = tempfile.mkstemp(prefix=f".{path.name}.", suffix=".part", dir=path.parent)
    _lock(handle)
    try:
        with os.fdopen(handle, "wb") as stream:
            stream.write(data)
            stream.flush()
            os.fsync(stream.fileno())
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        Path(temporary).unlink(missing_ok=True)
        raise


def place(prepared: Path, path: Path) -> None:
    """Moves a finished file from the work folder (same file system) to its place."""
    with open(prepared, "rb") as stream:
        os.fsync(stream.fileno())
    os.chmod(prepared, 0o644)
    os.replace(prepared, path)


class WorkFolder:
    """A private folder inside the meeting folder, so finished files move in by renaming, held
    by its run from its making until it is deleted with everything in it."""

    def __init__(self, folder: Path):
        self.path = Path(tempfile.mkdtemp(prefix=WORK_PREFIX, dir=folder))
        try:
            self._lock = os.open(self.path / LOCK_NAME, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
        except BaseException:
            shutil.rmtree(self.path, ignore_errors=True)
            raise
        _lock(self._lock)

    def remove(self) -> None:
        shutil.rmtree(self.path, ignore_errors=True)
        os.close(self._lock)
