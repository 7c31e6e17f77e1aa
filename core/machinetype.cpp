/*
 * Answers how a machine type arranges its steps, by plain arithmetic on the type and step numbers
 * without any stored state. The three type tests at the top carry the other functions, so a new
 * type has to be placed there first.
 */
#include "machinetype.h"

#include <algorithm>

bool OneMould(int machineType)
{
    return machineType == 0 || machineType == 3;
}

bool TwoMoulds(int machineType)
{
    return machineType == 1 || machineType == 2;
}

bool MultiDetection(int machineType)
{
    return machineType == 4;
}

int StepCount(int machineType, int detectNum)
{
    if (TwoMoulds(machineType))
        return 4;
    if (MultiDetection(machineType))
        return detectNum;
    return 2;
}

int StepGroup(int machineType, int step)
{
    return MultiDetection(machineType) ? step : (step & 1);
}

bool ProductStep(int machineType, int step)
{
    return StepGroup(machineType, step) == 0;
}

int HoldingStep(int machineType, int stepCount)
{
    // The lower limit keeps a step count of 0 from giving step -1.
    return MultiDetection(machineType) ? std::max(stepCount - 1, 0) : 1;
}

int SideStep(int machineType, int step, bool leftSideActive)
{
    if (!TwoMoulds(machineType))
        return step;
    // With the right side active, steps 1 and 3 both give 1 + 2 = 3.
    return StepGroup(machineType, step) + (leftSideActive ? 0 : 2);
}

bool SyncCopiesSteps(int machineType, bool productStepOn)
{
    return TwoMoulds(machineType) || (OneMould(machineType) && productStepOn);
}

int SyncSourceStep(int machineType, int step, bool productStepOn)
{
    // Step 3 copies step 1, while steps 0 and 1 are originals.
    if (TwoMoulds(machineType))
        return step >= 2 ? step - 2 : -1;
    if (OneMould(machineType) && productStepOn && step > 0 && !ProductStep(machineType, step))
        return step - 1;
    return -1;
}

int StepNameRow(int machineType, int step)
{
    if (TwoMoulds(machineType))
        return 372 + step;
    if (MultiDetection(machineType))
        return 477 + step;
    if (OneMould(machineType))
        return 263 + step;
    return 0;
}
