#pragma once

#include <QString>

// Rows and columns of the UI text table. Column = language: 0 simplified
// Chinese, 1 English, 2 traditional Chinese, 3 Japanese.
constexpr int kLangTextRows = 2048;
constexpr int kLanguages = 4;

// Every visible text is read directly as gLangText[row][gLanguage].
extern QString gLangText[kLangTextRows][kLanguages];
extern int gLanguage;

// Fills every listed row of the table in all four languages. Runs once at
// start-up, before the first screen is built.
void FillLangText();

// The language as loaded from the stored parameters: anything outside
// 0..3 falls back to simplified Chinese.
int ValidLanguage(int stored);
