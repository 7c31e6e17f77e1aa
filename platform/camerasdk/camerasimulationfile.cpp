// Setting the simulation up from its file; the format is described with
// LoadFromFile in camerasimulation.h.

#include "camerasimulation.h"

#include "simulationstate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <glog/logging.h>

#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>

namespace CameraSimulation {

namespace {

// A device as the file describes it, with the faults applied once it is added.
template <typename Device>
struct Staged {
    // Starts with the defaults of the device struct, so a key left out of the file keeps its
    // default without any code for it.
    Device device;
    // The two faults sit beside the device because their setters take a device id, which exists
    // only after the device has been added; AddFamily passes them on then.
    bool vanished = false;
    bool framesStopped = false;
};

// Declared ahead because Field and Parser refer to each other: a Field reader takes a Parser, and
// Parser::ReadObject takes a table of Fields.
class Parser;

// One row of a key table: the JSON key and the function that checks its value and stores it. The
// reader gets the whole target, not one member, so a row can fill a device field or a fault flag
// of Staged alike.
template <typename Target>
struct Field {
    const char* key;
    std::function<bool(Parser&, const QJsonValue&, Target&, const QString& where)> read;
};

// Reads the file's values into the device setups; the first problem found
// is kept in `error`, with where in the file it is.
class Parser {
public:
    // The base folder is what relative paths in the file are resolved against.
    explicit Parser(const QDir& base) : base_(base) {}

    QString error;

    // Returns false so that a reader can report and leave in one statement. It overwrites `error`,
    // so the first problem survives only because callers stop at the first false; a reader that
    // carried on after a failure would lose it.
    bool Fail(const QString& where, const QString& what)
    {
        error = where + QStringLiteral(": ") + what;
        return false;
    }

    // Numbers of any width share this reader. bool counts as arithmetic in C++, so it is excluded;
    // flags take the overload below, which refuses 0 and 1.
    template <typename Number>
    std::enable_if_t<std::is_arithmetic_v<Number> && !std::is_same_v<Number, bool>, bool>
    Read(const QJsonValue& value, Number* out, const QString& where)
    {
        if (!value.isDouble())
            return Fail(where, QStringLiteral("is not a number"));
        const double number = value.toDouble();
        if constexpr (std::is_integral_v<Number>) {
            // JSON has no integer type, so wholeness is tested on the double: 20.0 is accepted for
            // an int, 20.5 is not.
            if (std::floor(number) != number)
                return Fail(where, QStringLiteral("is not a whole number"));
            // The range test must come before the cast, as converting a double that does not fit
            // an integer type is undefined. The limits follow the field's type: the unsigned char
            // resolutionCode takes 0 to 255 and refuses 256, and an unsigned field refuses -1.
            if (number < static_cast<double>(std::numeric_limits<Number>::min()) ||
                number > static_cast<double>(std::numeric_limits<Number>::max()))
                return Fail(where, QStringLiteral("is out of range"));
        } else {
            // Guards the narrowing to float: 1e39 is refused, since a float ends near 3.4e38.
            // Digits beyond float precision are rounded without an error.
            if (std::fabs(number) > static_cast<double>(std::numeric_limits<Number>::max()))
                return Fail(where, QStringLiteral("is out of range"));
        }
        *out = static_cast<Number>(number);
        return true;
    }

    bool Read(const QJsonValue& value, bool* out, const QString& where)
    {
        if (!value.isBool())
            return Fail(where, QStringLiteral("is not true or false"));
        *out = value.toBool();
        return true;
    }

    bool Read(const QJsonValue& value, std::string* out, const QString& where)
    {
        if (!value.isString())
            return Fail(where, QStringLiteral("is not a string"));
        *out = value.toString().toStdString();
        return true;
    }

    // An array of strings, appended to a set or a vector.
    template <class Strings>
    bool ReadStrings(const QJsonValue& value, Strings* out, const QString& where)
    {
        if (!value.isArray())
            return Fail(where, QStringLiteral("is not an array"));
        const QJsonArray items = value.toArray();
        for (int i = 0; i < items.size(); ++i) {
            std::string item;
            if (!Read(items[i], &item, Item(where, i)))
                return false;
            // Inserting at end() is the one call that suits both containers: a vector appends in
            // file order, while a set takes the position as a hint and drops duplicates.
            out->insert(out->end(), item);
        }
        return true;
    }

    bool Read(const QJsonValue& value, std::set<std::string>* out, const QString& where)
    {
        return ReadStrings(value, out, where);
    }

    // Serves commandReplies. The value must be a string but may be empty; a failure part way
    // leaves the earlier entries in `out`, which does no harm because the whole Setup is then
    // discarded.
    bool Read(const QJsonValue& value, std::map<std::string, std::string>* out, const QString& where)
    {
        if (!value.isObject())
            return Fail(where, QStringLiteral("is not an object"));
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            std::string reply;
            if (!Read(it.value(), &reply, Member(where, it.key())))
                return false;
            (*out)[it.key().toStdString()] = reply;
        }
        return true;
    }

    // Serves ruleTemperatures. JSON keys are strings, so the rule id is parsed from the key: "1":
    // [80.5, 20.0, 45.2] stores those three floats, in that order, under rule 1.
    bool Read(const QJsonValue& value, std::map<int, std::vector<float>>* out, const QString& where)
    {
        if (!value.isObject())
            return Fail(where, QStringLiteral("is not an object"));
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString at = Member(where, it.key());
            int rule = 0;
            if (!WholeNumberKey(it.key(), &rule, at))
                return false;
            // toArray gives an empty array for a value of another type, so it can be called before
            // the type is checked on the next line.
            const QJsonArray values = it.value().toArray();
            if (!it.value().isArray() || values.size() != 3)
                return Fail(at, QStringLiteral("is not [maximum, minimum, average]"));
            // Filled completely before it goes into the map, so a rule there has exactly three
            // values and can be indexed 0 to 2.
            std::vector<float> temperatures(3);
            for (int i = 0; i < 3; ++i)
                if (!Read(values[i], &temperatures[i], Item(at, i)))
                    return false;
            (*out)[rule] = temperatures;
        }
        return true;
    }

    bool Read(const QJsonValue& value, FrameSource* out, const QString& where)
    {
        // The kinds exclude one another; level and intervalMs are modifiers and so are not counted
        // below. A new kind of source belongs in `kinds`, which also makes it a permitted key.
        static const QStringList kinds = {QStringLiteral("images"), QStringLiteral("video"), QStringLiteral("pattern")};
        static const QStringList keys = kinds + QStringList{QStringLiteral("level"), QStringLiteral("intervalMs")};
        if (!value.isObject())
            return Fail(where, QStringLiteral("is not an object"));
        const QJsonObject object = value.toObject();
        for (const QString& key : object.keys())
            if (!keys.contains(key))
                return Fail(Member(where, key), QStringLiteral("is not a key of frames"));
        // Counts how many kinds are present: images with video gives 2 and is refused, while 0 is
        // fine and leaves the gray ramp. Without this rule the lower-ranking source would be
        // ignored silently, since FrameSource uses its sources in a fixed order of preference.
        int given = 0;
        for (const QString& kind : kinds)
            given += object.contains(kind) ? 1 : 0;
        if (given > 1)
            return Fail(where, QStringLiteral("has more than one of images, video and pattern"));

        if (object.contains(QStringLiteral("intervalMs"))) {
            const QString at = Member(where, QStringLiteral("intervalMs"));
            if (!Read(object.value(QStringLiteral("intervalMs")), &out->intervalMs, at))
                return false;
            // The numeric reader checks only that the value fits an int, so 0 and negative
            // intervals have to be refused here.
            if (out->intervalMs < 1)
                return Fail(at, QStringLiteral("is not at least 1"));
        }
        if (object.contains(QStringLiteral("images"))) {
            const QString at = Member(where, QStringLiteral("images"));
            const QJsonValue images = object.value(QStringLiteral("images"));
            // An empty list is refused because it would leave imageFiles empty, and the device
            // would show the ramp although images were asked for.
            if (!images.isArray() || images.toArray().isEmpty())
                return Fail(at, QStringLiteral("is not an array of image files"));
            const QJsonArray list = images.toArray();
            for (int i = 0; i < list.size(); ++i) {
                std::string path;
                if (!ExistingFile(list[i], &path, Item(at, i)))
                    return false;
                out->imageFiles.push_back(path);
            }
        }
        if (object.contains(QStringLiteral("video")) &&
            !ExistingFile(object.value(QStringLiteral("video")), &out->videoFile, Member(where, QStringLiteral("video"))))
            return false;
        // Called even when no pattern is given, so that a stray "level" beside images or video is
        // still reported.
        return ReadPattern(object, out, where);
    }

    // Reads an object's members by the table; every key must be in it.
    template <typename Target>
    bool ReadObject(const QJsonValue& value, const std::vector<Field<Target>>& fields,
                    const std::vector<const char*>& required, Target* out, const QString& where)
    {
        if (!value.isObject())
            return Fail(where, QStringLiteral("is not an object"));
        const QJsonObject object = value.toObject();
        // Only presence is tested here; the type of a required value is checked by its own reader
        // in the loop below. Missing keys are therefore reported before any bad value in the same
        // object.
        for (const char* key : required)
            if (!object.contains(QLatin1String(key)))
                return Fail(where, QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
        for (auto it = object.begin(); it != object.end(); ++it) {
            const Field<Target>* field = nullptr;
            for (const Field<Target>& candidate : fields)
                if (it.key() == QLatin1String(candidate.key))
                    field = &candidate;
            // A misspelt key ends the load instead of being skipped, as otherwise the field would
            // keep its default without notice.
            if (!field)
                return Fail(Member(where, it.key()), QStringLiteral("is not a known key"));
            if (!field->read(*this, it.value(), *out, Member(where, it.key())))
                return false;
        }
        return true;
    }

    // A dotted IPv4 address, in host order.
    bool ReadAddress(const QJsonValue& value, unsigned* out, const QString& where)
    {
        // A value that is not a string becomes an empty string here and is refused through
        // `valid`. An empty part, as in "192.168..1", fails toUInt and is refused too.
        const QStringList parts = value.toString().split(QLatin1Char('.'));
        unsigned address = 0;
        bool valid = value.isString() && parts.size() == 4;
        for (const QString& part : parts) {
            bool ok = false;
            const unsigned octet = part.toUInt(&ok);
            valid = valid && ok && octet <= 255;
            address = (address << 8) | (octet & 0xFF);
        }
        if (!valid)
            return Fail(where, QStringLiteral("is not a dotted IPv4 address"));
        *out = address;
        return true;
    }

    // The capture index comes from the object's key: "0": "sim/clip.avi" maps index 0 to the
    // resolved path.
    bool ReadCaptureDevices(const QJsonValue& value, std::map<int, std::string>* out, const QString& where)
    {
        if (!value.isObject())
            return Fail(where, QStringLiteral("is not an object"));
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString at = Member(where, it.key());
            int index = 0;
            if (!WholeNumberKey(it.key(), &index, at))
                return false;
            if (!it.value().isString() || it.value().toString().isEmpty())
                return Fail(at, QStringLiteral("is not a file path"));
            // Image sequence patterns name no single file: no check that it exists.
            (*out)[index] = Resolve(it.value().toString());
        }
        return true;
    }

    // Member and Item build the position shown in error messages step by step while the readers
    // descend, giving for example mindvision[0].frames.images[1]. They are static so that
    // ReadFamily can use them without a parser.
    static QString Member(const QString& where, const QString& key) { return where + QLatin1Char('.') + key; }
    static QString Item(const QString& where, int index) { return QStringLiteral("%1[%2]").arg(where).arg(index); }

private:
    // An absolute path is kept and a relative one is joined to the base folder; cleanPath then
    // removes "." and "..". With base /opt/run, "../sim/a.png" becomes /opt/sim/a.png. The stored
    // path thus no longer depends on the working folder.
    std::string Resolve(const QString& path) const { return QDir::cleanPath(base_.absoluteFilePath(path)).toStdString(); }

    bool ExistingFile(const QJsonValue& value, std::string* out, const QString& where)
    {
        if (!value.isString() || value.toString().isEmpty())
            return Fail(where, QStringLiteral("is not a file path"));
        *out = Resolve(value.toString());
        // Tests the resolved path and names it in the message, which shows where a relative path
        // really led. A directory is refused as well.
        if (!QFileInfo(QString::fromStdString(*out)).isFile())
            return Fail(where, QStringLiteral("no such file: %1").arg(QString::fromStdString(*out)));
        return true;
    }

    // Used for rule ids and capture indexes. "abc" fails the conversion and "-1" fails the sign
    // test; both give the same message.
    bool WholeNumberKey(const QString& key, int* out, const QString& where)
    {
        bool ok = false;
        *out = key.toInt(&ok);
        return ok && *out >= 0 ? true : Fail(where, QStringLiteral("is not a whole number key"));
    }

    bool ReadPattern(const QJsonObject& frames, FrameSource* out, const QString& where)
    {
        // With no pattern key this yields "ramp", so {"images": [...], "level": 5} reaches the
        // ramp branch and is refused for its level.
        const QString pattern = frames.value(QStringLiteral("pattern")).toString(QStringLiteral("ramp"));
        const bool hasLevel = frames.contains(QStringLiteral("level"));
        // A pattern of the wrong type also falls back to "ramp" above, so this test must come
        // before the ramp branch or "pattern": 5 would pass as a ramp.
        if (frames.contains(QStringLiteral("pattern")) && !frames.value(QStringLiteral("pattern")).isString())
            return Fail(Member(where, QStringLiteral("pattern")), QStringLiteral("is not a string"));
        if (pattern == QLatin1String("ramp")) {
            // What a device without frames shows anyway.
            return hasLevel ? Fail(Member(where, QStringLiteral("level")), QStringLiteral("goes only with the solid pattern"))
                            : true;
        }
        if (pattern != QLatin1String("solid"))
            return Fail(Member(where, QStringLiteral("pattern")), QStringLiteral("is not ramp or solid"));
        // The gray used when "solid" is given without a level.
        int level = 128;
        const QString at = Member(where, QStringLiteral("level"));
        if (hasLevel && !Read(frames.value(QStringLiteral("level")), &level, at))
            return false;
        if (level < 0 || level > 255)
            return Fail(at, QStringLiteral("is not 0 to 255"));
        // The level is captured by value because the generator outlives this call. Each frame gets
        // a new matrix of the requested size; cv::Mat takes rows first, hence height before width.
        out->generator = [level](int, int width, int height) {
            return cv::Mat(height, width, CV_8UC1, cv::Scalar(level));
        };
        return true;
    }

    QDir base_;
};

// A field of the device setup, read by its type.
template <typename Device, typename Value>
Field<Staged<Device>> Of(const char* key, Value Device::*member)
{
    // The member's type selects the Parser::Read overload at compile time, so a key cannot be
    // paired with a reader of the wrong type. A field of a new type needs a Read overload before
    // it can be listed.
    return {key, [member](Parser& p, const QJsonValue& v, Staged<Device>& s, const QString& where) {
                return p.Read(v, &(s.device.*member), where);
            }};
}

template <typename Device>
Field<Staged<Device>> AddressOf(const char* key, unsigned Device::*member)
{
    return {key, [member](Parser& p, const QJsonValue& v, Staged<Device>& s, const QString& where) {
                return p.ReadAddress(v, &(s.device.*member), where);
            }};
}

// Adds the fault keys to a family's table. They are members of Staged and not of the device, so
// Of, which takes a pointer to a device member, cannot describe them.
template <typename Device>
std::vector<Field<Staged<Device>>> WithFaults(std::vector<Field<Staged<Device>>> fields)
{
    fields.push_back({"vanished", [](Parser& p, const QJsonValue& v, Staged<Device>& s, const QString& where) {
                          return p.Read(v, &s.vanished, where);
                      }});
    fields.push_back({"framesStopped", [](Parser& p, const QJsonValue& v, Staged<Device>& s, const QString& where) {
                          return p.Read(v, &s.framesStopped, where);
                      }});
    return fields;
}

// The keys allowed for a MindVision device. A field added to MindDevice can be set from the file
// only once it has a row here; until then its key is refused as unknown. The table is built on the
// first call and shared afterwards.
const std::vector<Field<Staged<MindDevice>>>& MindFields()
{
    using D = MindDevice;
    static const auto fields = WithFaults<D>({
        Of("productName", &D::productName),
        Of("serial", &D::serial),
        Of("monoSensor", &D::monoSensor),
        Of("maxWidth", &D::maxWidth),
        Of("maxHeight", &D::maxHeight),
        Of("sharpnessMin", &D::sharpnessMin),
        Of("sharpnessMax", &D::sharpnessMax),
        Of("contrastMin", &D::contrastMin),
        Of("contrastMax", &D::contrastMax),
        Of("gammaMin", &D::gammaMin),
        Of("gammaMax", &D::gammaMax),
        Of("gainMin", &D::gainMin),
        Of("gainMax", &D::gainMax),
        Of("factoryExposureUs", &D::factoryExposureUs),
        Of("factoryGain", &D::factoryGain),
        Of("factorySharpness", &D::factorySharpness),
        Of("factoryContrast", &D::factoryContrast),
        Of("factoryGamma", &D::factoryGamma),
        Of("initError", &D::initError),
        Of("commandReplies", &D::commandReplies),
        Of("failingCommands", &D::failingCommands),
        Of("frames", &D::frames),
    });
    return fields;
}

// The keys allowed for an MVS device. ip, mask and hostIp go through AddressOf and are written as
// dotted text, whereas transportLayer is a plain number.
const std::vector<Field<Staged<MvsDevice>>>& MvsFields()
{
    using D = MvsDevice;
    static const auto fields = WithFaults<D>({
        Of("manufacturer", &D::manufacturer),
        Of("serial", &D::serial),
        Of("transportLayer", &D::transportLayer),
        AddressOf("ip", &D::ip),
        AddressOf("mask", &D::mask),
        AddressOf("hostIp", &D::hostIp),
        Of("width", &D::width),
        Of("height", &D::height),
        Of("deliveredWidth", &D::deliveredWidth),
        Of("deliveredHeight", &D::deliveredHeight),
        Of("colourSensor", &D::colourSensor),
        Of("gainMin", &D::gainMin),
        Of("gainMax", &D::gainMax),
        Of("gammaMin", &D::gammaMin),
        Of("gammaMax", &D::gammaMax),
        Of("sharpnessMin", &D::sharpnessMin),
        Of("sharpnessMax", &D::sharpnessMax),
        Of("factoryExposureUs", &D::factoryExposureUs),
        Of("factoryGain", &D::factoryGain),
        Of("factoryGamma", &D::factoryGamma),
        Of("factorySharpness", &D::factorySharpness),
        Of("openError", &D::openError),
        Of("accessible", &D::accessible),
        Of("forceIpError", &D::forceIpError),
        Of("frames", &D::frames),
    });
    return fields;
}

// The keys allowed for a network device. `address` is a string field, so unlike the MVS addresses
// it is stored as written and not parsed as IPv4.
const std::vector<Field<Staged<NetDevice>>>& NetFields()
{
    using D = NetDevice;
    static const auto fields = WithFaults<D>({
        Of("address", &D::address),
        Of("serial", &D::serial),
        Of("user", &D::user),
        Of("password", &D::password),
        Of("loginError", &D::loginError),
        Of("resolutionCode", &D::resolutionCode),
        Of("resolutionCodeEx", &D::resolutionCodeEx),
        Of("realPlayFails", &D::realPlayFails),
        Of("pictureWidth", &D::pictureWidth),
        Of("pictureHeight", &D::pictureHeight),
        Of("ruleTemperatures", &D::ruleTemperatures),
        Of("frames", &D::frames),
    });
    return fields;
}

// Everything the file sets up, read before the simulation is touched.
struct Setup {
    // The vectors keep the order of the file, which AddFamily follows when it adds the devices.
    std::vector<Staged<MindDevice>> mind;
    std::vector<Staged<MvsDevice>> mvs;
    std::vector<Staged<NetDevice>> net;
    std::vector<std::string> localAddresses;
    std::map<int, std::string> captureDevices;
};

template <typename Device>
bool ReadFamily(Parser& parser, const QJsonObject& root, const char* family,
                const std::vector<Field<Staged<Device>>>& fields, const std::vector<const char*>& required,
                std::vector<Staged<Device>>* out)
{
    const QString where = QLatin1String(family);
    // A family left out is no error and leaves `out` empty.
    if (!root.contains(where))
        return true;
    const QJsonValue value = root.value(where);
    if (!value.isArray())
        return parser.Fail(where, QStringLiteral("is not an array of devices"));
    const QJsonArray devices = value.toArray();
    for (int i = 0; i < devices.size(); ++i) {
        // A fresh object for each entry, so that nothing carries over from the device before. It
        // joins the list only after it has been read without a problem.
        Staged<Device> staged;
        if (!parser.ReadObject(devices[i], fields, required, &staged, Parser::Item(where, i)))
            return false;
        out->push_back(std::move(staged));
    }
    return true;
}

bool ReadSetup(Parser& parser, const QJsonObject& root, Setup* setup)
{
    static const QStringList keys = {QStringLiteral("mindvision"), QStringLiteral("mvs"), QStringLiteral("network"),
                                     QStringLiteral("localAddresses"), QStringLiteral("captureDevices")};
    // Checked before any section is read, so a misspelt section name is reported ahead of errors
    // inside the sections.
    for (const QString& key : root.keys())
        if (!keys.contains(key))
            return parser.Fail(key, QStringLiteral("is not a known key"));
    // The || chain stops at the first family that fails, which keeps that family's message in
    // parser.error.
    if (!ReadFamily(parser, root, "mindvision", MindFields(), {"serial"}, &setup->mind) ||
        !ReadFamily(parser, root, "mvs", MvsFields(), {"serial"}, &setup->mvs) ||
        !ReadFamily(parser, root, "network", NetFields(), {"address", "serial"}, &setup->net))
        return false;
    // The field tables check types, not lengths, so the serial limit is applied once the devices
    // have been read: 16 passes, 17 is refused. The message quotes the serial to identify the
    // device.
    for (const auto& device : setup->mvs)
        if (device.device.serial.size() > 16)
            return parser.Fail(QStringLiteral("mvs"), QStringLiteral("serial %1 is longer than 16 characters")
                                                          .arg(QString::fromStdString(device.device.serial)));
    if (root.contains(QStringLiteral("localAddresses")) &&
        !parser.ReadStrings(root.value(QStringLiteral("localAddresses")), &setup->localAddresses,
                            QStringLiteral("localAddresses")))
        return false;
    // A missing section counts as success; otherwise the result of reading it is the result of the
    // whole setup.
    return !root.contains(QStringLiteral("captureDevices")) ||
           parser.ReadCaptureDevices(root.value(QStringLiteral("captureDevices")), &setup->captureDevices,
                                     QStringLiteral("captureDevices"));
}

// `add` is a template parameter because the three Add functions take different device types; all
// of them return the id that the fault setters need.
template <typename Device, typename Add>
void AddFamily(const std::vector<Staged<Device>>& family, Add add)
{
    for (const Staged<Device>& staged : family) {
        const int id = add(staged.device);
        if (staged.vanished)
            SetVanished(id, true);
        if (staged.framesStopped)
            SetFramesStopped(id, true);
    }
}

// Reset, then off: no devices, and the SDK calls behave as without a camera.
void TurnOff()
{
    // Reset has to come first: it turns the simulation on, so a flag cleared before it would be
    // set again. The flag itself is changed under the state's mutex.
    Reset();
    std::lock_guard<std::mutex> lock(camsim::Mutex());
    camsim::S().active = false;
}

// The common way out for a failed load. It also discards a simulation that was running before, so
// after a failure no earlier devices remain, and it returns false for the caller to pass on.
bool Refuse(const std::string& path, const QString& why)
{
    LOG(ERROR) << "camera simulation file " << path << " not used: " << why.toStdString();
    TurnOff();
    return false;
}

}  // namespace

bool LoadFromFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return Refuse(path, file.errorString());
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Refuse(path, QStringLiteral("not JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset));
    // Valid JSON is not enough: a top-level array parses but has no named sections to read.
    if (!document.isObject())
        return Refuse(path, QStringLiteral("not a JSON object"));

    // The base is the folder of the simulation file, made absolute, and not the working folder.
    Parser parser(QFileInfo(file).absoluteDir());
    Setup setup;
    // The file is checked completely before the first device is added, so an error in its last
    // section cannot leave a half-built simulation.
    if (!ReadSetup(parser, document.object(), &setup))
        return Refuse(path, parser.error);

    // Must precede the Add calls, as it forgets all devices and mappings. From here on nothing
    // reports failure.
    Reset();
    AddFamily(setup.mind, AddMindDevice);
    AddFamily(setup.mvs, AddMvsDevice);
    AddFamily(setup.net, AddNetDevice);
    // Called even with an empty list, which is what a file without localAddresses gives.
    SetLocalAddresses(setup.localAddresses);
    for (const auto& [index, capturePath] : setup.captureDevices)
        MapCaptureDevice(index, capturePath);
    LOG(INFO) << "camera simulation set up from " << path << ": " << setup.mind.size() << " MindVision, "
              << setup.mvs.size() << " MVS, " << setup.net.size() << " network cameras";
    return true;
}

}  // namespace CameraSimulation
