/*
 * Moves the ROIs of one camera between the arrays of RoiStore and text rows of a database table.
 * Each step has a row with its ROI count and cavity switches, and each ROI a row of numbers
 * separated by spaces, whose tail depends on the shape. Loading reads the step row first, because
 * its count decides which ROI rows follow, then rebuilds each shape and its mask. Saving writes
 * the same layout inside one transaction. LoadRoi and RoiRowValue must agree on the order of the
 * numbers, so a change to one needs the same change in the other.
 */
#include "roistore.h"

#include "imageutils.h"
#include "langtext.h"
#include "warnbox.h"

#include <glog/logging.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

#include <algorithm>
#include <cstring>

namespace {

const QString kConnection = QStringLiteral("dbIn");
constexpr unsigned kMaxNgOutput = kNgOutputs - 1;

QString DetectRow(int step)
{
    return QStringLiteral("detect%1").arg(step);
}

QString RoiRow(int step, int roi)
{
    return QStringLiteral("ROI%1-%2").arg(step).arg(roi);
}

// Unsigned comparison: negative values fail every range starting at 0.
bool InRange(int v, unsigned low, unsigned high)
{
    // With a 32-bit int, -1 becomes 4294967295 and so lies above a limit such as 50.
    const unsigned u = static_cast<unsigned>(v);
    return u >= low && u <= high;
}

// The numbers of a stored value one by one, read as QTextStream reads
// integers; from the first missing or non-numeric one on, every number
// reads 0.
class NumberReader {
public:
    // The stream reads through a pointer to text_, so the text is a copy owned here and declared
    // before in_: built first, destroyed last.
    explicit NumberReader(const QString& text) : text_(text), in_(&text_, QIODevice::ReadOnly) {}
    int Next()
    {
        if (failed_)
            return 0;
        int v = 0;
        in_ >> v;
        // Failure is sticky: "3 25 x 7" yields 3, 25, 0, 0, because nothing after the bad token is
        // tried again.
        if (in_.status() != QTextStream::Ok) {
            failed_ = true;
            return 0;
        }
        return v;
    }

private:
    QString text_;
    QTextStream in_;
    bool failed_ = false;
};

// Statements on one camera table; values and row names are always bound.
class RoiTable {
public:
    // A table name cannot be bound, so the integer camera number is put into the SQL text. All
    // statements share query_, and each prepare discards the previous result.
    RoiTable(const QSqlDatabase& db, int camera) : query_(db), table_(QStringLiteral("cammer%1").arg(camera)) {}

    // False when the row is missing or the lookup failed (*failed tells which).
    bool Select(const QString& name, QString* value, bool* failed = nullptr)
    {
        query_.prepare(QStringLiteral("select value from %1 where name = ?").arg(table_));
        query_.addBindValue(name);
        const bool ran = Run();
        if (failed)
            *failed = !ran;
        // A missing row is a successful run without a record. In both false cases *value keeps its
        // old content.
        if (!ran || !query_.next())
            return false;
        if (value)
            *value = query_.value(0).toString();
        return true;
    }
    // True means that the statement ran, even if no row had that name; the caller has to know that
    // the row exists.
    bool Update(const QString& name, const QString& value)
    {
        query_.prepare(QStringLiteral("update %1 set value = ? where name = ?").arg(table_));
        query_.addBindValue(value);
        query_.addBindValue(name);
        return Run();
    }
    bool Insert(const QString& name, const QString& value)
    {
        query_.prepare(QStringLiteral("insert into %1 (name, value) values (?, ?)").arg(table_));
        query_.addBindValue(name);
        query_.addBindValue(value);
        return Run();
    }
    bool Delete(const QString& name)
    {
        query_.prepare(QStringLiteral("delete from %1 where name = ?").arg(table_));
        query_.addBindValue(name);
        return Run();
    }

private:
    bool Run()
    {
        if (query_.exec())
            return true;
        LOG(WARNING) << table_.toStdString() << ": " << query_.lastError().text().toStdString();
        return false;
    }

    QSqlQuery query_;
    QString table_;
};

void ShowCountError()
{
    // Without a box, the log line written by LoadFromDb is the only report.
    if (!gWarnBox)
        return;
    gWarnBox->setText(gLangText[0][ValidLanguage(gLanguage)]);
    gWarnBox->exec();
}

template <class T, size_t N>
bool SameArray(const T (&a)[N], const T (&b)[N])
{
    return std::equal(std::begin(a), std::end(a), std::begin(b));
}

// Chosen over the overload above for two-dimensional arrays, and hands each row to it. Elements
// are compared with their own ==.
template <class T, size_t N, size_t M>
bool SameArray(const T (&a)[N][M], const T (&b)[N][M])
{
    for (size_t i = 0; i < N; ++i)
        if (!SameArray(a[i], b[i]))
            return false;
    return true;
}

}  // namespace

RoiStore::RoiStore(int cameraIndex) : camera(cameraIndex) {}

// Fills one slot when its row is missing or its polygon has an unusable point count; values
// already read from that row are overwritten too.
void RoiStore::SetDefaultRoi(int s, int r, const RoiStoreView& view)
{
    minWH[s][r] = 3;
    sensitivity[s][r] = 25;
    area[s][r] = 100;
    algorithm[s][r] = AlgoDefect;
    shapeType[s][r] = RoiShapeRect;
    ngOutput[r] = 0;
    RoiRect& shape = rects[s][r];
    // QRect includes both corners, so this is 51 by 51 display pixels.
    shape.rect.setCoords(50, 50, 100, 100);
    // Scale, then image geometry, then mask: LoadRoi keeps this order for its shapes as well.
    shape.SetScale(view.roiScaleX, view.roiScaleY);
    shape.UpdateImageRect();
    if (view.activeMasks)
        view.activeMasks[s][r] = shape.CreateMask();
}

// A null value stands for a missing row. For example, "3 25 100 0 1 0 0 50 50 100 100" is minimum
// size 3, sensitivity 25, area 100, algorithm 0, shape 1 (rectangle), output 0, the leading 0 and
// the corners (50, 50) and (100, 100).
void RoiStore::LoadRoi(int s, int r, const QString* value, const RoiStoreView& view)
{
    if (!value) {
        SetDefaultRoi(s, r, view);
        return;
    }
    NumberReader in(*value);
    minWH[s][r] = in.Next();
    sensitivity[s][r] = in.Next();
    area[s][r] = in.Next();
    algorithm[s][r] = in.Next();
    shapeType[s][r] = in.Next();
    const int ng = in.Next();
    // There is one output per ROI index, so the step loaded last decides it for all steps.
    ngOutput[r] = InRange(ng, 0, kMaxNgOutput) ? ng : 0;
    // Read for every shape, so that the coordinates begin at the next number.
    const int g = in.Next();  // the leading 0 of a rectangle or circle, a polygon's point count

    cv::Mat mask;
    switch (shapeType[s][r]) {
    case RoiShapeRect: {
        RoiRect& shape = rects[s][r];
        // Each number gets its own statement, since C++ does not fix the order in which function
        // arguments are evaluated.
        const int left = CheckInRange(in.Next(), true);
        const int top = CheckInRange(in.Next(), false);
        shape.rect.setLeft(left);
        shape.rect.setTop(top);
        const int right = CheckInRange(in.Next(), true);
        const int bottom = CheckInRange(in.Next(), false);
        shape.rect.setRight(right);
        shape.rect.setBottom(bottom);
        shape.SetScale(view.roiScaleX, view.roiScaleY);
        shape.UpdateImageRect();
        mask = shape.CreateMask();
        break;
    }
    case RoiShapeCircle: {
        RoiCircle& shape = circles[s][r];
        shape.centerX = CheckInRange(in.Next(), true);
        shape.centerY = CheckInRange(in.Next(), false);
        // The low 16 bits hold the radius, the high 16 the inner radius: 1310760 is 20 * 65536 +
        // 40, so radius 40 and inner radius 20. Unsigned makes the shift fill with zeros.
        const unsigned packed = static_cast<unsigned>(in.Next());
        shape.radius = int(packed & 0xFFFFu);
        shape.innerRadius = int(packed >> 16);
        shape.UpdateRect();
        shape.SetScale(view.roiScaleX, view.roiScaleY);
        shape.UpdateImageGeometry();
        mask = shape.CreateMask();
        break;
    }
    case RoiShapePolygon: {
        // Checked before the resize, so a stored count can neither be negative nor ask for more
        // than 8096 points.
        if (!InRange(g, 1, kMaxPolygonPoints)) {
            SetDefaultRoi(s, r, view);
            return;
        }
        RoiPolygon& shape = polygons[s][r];
        shape.points.resize(size_t(g));
        for (QPoint& p : shape.points) {
            const int x = CheckInRange(in.Next(), true);
            const int y = CheckInRange(in.Next(), false);
            p = QPoint(x, y);
        }
        shape.count = g;
        shape.SetScale(view.roiScaleX, view.roiScaleY);
        shape.UpdateImagePoints();
        mask = shape.CreateMask();
        break;
    }
    default:
        // An unknown shape keeps the geometry and the mask it had.
        return;
    }
    if (view.activeMasks)
        view.activeMasks[s][r] = mask;
}

void RoiStore::LoadFromDb(const RoiStoreView& view)
{
    RoiTable table(QSqlDatabase::database(kConnection, false), camera);
    for (int s = 0; s < kDetectSteps; ++s) {
        QString value;
        if (table.Select(DetectRow(s), &value)) {
            // "2 1 0 0 0 0 0 0 1" means two ROIs with the first and last switch on; a bare "0"
            // reads as no ROIs and all switches 0.
            NumberReader in(value);
            roiCount[s] = in.Next();
            for (int& check : cavityChecks[s])
                check = in.Next();
        } else {
            roiCount[s] = 0;
            // SaveToDb only updates step rows, so a missing one is created here.
            table.Insert(DetectRow(s), QStringLiteral("0"));
        }
        // The count bounds the loop below and indexes arrays of 50 slots, so 51 or -1 must not get
        // past this point.
        if (!InRange(roiCount[s], 0, kMaxRois)) {
            LOG(ERROR) << "camera " << camera << " step " << s << ": ROI count " << roiCount[s] << " out of range";
            ShowCountError();
            roiCount[s] = 0;
        }
        for (int r = 0; r < roiCount[s]; ++r) {
            // The string is reused between rows; a null pointer keeps LoadRoi from reading an
            // earlier row's text as this one.
            const bool present = table.Select(RoiRow(s, r), &value);
            LoadRoi(s, r, present ? &value : nullptr, view);
        }
    }
}

QString RoiStore::RoiRowValue(int s, int r) const
{
    // Ends with a space, so that each shape can append its numbers directly.
    QString value = QStringLiteral("%1 %2 %3 %4 %5 %6 ")
                        .arg(minWH[s][r])
                        .arg(sensitivity[s][r])
                        .arg(area[s][r])
                        .arg(algorithm[s][r])
                        .arg(shapeType[s][r])
                        .arg(ngOutput[r]);
    switch (shapeType[s][r]) {
    case RoiShapeRect: {
        const QRect& box = rects[s][r].rect;
        value += QStringLiteral("0 %1 %2 %3 %4").arg(box.left()).arg(box.top()).arg(box.right()).arg(box.bottom());
        break;
    }
    case RoiShapeCircle: {
        const RoiCircle& c = circles[s][r];
        // Computed in 64 bits so that the product cannot overflow an int. The radius must stay
        // within 0..65535, or it spills into the inner radius.
        const long long packed = 65536LL * c.innerRadius + c.radius;
        value += QStringLiteral("0 %1 %2 %3").arg(c.centerX).arg(c.centerY).arg(packed);
        break;
    }
    case RoiShapePolygon: {
        const RoiPolygon& p = polygons[s][r];
        // Bounded by the points really held, so that a count that disagrees with the vector cannot
        // read past its end.
        const int n = std::clamp(p.count, 0, int(p.points.size()));
        value += QString::number(n) + QLatin1Char(' ');
        for (int i = 0; i < n; ++i)
            value += QStringLiteral("%1 %2 ").arg(p.points[i].x()).arg(p.points[i].y());
        break;
    }
    default:
        break;
    }
    return value;
}

bool RoiStore::SaveToDb() const
{
    QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    // All rows change together or none does: a power cut or a failed
    // statement never leaves a mix of old and new ROIs.
    if (!db.isOpen() || !db.transaction()) {
        LOG(ERROR) << "camera " << camera << ": ROIs not saved, no transaction on PARAM.db";
        return false;
    }
    bool ok = true;
    {
        // The inner block destroys the query before commit or rollback, which some drivers refuse
        // while a statement is active.
        RoiTable table(db, camera);
        for (int s = 0; s < kDetectSteps && ok; ++s) {
            const int count = std::clamp(roiCount[s], 0, kMaxRois);
            QString detect = QString::number(count);
            for (int check : cavityChecks[s])
                detect += QLatin1Char(' ') + QString::number(check);
            ok = table.Update(DetectRow(s), detect);
            for (int r = 0; r < count && ok; ++r) {
                bool failed = false;
                const bool exists = table.Select(RoiRow(s, r), nullptr, &failed);
                // A failed lookup stops the save; taken for a missing row, it would lead to an
                // insert beside an existing one.
                ok = !failed && (exists ? table.Update(RoiRow(s, r), RoiRowValue(s, r))
                                        : table.Insert(RoiRow(s, r), RoiRowValue(s, r)));
            }
            // Going from five ROIs to three deletes rows 3 and 4, so that no row lies beyond the
            // stored count.
            for (int r = count; r < kMaxRois && ok; ++r) {
                bool failed = false;
                if (table.Select(RoiRow(s, r), nullptr, &failed))
                    ok = table.Delete(RoiRow(s, r));
                ok = ok && !failed;
            }
        }
    }
    // A failed commit also ends in the rollback below.
    if (ok && db.commit())
        return true;
    db.rollback();
    LOG(ERROR) << "camera " << camera << ": ROIs not saved, the table keeps its earlier rows";
    return false;
}

// Compares all slots, including those past roiCount and the shapes not in use, so two stores with
// the same visible ROIs can still differ.
bool RoiStore::operator==(const RoiStore& o) const
{
    return camera == o.camera && SameArray(roiCount, o.roiCount) && SameArray(minWH, o.minWH) &&
           SameArray(sensitivity, o.sensitivity) && SameArray(area, o.area) && SameArray(algorithm, o.algorithm) &&
           SameArray(rects, o.rects) && SameArray(circles, o.circles) && SameArray(polygons, o.polygons) &&
           SameArray(shapeType, o.shapeType) && SameArray(ngOutput, o.ngOutput) &&
           SameArray(cavityChecks, o.cavityChecks);
}
