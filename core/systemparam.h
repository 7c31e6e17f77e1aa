#pragma once

#include <QByteArray>
#include <QString>

// The system-parameter record: every machine, IO, camera, detection and
// screen setting. A flat record of 32-bit integers and one password field,
// copied as a whole by plain assignment. Stored in table "sysparam" of
// "PARAM.db" as space-separated integer lists under 21 fixed keys.
struct SystemParam {
    SystemParam();

    // Fills the record from "sysadd.txt", table "sysparam" of the "dbIn"
    // connection (PARAM.db) and the serials of the "dbT" connection (SN.db);
    // corrects values out of range and builds the step plan and IO names.
    void Load();

    // Fills the record from table "sysparam" of the database file `path`
    // as Load would, but read-only: no side file, no serials, no row added.
    // Enough for the IO board link before the core databases are checked
    // or restored. False, leaving the record as constructed, when SQLite
    // cannot read the file.
    bool LoadReadOnly(const QString& path);

    // Writes every key back in one transaction. Returns false when a key's
    // row is missing or the database refused a statement.
    bool Save();

    // Writes paraGroupIndex to "sysadd.txt".
    void SaveGroupIndex();

    // Derives stepEnabled, stepTrigInput, activeStepIoRow and outputNum from
    // the machine type and sets gDetectStepCount (and, for the two-colour
    // and turntable types, the main window's leftMoldActive).
    void BuildStepPlan();

    // Keeps a password hash (PasswordHash::Make) as the password text, cut
    // to what the field holds; empty: no password.
    void KeepPasswordHash(const QByteArray& hash);

    int exposeTime[8];
    int adjustPlus[8];
    int sharp[8];
    int contrast[8];
    int gamma[8];
    int distance[8];
    int temperatureRange[8];
    int trigInDelay[8];          // tenths of a second
    int stepTrigInput[8];        // derived: 0-based input bit, -1 none, 255 mould side in front
    int inputInvert[8];          // not stored
    int outputInitState[9];
    int semiAuto;
    int stepEnabled[8];          // derived
    int syncMoldParams;
    int noClampWhenStopped;
    int motionCorrect;           // 0 on, -1 off
    int cutEjectorOnClamp;
    int isPswUsed;
    int templateAutoUpdate;
    int prodDetectEnabled;
    int serialCount;             // not stored: counted from SN.db
    int templateNum;
    int ngImageCount;
    int okImageCount;
    int screenOffTime;           // seconds, 0 never
    int grabSpeed;
    int diffAmplify;
    int autoLogoutTime;          // seconds, 0 never
    int reCheckCount;
    int ejectorPulse;            // tenths of a second
    int clampPulse;              // tenths of a second
    int inputTimeout;            // seconds
    int debounceTime;            // tenths of a second
    int filterSize;
    int alarmArea;
    int noEjectorCtrlInProd;
    int ejectorPulseOnNg;
    int input4Use;
    int cutClampAfterMoldOk;
    int cutEjectorAfterProdOk;
    int okNgPulse;
    int cutEjectorOnProdAlarm;
    int cutClampOnMoldAlarm;
    int pswNoCheck;
    int pswAddTemplate;
    int pswIgnoreAlarm;
    int pswStopDetect;
    int openDoorClearsAlarm;
    int defectEnabled;
    int spotEnabled;
    int ignoreAreaEnabled;
    int manualLocateEnabled;
    int showAllParams;
    int doorTriggersDetect;
    int spare3;
    int autoArea;
    int statisticsEnabled;
    int output4Use;
    int maxOffset;               // pixels
    int templateIsNg;
    int showRoiLive;
    int showMoldNo;
    int useLog;
    int spare6;
    int matchBrightness;
    int angleCorrection;
    int serialPort;
    int colorCamera;
    int grayChannel;
    int noLensOptimize;
    int minSpot;
    int showSnapshot;
    int showTemperatureChart;
    int showFactoryParams;
    int machineType;             // in effect: 0 standard, 1 two-colour, 2 turntable, 3 auto parts, 4 multi-detection
    int nextMachineType;         // chosen on the settings screen; what the next start loads
    int moldSide;                // 0 left, 1 right, 2 or 3 both
    int preCut;                  // tenths of a second
    int autoExposure;
    int autoWdr;
    int saveProdOkRecord;
    int blackAreaEnabled;
    int whiteAreaEnabled;
    int whiteNumberEnabled;
    int temperatureAlarm;
    int similarityEnabled;
    int rotateAngle;             // degrees
    int spare;
    char password[100];          // salted one-way hash (see passwordhash.h), zero-terminated
    int spare7;
    int detectNum;
    int stepIoRow[8];            // -1 none
    int rowTrigIn[8];            // index into gInputTerminalNo
    int rowCutMode[8];
    int activeStepIoRow[8];      // derived
    int inputFunc[8];            // input function name 0..15
    int outputFunc[8];           // output function name 0..13
    int outputNum;               // derived
    int externalTrigger;
    int tempBoxLow[8];
    int tempBoxHigh[8];
    int paraGroupIndex;          // kept in "sysadd.txt"
    int spare9;
};

extern SystemParam* gSystemParam;      // the live record
extern SystemParam* gSystemParamEdit;  // the settings screens' editing copy

// 1-based input terminal of each trigger-input choice of an IO row.
extern const int gInputTerminalNo[16];

// Display names of the IO signals (types 0-3: 0-3 inputs, 4-7 outputs;
// type 4: 0-8 input terminals, 9-17 output terminals).
extern QString gIoNames[18];
// Multi-detection type: the 18 IO names from the record's input and output
// functions in the current language, whatever "name.txt" holds.
void FillFunctionIoNames(const SystemParam& p);
// Camera serials per screen slot as stored in SN.db ("0" for a free slot).
extern QString gCameraSerials[8];
extern int gDetectStepCount;

// Copies of settings taken once at start-up; a change takes effect at the
// next start.
extern int gStatisticsOn;
extern int gTemplateCount;
extern int gNgImageLimit;
extern int gOkImageLimit;
extern int gSerialPortNo;
extern int gHueMode;
extern int gLensOptimize;
extern int gColorCamera;

// Takes the start-up copies from the freshly loaded live record and marks
// product-step OK records to be saved. The main window calls it right after
// SystemParam::Load.
void ApplyStartUpCopies(SystemParam& live);
