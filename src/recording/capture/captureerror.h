#pragma once
// The error of a capture or of mixing: its description is the user's sentence, shown unchanged
// on the recorder's error line. Thrown off the GUI thread by the code that opens captures and
// mixes tracks, and caught by the recorder.

#include <QString>

#include <stdexcept>

class CaptureError : public std::runtime_error {
public:
    explicit CaptureError(const QString &description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {
    }

    const QString &description() const { return m_description; }

private:
    QString m_description;
};
