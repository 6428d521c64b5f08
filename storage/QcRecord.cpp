/*
 * Writes a QcRecord as fixed-layout JSON text and reads it back with a small parser kept in this
 * file. Writing formats every field by hand through an ostringstream. num() trims the doubles and
 * writes non-finite ones as null, and writeQcRecord hands the text to writeFileReplacing. Reading
 * loads the whole file, up to 16 MiB, parses it into a tree of Value nodes and checks the format
 * tag. Known keys are then copied into the record through getters that skip absent, mistyped or
 * out-of-range entries. The channel and alarm lists, the GPS shares and the swath length are reset
 * first; other fields keep the caller's values when their keys are missing.
 */
#include "QcRecord.h"

#include "FileReplace.h"
#include "JsonText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <variant>

namespace {

// ------------------------------------------------------------------ writing

std::string num(double v, int decimals = 6)
{
    // NaN and infinity have no JSON form, so null is written instead.
    if (!std::isfinite(v))
        return "null";
    char buf[64];
    // Fixed notation with `decimals` digits after the point; a failed conversion writes "0".
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s = r.ec == std::errc() ? std::string(buf, r.ptr) : "0";
    // Trailing zeros say nothing.
    if (s.find('.') != std::string::npos) {
        // 2.500000 becomes 2.5 and 3.000000 becomes 3; trimming runs only when a point exists, so
        // 100 written with 0 decimals keeps its zeros.
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    return s;
}

// Counts are written as plain integers, never through the double formatting.
std::string num(std::uint64_t v) { return std::to_string(v); }

// ------------------------------------------------------------------ reading

struct Value;
using Object = std::vector<std::pair<std::string, Value>>;
using Array = std::vector<Value>;
// A parsed JSON node, with monostate standing for null. Arrays and objects sit behind shared_ptr,
// so Value can contain its own container types while it is still incomplete.
struct Value {
    std::variant<std::monostate, bool, double, std::string, std::shared_ptr<Array>, std::shared_ptr<Object>> v;
    // Linear search: for duplicate keys the first wins, and a non-object gives nullptr.
    const Value* get(const std::string& key) const
    {
        if (auto o = std::get_if<std::shared_ptr<Object>>(&v))
            for (const auto& [k, val] : **o)
                if (k == key)
                    return &val;
        return nullptr;
    }
    const Object* object() const
    {
        auto o = std::get_if<std::shared_ptr<Object>>(&v);
        return o ? o->get() : nullptr;
    }
    const Array* array() const
    {
        auto a = std::get_if<std::shared_ptr<Array>>(&v);
        return a ? a->get() : nullptr;
    }
};

class Parser {
public:
    // p and e point into t, which must outlive the parser.
    explicit Parser(const std::string& t) : p(t.data()), e(t.data() + t.size()) {}
    bool document(Value& out, std::string& error)
    {
        // `why` is set only by the depth limit; every other failure reports the generic message.
        if (!value(out, 0)) {
            error = why.empty() ? "malformed JSON" : why;
            return false;
        }
        blanks();
        // Anything other than whitespace after the top value is rejected.
        if (p != e) {
            error = "text after the JSON document";
            return false;
        }
        return true;
    }

private:
    // Caps the recursion of value() on deeply nested input.
    static constexpr int kMaxDepth = 32;
    const char* p;
    const char* e;
    std::string why;

    void blanks()
    {
        while (p < e && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
    }
    // Advances p as it compares; value() has already chosen the word by its first letter.
    bool literal(const char* word)
    {
        for (const char* w = word; *w; ++w, ++p)
            if (p >= e || *p != *w)
                return false;
        return true;
    }
    static int hex(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    // Appends the decoded text to `out`. Raw control characters below 0x20 are refused, as JSON
    // requires, and an unterminated string fails.
    bool string(std::string& out)
    {
        if (p >= e || *p != '"')
            return false;
        ++p;
        while (p < e && *p != '"') {
            const unsigned char c = static_cast<unsigned char>(*p++);
            if (c < 0x20)
                return false;
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (p >= e)
                return false;
            const char k = *p++;
            switch (k) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                if (e - p < 4)
                    return false;
                unsigned cp = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = hex(p[i]);
                    if (h < 0)
                        return false;
                    cp = cp * 16 + unsigned(h);
                }
                p += 4;
                // Kept as UTF-8; surrogate halves are not paired up (names here are ASCII).
                if (cp < 0x80)
                    out += char(cp);
                else if (cp < 0x800) {
                    // Two UTF-8 bytes: U+00E9 gives 0xC3 0xA9.
                    out += char(0xC0 | (cp >> 6));
                    out += char(0x80 | (cp & 0x3F));
                } else {
                    // Three bytes up to U+FFFF: U+20AC gives 0xE2 0x82 0xAC.
                    out += char(0xE0 | (cp >> 12));
                    out += char(0x80 | ((cp >> 6) & 0x3F));
                    out += char(0x80 | (cp & 0x3F));
                }
                break;
            }
            default: return false;
            }
        }
        if (p >= e)
            return false;
        ++p;
        return true;
    }
    // Scans a loose run of number characters and lets from_chars judge it. from_chars must consume
    // the whole run, so "1.2.3" fails rather than being cut short, and out-of-range or non-finite
    // results are refused.
    bool number(double& out)
    {
        const char* s = p;
        if (p < e && *p == '-')
            ++p;
        while (p < e && ((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' || *p == '-'))
            ++p;
        const auto r = std::from_chars(s, p, out);
        return r.ec == std::errc() && r.ptr == p && std::isfinite(out);
    }
    bool value(Value& out, int depth)
    {
        // A value inside more than 32 containers fails the whole parse.
        if (depth > kMaxDepth) {
            why = "JSON nested too deep";
            return false;
        }
        blanks();
        if (p >= e)
            return false;
        switch (*p) {
        // out.v is set before the word is checked; a failure abandons the whole parse, so the
        // half-set value is never used.
        case 'n': out.v = std::monostate{}; return literal("null");
        case 't': out.v = true; return literal("true");
        case 'f': out.v = false; return literal("false");
        case '"': {
            std::string s;
            if (!string(s))
                return false;
            out.v = std::move(s);
            return true;
        }
        case '[': {
            ++p;
            auto a = std::make_shared<Array>();
            blanks();
            // An empty array is handled first because the loop demands a value after each comma;
            // "[1,]" therefore fails when the number parse finds nothing.
            if (p < e && *p == ']') {
                ++p;
                out.v = a;
                return true;
            }
            for (;;) {
                Value item;
                if (!value(item, depth + 1))
                    return false;
                a->push_back(std::move(item));
                blanks();
                if (p < e && *p == ',') {
                    ++p;
                    continue;
                }
                if (p < e && *p == ']') {
                    ++p;
                    out.v = a;
                    return true;
                }
                return false;
            }
        }
        // Members are kept in file order as pairs; duplicate keys are all stored, and get()
        // returns the first.
        case '{': {
            ++p;
            auto o = std::make_shared<Object>();
            blanks();
            if (p < e && *p == '}') {
                ++p;
                out.v = o;
                return true;
            }
            for (;;) {
                blanks();
                std::string key;
                if (!string(key))
                    return false;
                blanks();
                if (p >= e || *p != ':')
                    return false;
                ++p;
                Value item;
                if (!value(item, depth + 1))
                    return false;
                o->emplace_back(std::move(key), std::move(item));
                blanks();
                if (p < e && *p == ',') {
                    ++p;
                    continue;
                }
                if (p < e && *p == '}') {
                    ++p;
                    out.v = o;
                    return true;
                }
                return false;
            }
        }
        // Any other leading character is tried as a number, so a bad token fails inside number().
        default: {
            double d = 0;
            if (!number(d))
                return false;
            out.v = d;
            return true;
        }
        }
    }
};

// Only a JSON number counts: a string such as "5", or null, returns false and leaves `out`
// unchanged.
bool getNumber(const Value& o, const char* key, double& out)
{
    const Value* v = o.get(key);
    if (!v)
        return false;
    if (const double* d = std::get_if<double>(&v->v)) {
        out = *d;
        return true;
    }
    return false;
}

void getCount(const Value& o, const char* key, std::uint64_t& out)
{
    double d = 0;
    // Negative values and values above 9e15, near the 2^53 limit for exact integers in a double,
    // are skipped; fractions are truncated, so 3.9 gives 3.
    if (getNumber(o, key, d) && d >= 0 && d <= 9.0e15)
        out = std::uint64_t(d);
}

void getDouble(const Value& o, const char* key, double& out)
{
    double d = 0;
    if (getNumber(o, key, d))
        out = d;
}

// Values that are not strings leave `out` unchanged.
void getString(const Value& o, const char* key, std::string& out)
{
    if (const Value* v = o.get(key))
        if (const std::string* s = std::get_if<std::string>(&v->v))
            out = *s;
}

} // namespace

int QcRecord::badChannels() const
{
    int n = 0;
    for (const ChannelQcStats& c : channels)
        n += c.status != QcStatus::Ok;
    return n;
}

std::string qcRecordPath(const std::string& profileBase) { return profileBase + ".qc.json"; }

// These names are the keys of gpsQuality, shared with addPositionQc.
const char* gpsQualityName(int q)
{
    switch (q) {
    case 0: return "none";
    case 1: return "autonomous";
    case 2: return "differential";
    case 4: return "rtk_fixed";
    case 5: return "rtk_float";
    default: return "other";
    }
}

std::string qcRecordToJson(const QcRecord& r)
{
    std::ostringstream o;
    o << "{\n";
    // qcRecordFromJson refuses a document without this format tag.
    o << "  \"format\": \"delva-qc\",\n  \"version\": " << QcRecord::kVersion << ",\n";
    o << "  \"profile\": " << jsonString(r.profile) << ",\n";
    o << "  \"samples\": " << r.samples << ",\n";
    const QcSettings& s = r.settings;
    o << "  \"settings\": {\"flat_rms\": " << num(s.flatRms) << ", \"saturation_level\": " << num(s.saturationLevel)
      << ", \"saturated_share\": " << num(s.saturatedShare) << ", \"noisy_factor\": " << num(s.noisyFactor)
      << ", \"noise_window\": " << num(s.noiseWindow) << ", \"bad_share\": " << num(s.badShare) << "},\n";
    o << "  \"channels\": " << r.channels.size() << ",\n";
    o << "  \"bad_channels\": " << r.badChannels() << ",\n";
    o << "  \"per_channel\": [";
    for (std::size_t i = 0; i < r.channels.size(); ++i) {
        const ChannelQcStats& c = r.channels[i];
        // Shares are written with 4 decimals and amplitudes with 2; the first entry gets no
        // leading comma.
        o << (i ? ",\n" : "\n") << "    {\"channel\": " << c.channel << ", \"traces\": " << c.traces
          << ", \"status\": \"" << qcStatusName(c.status) << "\", \"flat\": " << num(c.flatShare(), 4)
          << ", \"saturated\": " << num(c.saturatedShare(), 4) << ", \"noisy\": " << num(c.noisyShare(), 4)
          << ", \"flat_traces\": " << c.flat << ", \"saturated_traces\": " << c.saturated
          << ", \"noisy_traces\": " << c.noisy << ", \"filler_traces\": " << c.fillerTraces
          << ", \"mean_amplitude\": " << num(c.meanAbs, 2) << ", \"peak_amplitude\": " << num(c.peakAbs, 2)
          << ", \"noise_floor\": " << num(c.noiseFloor, 2) << "}";
    }
    // An empty list is written as "[]"; otherwise the closing bracket goes on its own line.
    o << (r.channels.empty() ? "],\n" : "\n  ],\n");
    o << "  \"lost_messages\": " << num(r.lostMessages) << ",\n";
    o << "  \"kernel_drops\": " << num(r.kernelDrops) << ",\n";
    o << "  \"dropped_traces\": " << num(r.droppedTraces) << ",\n";
    o << "  \"filler_traces\": " << num(r.fillerTraces) << ",\n";
    o << "  \"sequence_gaps\": " << num(r.sequenceGaps) << ",\n";
    o << "  \"positions\": " << num(r.positions) << ",\n";
    o << "  \"gps_quality\": {";
    bool first = true;
    for (const auto& [k, v] : r.gpsQuality) {
        o << (first ? "" : ", ") << jsonString(k) << ": " << num(v, 4);
        first = false;
    }
    o << "},\n";
    // A negative length is written as null. Reading resets the length to -1 and getDouble ignores
    // null, so "unknown" round-trips.
    o << "  \"swath_length_m\": " << (r.swathLength < 0 ? std::string("null") : num(r.swathLength, 3)) << ",\n";
    o << "  \"alarms\": [";
    for (std::size_t i = 0; i < r.alarms.size(); ++i) {
        const QcAlarm& a = r.alarms[i];
        o << (i ? ",\n" : "\n") << "    {\"trace\": " << a.trace << ", \"time\": " << jsonString(a.time)
          << ", \"kind\": " << jsonString(a.kind) << ", \"channel\": " << a.channel
          << ", \"state\": \"" << (a.active ? "start" : "end") << "\"}";
    }
    o << (r.alarms.empty() ? "]\n" : "\n  ]\n");
    o << "}\n";
    return o.str();
}

bool qcRecordFromJson(const std::string& text, QcRecord& r, std::string& error)
{
    Value doc;
    if (!Parser(text).document(doc, error))
        return false;
    // The top must be an object, since get() finds nothing in any other value.
    if (!doc.object()) {
        error = "not a JSON object";
        return false;
    }
    std::string format;
    getString(doc, "format", format);
    // Only the tag is checked; the version number is not read.
    if (format != "delva-qc") {
        error = "not a QC record (no \"format\": \"delva-qc\")";
        return false;
    }
    getString(doc, "profile", r.profile);
    double samples = 0;
    // A mistyped samples value or one outside 0..65535 keeps the old one; 512.7 becomes 512.
    if (getNumber(doc, "samples", samples) && samples >= 0 && samples <= 65535)
        r.samples = int(samples);
    if (const Value* s = doc.get("settings")) {
        getDouble(*s, "flat_rms", r.settings.flatRms);
        getDouble(*s, "saturation_level", r.settings.saturationLevel);
        getDouble(*s, "saturated_share", r.settings.saturatedShare);
        getDouble(*s, "noisy_factor", r.settings.noisyFactor);
        getDouble(*s, "noise_window", r.settings.noiseWindow);
        getDouble(*s, "bad_share", r.settings.badShare);
    }
    // The list is cleared before filling, unlike the scalars, which keep the caller's values when
    // their keys are absent.
    r.channels.clear();
    if (const Value* pc = doc.get("per_channel"); pc && pc->array()) {
        for (const Value& v : *pc->array()) {
            if (!v.object())
                continue;
            ChannelQcStats c;
            double ch = -1;
            // An entry without a channel number in 0..1000 is dropped whole.
            if (!getNumber(v, "channel", ch) || ch < 0 || ch > 1000)
                continue;
            c.channel = int(ch);
            getCount(v, "traces", c.traces);
            getCount(v, "flat_traces", c.flat);
            getCount(v, "saturated_traces", c.saturated);
            getCount(v, "noisy_traces", c.noisy);
            getCount(v, "filler_traces", c.fillerTraces);
            getDouble(v, "mean_amplitude", c.meanAbs);
            getDouble(v, "peak_amplitude", c.peakAbs);
            getDouble(v, "noise_floor", c.noiseFloor);
            std::string st;
            getString(v, "status", st);
            // A missing or unknown status name reads as Silent.
            if (!qcStatusFromName(st, c.status))
                c.status = QcStatus::Silent;
            r.channels.push_back(c);
        }
    }
    getCount(doc, "lost_messages", r.lostMessages);
    getCount(doc, "kernel_drops", r.kernelDrops);
    getCount(doc, "dropped_traces", r.droppedTraces);
    getCount(doc, "filler_traces", r.fillerTraces);
    getCount(doc, "sequence_gaps", r.sequenceGaps);
    getCount(doc, "positions", r.positions);
    r.gpsQuality.clear();
    if (const Value* g = doc.get("gps_quality"); g && g->object())
        for (const auto& [k, v] : *g->object())
            if (const double* d = std::get_if<double>(&v.v))
                r.gpsQuality[k] = *d;
    // Reset so that a missing or null length does not keep the caller's value.
    r.swathLength = -1.0;
    getDouble(doc, "swath_length_m", r.swathLength);
    r.alarms.clear();
    if (const Value* al = doc.get("alarms"); al && al->array()) {
        for (const Value& v : *al->array()) {
            if (!v.object())
                continue;
            QcAlarm a;
            double t = 0, ch = -1;
            // The trace is kept only when its magnitude is below 9e15; otherwise the QcAlarm
            // default stays.
            if (getNumber(v, "trace", t) && std::abs(t) < 9.0e15)
                a.trace = std::int64_t(t);
            // The channel is accepted from -1 to 1000; anything else leaves the default.
            if (getNumber(v, "channel", ch) && ch >= -1 && ch <= 1000)
                a.channel = int(ch);
            getString(v, "time", a.time);
            getString(v, "kind", a.kind);
            std::string state;
            getString(v, "state", state);
            // Only "end" marks an alarm inactive, so a missing or unknown state reads as a start.
            a.active = state != "end";
            r.alarms.push_back(std::move(a));
        }
    }
    return true;
}

bool writeQcRecord(const std::string& path, const QcRecord& r) { return writeFileReplacing(path, qcRecordToJson(r)); }

bool readQcRecord(const std::string& path, QcRecord& out, std::string& error)
{
    // 16 << 20 is 16 MiB; larger files are refused before any buffer is allocated.
    constexpr std::streamoff kMaxBytes = 16 << 20;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which the size < 0 test catches.
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxBytes) {
        error = path + " is too large for a QC record";
        return false;
    }
    // Back to the start so the whole file is read in one call.
    in.seekg(0);
    std::string text(std::size_t(size), '\0');
    in.read(text.data(), size);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    if (!qcRecordFromJson(text, out, error)) {
        // The parser's message gets the path in front, so the caller can tell which file failed.
        error = path + ": " + error;
        return false;
    }
    return true;
}
