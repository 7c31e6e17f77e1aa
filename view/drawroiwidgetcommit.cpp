// The ROI editor's commit: the change records, the copy back into the
// active stores, saving and retraining.

#include "drawroiwidget.h"

#include "detectalgorithm.h"
#include "drawroieditor.h"
#include "langtext.h"
#include "machinetype.h"
#include "roistore.h"
#include "systemparam.h"
#include "uilayout.h"

using namespace editor;

namespace {

// Compares each camera's active and edited ROI stores, turns the differences into operation
// records, then makes the edited store the active one and retrains. SlotSaveData drives this:
// SameStoredRois decides whether a camera takes part, RoiChangeRecords words the changes, and its
// positioning flag selects extra registration and shape training. Records need both stores as they
// were, so they are made before the copy. Template training is a separate last pass over
// retrainPending, which the template actions also set, so it can run when no ROI changed. ROI
// counts are clamped to the array size before they bound a loop.
int CountOf(const RoiStore& store, int step)
{
    return std::clamp(store.roiCount[step], 0, kMaxRois);
}

// The geometry the database keeps for the shape in use.
bool SameGeometry(const RoiStore& a, const RoiStore& b, int s, int r)
{
    // The shape has to match first: the switch below reads the arrays of a's shape in both stores,
    // and b's entry there means nothing when b uses another shape.
    if (a.shapeType[s][r] != b.shapeType[s][r])
        return false;
    switch (a.shapeType[s][r]) {
    case RoiShapeRect:
        return a.rects[s][r].rect == b.rects[s][r].rect;
    case RoiShapeCircle: {
        const RoiCircle& x = a.circles[s][r];
        const RoiCircle& y = b.circles[s][r];
        return x.centerX == y.centerX && x.centerY == y.centerY && x.radius == y.radius &&
               x.innerRadius == y.innerRadius;
    }
    case RoiShapePolygon: {
        const RoiPolygon& x = a.polygons[s][r];
        const RoiPolygon& y = b.polygons[s][r];
        // The stored count is limited to the points that exist. The three-iterator std::equal
        // below does not check the length of y, so the equal counts are what keep it inside
        // y.points.
        const int n = std::clamp(x.count, 0, int(x.points.size()));
        if (n != std::clamp(y.count, 0, int(y.points.size())))
            return false;
        return std::equal(x.points.begin(), x.points.begin() + n, y.points.begin());
    }
    default:
        return true;
    }
}

// ngOutput is indexed by the ROI number alone, so ROI r shares that value across the steps; the
// other values are kept per step and ROI.
bool SameRoi(const RoiStore& a, const RoiStore& b, int s, int r)
{
    return a.algorithm[s][r] == b.algorithm[s][r] && a.minWH[s][r] == b.minWH[s][r] &&
           a.sensitivity[s][r] == b.sensitivity[s][r] && a.area[s][r] == b.area[s][r] &&
           a.ngOutput[r] == b.ngOutput[r] && SameGeometry(a, b, s, r);
}

QString ShapeWord(int shape)
{
    if (shape == RoiShapeRect)
        return LangText(74);
    if (shape == RoiShapeCircle)
        return LangText(75);
    // Reached for the polygon and for any value that is neither rectangle nor circle.
    return LangText(76);
}

QString KindName(int code)
{
    switch (code) {
    case AlgoDefect:
        return LangText(25);
    case AlgoSpot:
        return LangText(15);
    case AlgoIgnoreArea:
        return LangText(17);
    case AlgoPosition:
        return LangText(21);
    case AlgoAngleCorrection:
        return LangText(583);
    default:
        return QString();
    }
}

bool Positioning(int code)
{
    return code == AlgoPosition || code == AlgoAngleCorrection;
}

// A spot ROI keeps its minimum gray in the low byte of minWH and its
// maximum gray in the high byte.
int MinGray(int minWH)
{
    return minWH & 0xFF;
}

int MaxGray(int minWH)
{
    // Example: minWH 51250 is 0xC832, so the low byte gives a minimum gray of 50 and the shift
    // gives a maximum of 200.
    return (minWH >> 8) & 0xFF;
}

QString AddedDescription(const RoiStore& st, int s, int r, bool* positioning)
{
    // The order of the arguments follows the placeholders of each text and differs by kind: minWH
    // comes before the area for a defect ROI and after it for a position ROI.
    switch (st.algorithm[s][r]) {
    case AlgoDefect:
        return LangText(78).arg(st.sensitivity[s][r]).arg(st.minWH[s][r]).arg(st.area[s][r]);
    case AlgoSpot:
        return LangText(77)
            .arg(MinGray(st.minWH[s][r]))
            .arg(MaxGray(st.minWH[s][r]))
            .arg(st.sensitivity[s][r])
            .arg(st.area[s][r]);
    case AlgoIgnoreArea:
        return LangText(17);
    case AlgoPosition:
        *positioning = true;
        return LangText(79).arg(st.sensitivity[s][r]).arg(st.area[s][r]).arg(st.minWH[s][r]);
    case AlgoAngleCorrection:
        *positioning = true;
        return LangText(583);
    default:
        return QString();
    }
}

// One "from .. to .." fragment, empty when the value did not change.
QString Fragment(int row, int before, int after)
{
    return before == after ? QString() : LangText(row).arg(before).arg(after);
}

// The changed record of ROI r, or an empty text when nothing worth a
// record changed.
QString ChangedRecord(const RoiStore& old, const RoiStore& now, int s, int r, bool* positioning)
{
    const int oldKind = old.algorithm[s][r];
    const int newKind = now.algorithm[s][r];
    QString kind;
    // A position or angle-correction ROI that became another kind still counts as positioning,
    // because the old registration no longer fits. The switch below sees just the new kind, so the
    // old one is tested here.
    if (oldKind != newKind) {
        kind = LangText(82) + KindName(oldKind) + LangText(83);
        if (Positioning(oldKind))
            *positioning = true;
    } else {
        kind = LangText(84);
    }

    QString values;
    bool valuesChanged = false;
    switch (newKind) {
    case AlgoDefect: {
        const QString a = Fragment(94, old.sensitivity[s][r], now.sensitivity[s][r]);
        const QString b = Fragment(95, old.area[s][r], now.area[s][r]);
        const QString c = Fragment(96, old.minWH[s][r], now.minWH[s][r]);
        // Each fragment is empty for an unchanged value, so the joined text is empty exactly when
        // none of the three changed. Example: sensitivity 40 to 45 with the same area and minWH
        // fills a and leaves b and c empty.
        valuesChanged = !(a + b + c).isEmpty();
        values = LangText(97).arg(a, b, c);
        break;
    }
    case AlgoSpot: {
        // minWH is split into its two grays, so a change of one bound is reported without
        // mentioning the other.
        const QString a = Fragment(85, MinGray(old.minWH[s][r]), MinGray(now.minWH[s][r]));
        const QString b = Fragment(86, MaxGray(old.minWH[s][r]), MaxGray(now.minWH[s][r]));
        const QString c = Fragment(87, old.sensitivity[s][r], now.sensitivity[s][r]);
        const QString d = Fragment(88, old.area[s][r], now.area[s][r]);
        valuesChanged = !(a + b + c + d).isEmpty();
        values = LangText(89).arg(a, b, c, d);
        break;
    }
    case AlgoPosition: {
        *positioning = true;
        const QString a = Fragment(90, old.area[s][r], now.area[s][r]);
        const QString b = Fragment(91, old.minWH[s][r], now.minWH[s][r]);
        const QString c = Fragment(92, old.sensitivity[s][r], now.sensitivity[s][r]);
        valuesChanged = !(a + b + c).isEmpty();
        values = LangText(93).arg(a, b, c);
        break;
    }
    case AlgoIgnoreArea:
        values = LangText(17);
        break;
    case AlgoAngleCorrection:
        values = LangText(583);
        break;
    default:
        break;
    }
    const bool moved = !SameGeometry(old, now, s, r);
    // The positioning flag may already be set here: an existing position ROI sets it even when
    // this returns an empty text.
    if (!moved && !valuesChanged)
        return QString();
    // The multi-argument arg() fills the placeholders in one pass, so a percent sign inside an
    // inserted text is not taken for another placeholder. ROI numbers are shown from 1.
    return LangText(99).arg(ShapeWord(now.shapeType[s][r]), QString::number(r + 1), kind, values,
                            moved ? LangText(98) : QString());
}

// Tells whether a commit has to carry parameters over to other steps: the setting must be on and
// SyncCopiesSteps must agree for this machine type. gSystemParam must be set; SlotSaveData checks
// it before coming here.
bool SyncedSteps()
{
    const SystemParam& p = *gSystemParam;
    return p.syncMoldParams && SyncCopiesSteps(p.machineType, p.stepEnabled[0] != 0);
}

}  // namespace

bool SameStoredRois(const RoiStore& a, const RoiStore& b)
{
    for (int s = 0; s < kDetectSteps; ++s) {
        // Counts are compared before the ROIs, so the loop below reads slots that are in use in
        // both stores. One differing step is enough to end the comparison.
        const int count = CountOf(a, s);
        if (count != CountOf(b, s))
            return false;
        if (!std::equal(std::begin(a.cavityChecks[s]), std::end(a.cavityChecks[s]), std::begin(b.cavityChecks[s])))
            return false;
        for (int r = 0; r < count; ++r)
            if (!SameRoi(a, b, s, r))
                return false;
    }
    return true;
}

QStringList RoiChangeRecords(const RoiStore& old, const RoiStore& now, bool* positioning)
{
    QStringList records;
    for (int s = 0; s < std::clamp(gDetectStepCount, 0, kDetectSteps); ++s) {
        const QString header = LangText(73).arg(old.camera + 1).arg(CammerWidget::StepName(s));
        const int oldCount = CountOf(old, s);
        const int newCount = CountOf(now, s);
        // ROIs are paired by index, not by likeness. With 3 old and 2 new ROIs, numbers 1 and 2
        // are compared as changes and number 3 is recorded as deleted; with 2 old and 3 new,
        // number 3 is recorded as added.
        for (int r = 0; r < std::max(oldCount, newCount); ++r) {
            QString body;
            if (r >= oldCount) {
                const QString description = AddedDescription(now, s, r, positioning);
                body = LangText(80).arg(ShapeWord(now.shapeType[s][r]), QString::number(r + 1), description);
            } else if (r >= newCount) {
                if (Positioning(old.algorithm[s][r]))
                    *positioning = true;
                body = LangText(81).arg(ShapeWord(old.shapeType[s][r]), QString::number(r + 1),
                                        KindName(old.algorithm[s][r]));
            } else {
                body = ChangedRecord(old, now, s, r, positioning);
            }
            if (!body.isEmpty())
                records << header + body;
        }
    }
    return records;
}

void DrawROIWidget::SlotSaveData()
{
    if (!gMainWindowBase || !gSystemParam)
        return;
    MainWindowBase& mw = *gMainWindowBase;
    const SystemParam& p = *gSystemParam;
    // A missing view or store counts as unchanged, so the commit loop can use the view and both
    // stores of a changed camera without testing them again.
    auto changed = [](CammerWidget* view) {
        return view && view->activeRois && view->editRois && !SameStoredRois(*view->activeRois, *view->editRois);
    };
    bool anyChanged = false;
    for (int c = 0; c < CameraCount(); ++c)
        anyChanged = anyChanged || changed(ViewAt(c));

    // One question covers all cameras, and it is asked only when something differs. A refusal
    // leaves the active and edited stores as they are, but the template training further down
    // still runs.
    if (anyChanged && Ask(72)) {
        for (int c = 0; c < CameraCount(); ++c) {
            CammerWidget* view = ViewAt(c);
            if (!changed(view))
                continue;
            bool positioning = false;
            // Written one by one as they are made, before anything is copied.
            const QStringList records = RoiChangeRecords(*view->activeRois, *view->editRois, &positioning);
            for (const QString& record : records)
                mw.InsertRecord(record);
            *view->activeRois = *view->editRois;
            // The masks are copied by their own call, apart from the store assignment, and have to
            // follow it in both directions.
            view->CopyEditMasksToActive();
            if (SyncedSteps()) {
                // CopyPara runs once the active store holds the edit. The edited store is then
                // taken back from the active one, so that both sides match again and the next
                // commit does not report what the synchronisation did.
                view->CopyPara();
                *view->editRois = *view->activeRois;
                view->CopyActiveMasksToEdit();
            }
            // Saved after the synchronisation, so that the database gets the final state of the
            // active store.
            view->activeRois->SaveToDb();
            retrainPending[c] = true;
            if (positioning)
                for (int s = 0; s < std::min(gDetectStepCount, kDetectSteps); ++s)
                    if (p.stepEnabled[s]) {
                        view->detector->TrainRegistration(s);
                        view->detector->TrainShape(s);
                    }
        }
    }

    // Runs whatever the answer was, because adding or deleting a template also sets the flag.
    // Collecting the work here trains a camera's templates once per commit, however many templates
    // and ROIs were touched.
    for (int c = 0; c < CameraCount(); ++c) {
        if (!retrainPending[c])
            continue;
        // Cleared before the view is tested, so a camera without a view or detector does not stay
        // pending.
        retrainPending[c] = false;
        CammerWidget* view = ViewAt(c);
        if (!view || !view->detector)
            continue;
        for (int s = 0; s < std::min(gDetectStepCount, kDetectSteps); ++s)
            if (p.stepEnabled[s])
                view->detector->TrainTemplates(s);
    }
}
