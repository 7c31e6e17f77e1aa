/*
 * Checks the step rules that follow from a machine type: which group and side a step belongs to,
 * which text row names it, which step it is copied from and which step holds. One table row
 * describes one type, and the loop puts every step of that type to the query functions. The checks
 * after the loop use arguments that the table lacks, such as 8 or 0 steps and type 5.
 */
#include "machinetype.h"

#include <gtest/gtest.h>

namespace {

// Every rule of one machine type, step by step.
struct TypeCase {
    int type;
    const char* name;
    int stepCount;
    std::vector<int> groups;           // StepGroup of steps 0, 1, ...
    std::vector<int> rightSideSteps;   // SideStep on the right side
    std::vector<int> syncSources;      // SyncSourceStep with the product step on
    // Two-mould types hold at step 1 although they have four steps; multi-detection holds at its
    // last step.
    int holdingStep;
    bool syncCopiesWithProduct;
    bool syncCopiesWithoutProduct;
    int firstNameRow;
};

TEST(MachineTypeTest, EachTypeGroupsItsStepsByProductMouldAndSide)
{
    const TypeCase cases[] = {
        {0, "standard", 2, {0, 1}, {0, 1}, {-1, 0}, 1, true, false, 263},
        {3, "auto-parts", 2, {0, 1}, {0, 1}, {-1, 0}, 1, true, false, 263},
        {1, "two-colour", 4, {0, 1, 0, 1}, {2, 3, 2, 3}, {-1, -1, 0, 1}, 1, true, true, 372},
        {2, "turntable", 4, {0, 1, 0, 1}, {2, 3, 2, 3}, {-1, -1, 0, 1}, 1, true, true, 372},
        {4, "multi-detection", 5, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {-1, -1, -1, -1, -1}, 4, false, false, 477},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OneMould(c.type), c.type == 0 || c.type == 3);
        EXPECT_EQ(TwoMoulds(c.type), c.type == 1 || c.type == 2);
        EXPECT_EQ(MultiDetection(c.type), c.type == 4);
        EXPECT_EQ(StepCount(c.type, 5), c.stepCount);
        for (int s = 0; s < c.stepCount; ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(StepGroup(c.type, s), c.groups[s]);
            EXPECT_EQ(ProductStep(c.type, s), c.groups[s] == 0);
            // With two moulds the left side folds onto steps 0 and 1 and the right side onto 2 and
            // 3: step 3 gives 1 on the left and 3 on the right.
            EXPECT_EQ(SideStep(c.type, s, true), TwoMoulds(c.type) ? s % 2 : s);
            EXPECT_EQ(SideStep(c.type, s, false), c.rightSideSteps[s]);
            EXPECT_EQ(StepNameRow(c.type, s), c.firstNameRow + s);
            EXPECT_EQ(SyncSourceStep(c.type, s, true), c.syncSources[s]);
            // Without the product step one mould has no copy; two moulds
            // still copy the left side.
            EXPECT_EQ(SyncSourceStep(c.type, s, false), TwoMoulds(c.type) ? c.syncSources[s] : -1);
        }
        EXPECT_EQ(SyncCopiesSteps(c.type, true), c.syncSources.back() >= 0) << "the copies and the question agree";
        EXPECT_EQ(HoldingStep(c.type, c.stepCount), c.holdingStep);
        EXPECT_EQ(SyncCopiesSteps(c.type, true), c.syncCopiesWithProduct);
        EXPECT_EQ(SyncCopiesSteps(c.type, false), c.syncCopiesWithoutProduct);
    }
    // The last of 8 steps is 7; a count of 0 would give -1, so the result stops at 0.
    EXPECT_EQ(HoldingStep(4, 8), 7);
    EXPECT_EQ(HoldingStep(4, 0), 0) << "no step below 0";
    EXPECT_EQ(StepCount(4, 8), 8);
    EXPECT_EQ(SyncSourceStep(0, 3, true), 2) << "every mould step copies the product step before it";
    EXPECT_EQ(SyncSourceStep(0, -1, true), -1);
    EXPECT_EQ(StepNameRow(5, 0), 0) << "a type outside 0..4 has no step names";
    EXPECT_EQ(StepCount(5, 8), 2);
}

}  // namespace
