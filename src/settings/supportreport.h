#pragma once
// The support report: five lines of plain text that the user pastes into a mail to support —
// the version, the system, the application's language, where recognition and summaries run and
// the state of the setup checks. It holds no meeting content, and every key stored in the
// keychain is masked before it leaves, whatever a status text may have picked up.
//
// What it reads of the system (the os-release file, the kernel, the processor, the memory) comes
// through `System`, which tests fill with their own files and figures. Pure apart from that;
// the program's report reads the keychain and so runs on the GUI thread.

#include "engine/recognition.h"
#include "engine/setup.h"
#include "engine/summaryprovider.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace SupportReport {

struct System {
    // The whole of a small file, or none when it cannot be read.
    std::function<std::optional<QByteArray>(const QString &path)> read;
    // The kernel's release ("6.1.0-18-amd64").
    std::function<QString()> kernelRelease;
    // The physical memory in bytes.
    std::function<quint64()> physicalMemory;

    // This computer's.
    static System standard();
};

// The value of `key` in an os-release file by its rules: quotes, backslash escapes, line
// continuations and comments; none when the key is not set.
std::optional<QString> osReleaseValue(const QByteArray &text, const QString &key);
// The system's name for people: PRETTY_NAME of /etc/os-release, or of /usr/lib/os-release when
// the first is missing, without control characters; "Linux" when neither names one.
QString prettyName(const System &system);
// The first "model name" of /proc/cpuinfo; empty when there is none.
QString processor(const QByteArray &cpuinfo);
// "<name>, Linux <kernel release>", as the mail to support and the report say it.
QString systemName(const System &system);
// "<name>, Linux <kernel release>, <processor>, <memory> GB"; the memory in whole GiB, rounded
// down.
QString systemLine(const System &system);

// "ok", "problem (<text>)" or "checking".
QString status(const Setup::Status &status);

struct Inputs {
    QString version;
    QString system;
    QLocale locale;
    Recognition recognition = Recognition::Cloud;
    SummaryProvider provider = SummaryProvider::Cloud;
    Setup::Status engine;
    Setup::Status summary;
};
// The five lines, joined by line feeds, without one at the end.
QString report(const Inputs &inputs);

// `text` with every occurrence of each of `secrets` (longest first; empty ones skipped) replaced
// by "•••".
QString masked(QString text, QStringList secrets);
// The secrets the program keeps: the keys of the keychain accounts "openai", "openrouter" and
// "huggingface", and the Hugging Face token file's. Reads the keychain: GUI thread.
QStringList storedSecrets();

} // namespace SupportReport
