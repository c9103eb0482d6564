"""Writing into the meeting folder so that a reader never sees half a file: each file is
written beside its place under a hidden name, flushed to disk, then renamed over it. Reading
what others put there only from regular files of a bounded size, never waiting on a FIFO."""

from __future__ import annotations

import errno
import os
import shutil
import stat
import tempfile
from pathlib import Path

WORK_PREFIX = ".scribe-work-"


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


def write_atomic(path: Path, data: bytes) -> None:
    handle, temporary = tempfile.mkstemp(prefix=f".{path.name}.", suffix=".part", dir=path.parent)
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


def work_folder(folder: Path) -> Path:
    """A private folder inside the meeting folder, so finished files move in by renaming.
    Leftovers of a run that was killed are removed first."""
    for stale in folder.glob(WORK_PREFIX + "*"):
        shutil.rmtree(stale, ignore_errors=True)
    return Path(tempfile.mkdtemp(prefix=WORK_PREFIX, dir=folder))
