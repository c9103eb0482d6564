#pragma once
// The detail page while the library holds meetings but none is selected: the application's
// icon, a prompt to choose a meeting, the library's totals (how many meetings, how much talk)
// and the hint that the arrow keys move through the list. The totals follow the list and every
// meeting's length as they change. GUI thread only.

#include <QList>
#include <QWidget>

class Library;
class Meeting;
class ThemedLabel;

class NoSelection : public QWidget {
    Q_OBJECT
public:
    explicit NoSelection(Library &library, QWidget *parent = nullptr);

    // "В библиотеке N встреч" with the count's plural form, and when there was any talk, " · "
    // and its length with " разговоров".
    static QString totals(qsizetype count, double seconds);
    static QString totals(const QList<Meeting *> &meetings);
    QString totals() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void recountLater();
    void recount();

    Library &m_library;
    ThemedLabel *m_totals;
    bool m_recountPending = false;
};
