/*
 * Builds the workbook of the day the store shows as one XML document in memory. StatisticsWorkbook
 * writes the frame, a bold header style and a worksheet per camera tab; for each step page
 * WriteStep asks the store for hourly counts and shift sums and passes them as rows to Sheet,
 * which writes to the same stream. The stream only runs forward, so elements must be closed in the
 * reverse order of opening and rows come out in the order they are added.
 */
#include "statisticsexport.h"

#include "camereatabwidget.h"
#include "resstatistics.h"
#include "cameraglobals.h"
#include "systemparam.h"
#include "uilayout.h"

#include <QRegularExpression>
#include <QSet>
#include <QVariant>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

const QString kSheetNs = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");

class Sheet {
public:
    explicit Sheet(QXmlStreamWriter& writer) : xml(writer) {}

    // An invalid QVariant becomes a cell without data, which keeps the later cells in their
    // columns; an empty list becomes an empty row that serves as a gap.
    void Row(const QList<QVariant>& cells, bool header = false)
    {
        xml.writeStartElement(kSheetNs, QStringLiteral("Row"));
        for (const QVariant& cell : cells) {
            xml.writeStartElement(kSheetNs, QStringLiteral("Cell"));
            if (header)
                xml.writeAttribute(kSheetNs, QStringLiteral("StyleID"), QStringLiteral("header"));
            if (cell.isValid()) {
                // Only int values are typed as numbers a spreadsheet can calculate with.
                // Everything else, such as the rate "12.5%", goes out as text.
                const bool number = cell.type() == QVariant::Int;
                xml.writeStartElement(kSheetNs, QStringLiteral("Data"));
                xml.writeAttribute(kSheetNs, QStringLiteral("Type"), number ? QStringLiteral("Number") : QStringLiteral("String"));
                xml.writeCharacters(cell.toString());
                xml.writeEndElement();
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }

    QXmlStreamWriter& xml;
};

// Sheet names are unique, at most 31 characters and without : \ / ? * [ ].
QString SheetName(const QString& caption, QSet<QString>& used)
{
    QString name = caption;
    name.replace(QRegularExpression(QStringLiteral("[:\\\\/?*\\[\\]]")), QStringLiteral("_"));
    name = name.left(31);
    if (name.isEmpty())
        name = QStringLiteral("Sheet");
    // The cut to 27 characters leaves room for a space and up to three digits within the 31. A
    // second "Camera" becomes "Camera 2"; a third starts from that name and becomes "Camera 2 3".
    for (int n = 2; used.contains(name); ++n)
        name = QStringLiteral("%1 %2").arg(name.left(27)).arg(n);
    used.insert(name);
    return name;
}

void WriteStep(Sheet& sheet, const ResStatistics& store, int camera, int step, const QString& caption)
{
    sheet.Row({caption}, true);
    QList<QVariant> hours{LangText(288)};
    QList<QVariant> ok{LangText(589)};
    QList<QVariant> ng{LangText(590)};
    for (int shift : {0, 1}) {
        const QList<int> okHours = store.ShiftHours(shift, true, camera, step);
        const QList<int> ngHours = store.ShiftHours(shift, false, camera, step);
        for (int i = 0; i < okHours.size() && i < ngHours.size(); ++i) {
            // The morning starts at 8 and the night at 20, wrapping at midnight: night index 3
            // gives 23, index 4 gives 24 % 24 = 0 and index 11 gives 7.
            hours << ((shift == 0 ? 8 : 20) + i) % 24;
            ok << okHours[i];
            ng << ngHours[i];
        }
    }
    sheet.Row(hours, true);
    sheet.Row(ok);
    sheet.Row(ng);

    // The empty first cell keeps the three shift captions above the sums, because the rows below
    // start with their own caption.
    sheet.Row({QVariant(), LangText(545), LangText(546), LangText(587)}, true);
    QList<QVariant> okSums{LangText(589)};
    QList<QVariant> ngSums{LangText(590)};
    QList<QVariant> totals{LangText(547)};
    QList<QVariant> rates{LangText(588)};
    for (int shift : {0, 1, 2}) {
        const int okSum = store.ShiftSum(shift, true, camera, step);
        const int ngSum = store.ShiftSum(shift, false, camera, step);
        okSums << okSum;
        ngSums << ngSum;
        totals << okSum + ngSum;
        rates << NgRateText(ngSum, okSum + ngSum);
    }
    sheet.Row(okSums);
    sheet.Row(ngSums);
    sheet.Row(totals);
    sheet.Row(rates);
    sheet.Row({});
}

}  // namespace

QByteArray StatisticsWorkbook(const ResStatistics& store, const QString& day)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument();
    xml.writeProcessingInstruction(QStringLiteral("mso-application"), QStringLiteral("progid=\"Excel.Sheet\""));
    // The namespace is bound to a prefix as well as being the default, since a default namespace
    // does not apply to attributes such as Type and Name.
    xml.writeNamespace(kSheetNs, QStringLiteral("ss"));
    xml.writeDefaultNamespace(kSheetNs);
    xml.writeStartElement(kSheetNs, QStringLiteral("Workbook"));

    xml.writeStartElement(kSheetNs, QStringLiteral("Styles"));
    xml.writeStartElement(kSheetNs, QStringLiteral("Style"));
    xml.writeAttribute(kSheetNs, QStringLiteral("ID"), QStringLiteral("header"));
    xml.writeEmptyElement(kSheetNs, QStringLiteral("Font"));
    xml.writeAttribute(kSheetNs, QStringLiteral("Bold"), QStringLiteral("1"));
    xml.writeEndElement();
    xml.writeEndElement();

    QSet<QString> used;
    // One more than the cameras, for the sum tab: 4 cameras give 5 sheets, and the clamp keeps it
    // to 9 at most. Step pages are counted the same way.
    const int cameraTabs = std::clamp(gCameraCount, 0, 8) + 1;
    const int stepPages = std::clamp(gDetectStepCount, 0, 8) + 1;
    for (int tab = 0; tab < cameraTabs; ++tab) {
        xml.writeStartElement(kSheetNs, QStringLiteral("Worksheet"));
        xml.writeAttribute(kSheetNs, QStringLiteral("Name"), SheetName(CameraTabCaption(tab), used));
        xml.writeStartElement(kSheetNs, QStringLiteral("Table"));
        Sheet sheet(xml);
        sheet.Row({day, CameraTabCaption(tab)}, true);
        sheet.Row({});
        for (int page = 0; page < stepPages; ++page)
            WriteStep(sheet, store, TabTarget(tab), TabTarget(page), StepPageCaption(page));
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}
