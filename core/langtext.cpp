/*
 * Fills the interface text table from the UTF-8 rows of langtextrows.inc and limits a stored
 * language to a valid column.
 */
#include "langtext.h"

QString gLangText[kLangTextRows][kLanguages];
int gLanguage = 0;

namespace {

struct LangRow {
    int row;
    const char* cells[kLanguages];
};

const LangRow kRows[] = {
#include "langtextrows.inc"
};

}  // namespace

void FillLangText()
{
    // Rows not listed keep their empty strings.
    for (const LangRow& r : kRows)
        for (int lang = 0; lang < kLanguages; ++lang)
            gLangText[r.row][lang] = QString::fromUtf8(r.cells[lang]);
}

int ValidLanguage(int stored)
{
    return (stored >= 0 && stored < kLanguages) ? stored : 0;
}
