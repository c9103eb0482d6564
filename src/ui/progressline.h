#pragma once
// A thin progress bar: a capsule of Color::well with the accent-coloured part done over it,
// moved with every report of the work. A screen reader meets a progress bar named as given
// whose value is the percentage done; the value is told as it changes at most once a second,
// and at once as the work starts, so a long run of reports never drowns what is said after it.
// The bar can hold the keyboard while the work runs, so that the reader stays on what happens
// rather than on nothing. GUI thread only.

#include <QWidget>

#include <chrono>

class PacedTelling;

class ProgressLine : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds tellingInterval{1000};

    explicit ProgressLine(const QString &name, QWidget *parent = nullptr);

    // The part done, 0 … 1 (held there).
    void setValue(double done);
    double value() const { return m_value; }
    // The whole percentage a screen reader was told last.
    int toldPercent() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static QString percent(double done);

    double m_value = 0;
    PacedTelling *m_telling;
};
