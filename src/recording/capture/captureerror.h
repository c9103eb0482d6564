#pragma once
// The error of a capture or of mixing: its description is the user's sentence, shown unchanged
// on the recorder's error line. Thrown off the GUI thread by the code that opens captures and
// mixes tracks, and caught by the recorder. A folder or file that the disk refused carries the
// folder, so that the person is told where; its description is then the system's reason.

#include <QString>

#include <stdexcept>

class CaptureError : public std::runtime_error {
public:
    explicit CaptureError(const QString &description, const QString &folder = QString())
        : std::runtime_error(description.toStdString()), m_description(description), m_folder(folder)
    {
    }

    const QString &description() const { return m_description; }
    // The folder the disk refused to write in; empty when the failure is not the disk's.
    const QString &folder() const { return m_folder; }

private:
    QString m_description;
    QString m_folder;
};
