#include "iofunctionnames.h"

QString gIoFunctionNames[kIoFunctionRows][4];

namespace {

struct Row {
    int row;
    const char* cells[4];
};

const Row kRows[] = {
#include "iofunctionnames.inc"
};

// Fills the table during static initialisation, after it was constructed
// above in this unit.
struct Filler {
    Filler()
    {
        for (const Row& r : kRows)
            for (int lang = 0; lang < 4; ++lang)
                gIoFunctionNames[r.row][lang] = QString::fromUtf8(r.cells[lang]);
    }
} gFiller;

}  // namespace
