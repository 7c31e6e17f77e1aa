#pragma once

// The machine types (SystemParam::machineType) and how each one groups its
// detection steps; every screen and the cycle ask here.
//   0 standard, 3 auto-parts: one mould; step 0 checks the product, step 1
//     the mould.
//   1 two-colour, 2 turntable: two mould sides; steps 0 and 1 are the left
//     side's, steps 2 and 3 the right side's, and on either side the even
//     step checks the product, the odd one the mould.
//   4 multi-detection: up to eight steps in sequence, each a group of its
//     own; step 0 is the product step.

// Types 0 and 3.
bool OneMould(int machineType);
// Types 1 and 2.
bool TwoMoulds(int machineType);
// Type 4.
bool MultiDetection(int machineType);

// The number of detection steps: two with one mould, four with two
// moulds, `detectNum` with multi-detection (two for a type outside 0..4).
int StepCount(int machineType, int detectNum);
// The group of a step: the step itself in the multi-detection type,
// otherwise 0 for a product step and 1 for a mould step, on either side.
// A step's group indexes its pending cameras and its re-checks.
int StepGroup(int machineType, int step);
// Whether the step checks the product (its group is 0).
bool ProductStep(int machineType, int step);
// The step whose result holds or frees the clamp: the last of `stepCount`
// in the multi-detection type, the mould step otherwise.
int HoldingStep(int machineType, int stepCount);
// The step of `step`'s group on the mould side in use (two moulds); the
// step itself in the other types.
int SideStep(int machineType, int step, bool leftSideActive);
// Whether synced mould parameters (SystemParam::syncMoldParams) make some
// steps copies of others: the right side's of the left side's with two
// moulds, the mould step of the product step with one mould while the
// product step is on.
bool SyncCopiesSteps(int machineType, bool productStepOn);
// The step whose copy `step` is under synced mould parameters, -1 for a step
// of its own: with two moulds a right side's step copies the left side's
// step of its group; with one mould a mould step copies the product step
// before it while the product step is on.
int SyncSourceStep(int machineType, int step, bool productStepOn);
// The row of the text table that names the step (0-based); row 0 for a type
// outside 0..4.
int StepNameRow(int machineType, int step);
