#pragma once
// The one line that tells the user a choice was not kept: it stays hidden until a write of the
// settings does not reach the file (a full disk, a read-only home), then says so where the
// choice was made. The setting itself stays as the file holds it (services/defaults.h), so the
// control goes back to that; the log has its own line. The window that shows it hides it again
// when the user moves on (another tab, another step). GUI thread only.

#include "ui/problemline.h"

class UnsavedSettingLine : public ProblemLine {
    Q_OBJECT
public:
    explicit UnsavedSettingLine(const QFont &font, QWidget *parent = nullptr);

    static QString text();
    // Hidden until the next refused write.
    void reset();
};
