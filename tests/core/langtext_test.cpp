/*
 * Checks the translated text table gLangText, indexed by row and then by language: 0 simplified
 * Chinese, 1 English, 2 traditional Chinese, 3 Japanese. The fixture fills the table before its
 * first test, and the fixture's tests then read it without changing it. Sweeps over the rows
 * compare placeholders and tell filled rows from empty ones, while other tests pin exact texts and
 * the result of filling numbers in. The last two tests stand outside the fixture and check the
 * fallback for a stored language and the captions of the I/O terminals.
 */
#include "iofunctionnames.h"
#include "langtext.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace {

class LangTextTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, not once per test, so a test that changed gLangText would
    // change it for those after it.
    static void SetUpTestSuite() { FillLangText(); }
};

// Gives the distinct markers of a text as a set, so their order and repetition don't count. Row
// 218 has %5 before %4 in English and %4 before %5 in Chinese, yet both give the same set of %1 to
// %6.
QSet<QString> Placeholders(const QString& text)
{
    QSet<QString> found;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("%[1-6]")).globalMatch(text);
    while (it.hasNext())
        found.insert(it.next().captured());
    return found;
}

TEST_F(LangTextTest, EveryRowHasTheSamePlaceholdersInAllLanguages)
{
    for (int row = 0; row < kLangTextRows; ++row) {
        // QString::arg fills the lowest-numbered marker left in the text. If one language lacked a
        // marker, its value would go into the next one and shift the rest, so English serves as
        // the reference for the other three.
        const QSet<QString> english = Placeholders(gLangText[row][1]);
        for (int lang : {0, 2, 3})
            EXPECT_EQ(Placeholders(gLangText[row][lang]), english)
                << "row " << row << " language " << lang << ": " << gLangText[row][lang].toStdString();
    }
}

TEST_F(LangTextTest, ListedRowsHaveTextInEveryLanguage)
{
    // The next test holds the same list. A row that gains or loses its text has to change in both,
    // or one of the two tests fails.
    const QSet<int> unlisted = {153, 321, 322, 530, 531, 532, 533, 534, 535, 536, 537, 538, 539, 578};
    for (int row = 0; row < 624; ++row) {
        if (unlisted.contains(row))
            continue;
        for (int lang = 0; lang < kLanguages; ++lang)
            EXPECT_FALSE(gLangText[row][lang].isEmpty()) << "row " << row << " language " << lang;
    }
}

TEST_F(LangTextTest, UnlistedRowsAndRowsFrom624AreEmpty)
{
    QList<int> rows = {153, 321, 322, 530, 531, 532, 533, 534, 535, 536, 537, 538, 539, 578};
    for (int row = 624; row < kLangTextRows; ++row)
        rows << row;
    for (int row : rows)
        for (int lang = 0; lang < kLanguages; ++lang)
            EXPECT_TRUE(gLangText[row][lang].isEmpty()) << "row " << row << " language " << lang;
}

TEST_F(LangTextTest, FullyGivenRowsMatchExactly)
{
    struct Row {
        int row;
        const char* cells[4];
    };
    // Cells stand in language order and are compared byte for byte as UTF-8, so spaces and the mix
    // of \n and \r\n belong to the expected text.
    const Row rows[] = {
        {0, {"相机参数文件打开错误！", "Camera parameter file error!", "相機參數檔打開錯誤！",
             "カメラパラメータファイル\nのオープンエラー！"}},
        {1, {"区域参数文件错误，请还原\n参数组或联系供应商！",
             "Regional parameter file error, \r\n please restore the Parameter Group \r\n or contact the supplier!",
             "區域參數檔錯誤，請還原\n參數組或聯繫供應商！",
             "領域パラメータファイルが間違っています。\nパラメータグループを復元するか、ベンダーに連絡 \r\nしてください！"}},
        {16, {" 保    留 ", "Reserved", " 保    留 ", " 保    持"}},
        {121, {"确定", "Confirm", "確定", "確定"}},
        {122, {"是", "YES", "是", "はい"}},
        {123, {"否", "NO", "否", "いいえ"}},
        {124, {"取消", "Cancel", "取消", "キャンセル"}},
        {218, {"%1号相机 %2检测 %3共%4张图片 当前为第%5张  %6", "camera %1 detection %2 %3  %5 / %4    %6",
               "%1號相機 %2檢測 %3共%4張圖片 當前為第%5張  %6", "%1号カメラ%2検出%3合計%4枚写真、現在は%5枚目%6"}},
        {286, {"参数组还原为%1", "Restore the parameter group to %1", "參數組還原為%1",
               "パラメータグループが%1に復元しました"}},
        {317, {"简体中文", "English", "繁體中文", "日文"}},
        {318, {"是否切换语言并重启？", "Switch language then restart?", "是否切換語言並重啟？",
               "言語を切り替えて再起動しますか？"}},
        {319, {"切换语言并重启", "Switch language then restart", "切換語言並重啟", "言語を切り替えて再起動する"}},
        {357, {"密码错误，请重新输入！", "The password is wrong", "密碼錯誤，請重新輸入！",
               "パスワードが間違っています。\n再入力してください！"}},
        {370, {"松开手进入触摸屏校正...", "Release hand into TS calibration", "鬆開手進入觸控式螢幕校正...",
               "手を離してタッチパネル\n補正にに入ります.."}},
        {603, {"与联网程序通讯不成功", "Unsuccessful communication with the networking program",
               "與聯網程式通訊不成功", "ネットワークプログラムとの通信に失敗しました"}},
    };
    for (const Row& r : rows)
        for (int lang = 0; lang < kLanguages; ++lang)
            EXPECT_EQ(gLangText[r.row][lang], QString::fromUtf8(r.cells[lang])) << "row " << r.row << " language " << lang;
}

TEST_F(LangTextTest, CameraRowFillsTheNumberInTheLanguageInUse)
{
    // arg() returns a filled copy, so the row keeps its marker for the next use.
    EXPECT_EQ(gLangText[586][1].arg(5), QStringLiteral("Camera 5"));
    EXPECT_EQ(gLangText[586][0].arg(5), QString::fromUtf8("5号相机"));
}

// The camera-loss record is filled with the loss count, then the camera
// number: in every language the number must name the camera and the count
// the loss, never the other way round.
TEST_F(LangTextTest, CameraLossRowNamesTheCameraByItsNumberAndCountsTheLoss)
{
    // The two numbers differ so that a swapped pair shows up in the filled text.
    const int lossCount = 7;
    const int camera = 3;
    const struct {
        int lang;
        const char* camera;
        const char* count;
    } cases[] = {
        {0, "3号相机", "第7次"},
        {1, ", 3", "The 7th"},
        {2, "3號相機", "第7次"},
        {3, "3号カメラ", "7回目"},
    };
    for (const auto& c : cases) {
        // The first arg() puts 7 into the lower marker and the second puts 3 into the one left. A
        // translation that names the camera first therefore needs the higher marker in front.
        const QString filled = gLangText[332][c.lang].arg(lossCount).arg(camera);
        EXPECT_TRUE(filled.contains(QString::fromUtf8(c.camera))) << c.lang << ": " << filled.toStdString();
        EXPECT_TRUE(filled.contains(QString::fromUtf8(c.count))) << c.lang << ": " << filled.toStdString();
    }
}

TEST(LanguageTest, StoredValueOutsideTheFourLanguagesFallsBackToSimplifiedChinese)
{
    const struct {
        int stored;
        int expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {7, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ValidLanguage(c.stored), c.expected) << c.stored;
}

// The captions of the configurable outputs (terminals 1, 2, 4 .. 9) and
// inputs (1, 3 .. 9): numbered in simplified Chinese, English and
// Japanese, empty in traditional Chinese.
TEST(IoFunctionNamesTest, TerminalCaptionsAreNumberedButEmptyInTraditionalChinese)
{
    // The numbering has gaps: outputs skip 3 and inputs skip 2. With i = 2, row 33 must read
    // "Output 4" and row 41 "Input 4".
    const int outputs[8] = {1, 2, 4, 5, 6, 7, 8, 9};
    const int inputs[8] = {1, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 8; ++i) {
        const struct {
            int row;
            int terminal;
            const char* words[4];
        } captions[] = {{31 + i, outputs[i], {"输出", "Output", "", "出力"}},
                        {39 + i, inputs[i], {"输入", "Input", "", "入力"}}};
        for (const auto& c : captions)
            for (int language = 0; language < 4; ++language) {
                // A null QString compares equal to an empty one, so language 2 passes with either.
                const QString expected = language == 2 ? QString()
                                                       : QStringLiteral("%1 %2")
                                                             .arg(QString::fromUtf8(c.words[language]))
                                                             .arg(c.terminal);
                EXPECT_EQ(gIoFunctionNames[c.row][language], expected) << "row " << c.row << " language " << language;
            }
    }
}

}  // namespace
