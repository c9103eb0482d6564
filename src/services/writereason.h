#pragma once
// Why a write failed, as the person reads it: the system's words ("Operation not permitted", in
// Qt's English or in the language of the process's locale) would stand inside a Russian
// sentence. The common reasons get a few Russian words, lower-case and without a full stop, to
// close a sentence such as "Не удалось сохранить <file>: <reason>"; any other keeps the system's
// own text. The log keeps the system's text; this is only for what is shown. Any thread.

#include <QString>

class QFileDevice;

namespace WriteReason {

// The reason for the system's error number `code` (errno).
QString of(int code);

// The reason for a failure known by the system's text alone, once errno has moved on: what
// qt_error_string(), strerror() and std::error_code give, and a QFileDevice's errorString(),
// which Qt takes from the same. A text of any other kind is returned as it is.
QString of(const QString &systemText);

// The reason a file could not be read, known by the system's text as above: a missing
// permission or a failing disk is said as a failure to read, any other reason as of() says it.
QString ofReading(const QString &systemText);

// The reason for the last failure of `file`.
QString of(const QFileDevice &file);

// The reason for a failure that a program told in its own output (ffmpeg's lines, in English):
// a common reason named there, in the person's words, else the output's last line.
QString ofOutput(const QString &output);

} // namespace WriteReason
