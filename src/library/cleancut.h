#pragma once
// Where a long text without a blank may be cut to segment it into user-perceived characters a
// piece at a time. Pure; any thread.

#include <QStringView>

namespace TextSearch {

// Whether `at` lies between two letters that no rule joins into one character (Thai consonants
// and the vowels that stand on the line, Han ideographs, basic Latin and Cyrillic letters):
// there the text's characters from `at` on are the same in the text from `at` alone as in the
// whole of it.
bool isCleanCut(QStringView text, qsizetype at);

} // namespace TextSearch
