#pragma once

// Sizes and codes shared by the ROI shapes, the ROI store and the engine.

constexpr int kDetectSteps = 8;
constexpr int kMaxRois = 50;           // per detection step
constexpr int kCavityChecks = 8;       // mould-cavity switches per step
constexpr int kMaxPolygonPoints = 8096;
constexpr int kNgOutputs = 4;          // N1..N4

// Which geometry of a ROI is in use (RoiStore::shapeType).
enum RoiShapeType {
    RoiShapeRect = 1,
    RoiShapePolygon = 2,
    RoiShapeCircle = 4,
};

// The check a ROI runs (RoiStore::algorithm).
enum AlgorithmType {
    AlgoDefect = 0,
    AlgoSpot = 1,
    AlgoIgnoreArea = 2,
    AlgoPosition = 3,
    AlgoBlackArea = 4,
    AlgoWhiteArea = 5,
    AlgoSimilarity = 6,
    AlgoWhiteCount = 7,
    AlgoBlobOnly = 8,
    AlgoTemperature = 9,
    AlgoAngleCorrection = 10,
};
