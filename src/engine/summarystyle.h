#pragma once
// How the engine writes a summary: its language, its level of detail and the user's notes for
// the summariser, handed to the engine as environment variables.

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace SummaryStyle {

class Detail {
public:
    enum Value { Short, Normal, Detailed };

    constexpr Detail(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static QList<Detail> allCases();
    static std::optional<Detail> fromRaw(const QString &raw);
    QString rawValue() const;
    // What the level gives, shown next to the choice.
    QString hint() const;

private:
    Value m_value;
};

// SCRIBE_SUMMARY_LANGUAGE, SCRIBE_SUMMARY_DETAIL and, when the user wrote notes,
// SCRIBE_SUMMARY_NOTES.
QMap<QString, QString> environment();

// The English name of a language code ("de" gives "German"); none when the system knows none.
std::optional<QString> englishLanguageName(const QString &code);

} // namespace SummaryStyle
