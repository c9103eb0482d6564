#pragma once
// The languages the settings offer for calls and summaries: fourteen codes in a fixed order,
// each named in the application's language ("Немецкий"), the code itself where no name is known.

#include <QString>
#include <QStringList>

namespace Languages {

const QStringList &codes();
QString label(const QString &code);
// The application's own language code, "ru" when its locale names none.
QString appCode();

} // namespace Languages
