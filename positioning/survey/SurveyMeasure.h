#pragma once
// Positions for the survey dialogs (tie-in points, point and line features):
// the latest value of the positioning source in use, and the three-reading
// measurement both dialogs share.

#include <functional>
#include <optional>

struct Xyz {
    double x = 0, y = 0, z = 0;
};

class SurveyPositionSource {
public:
    enum class Kind { None, Gps, TotalStation };
    virtual ~SurveyPositionSource() = default;
    virtual Kind kind() const = 0;
    // The latest position (total station: X, Y, Z; GPS: north, east, height
    // from the local centre), nothing when the source has none.
    virtual std::optional<Xyz> read() = 0;
};

struct MeasureResult {
    enum Status { Ok, NoData, NotExact } status = NoData;
    Xyz mean;
};

inline constexpr const char* kNoTsData = "There is no data from Total Station!";
inline constexpr const char* kNoGpsData = "There is no data from GPS!";
inline constexpr const char* kNotExact = "Measurement was not exact, repeat the measurement.";

// Three readings `waitMs` apart; stops at a missing reading or when X, Y or Z
// moved by more than `tolerance` from the previous reading. The mean of the
// three otherwise. `wait` lets the caller keep its window alive meanwhile.
MeasureResult measureThree(SurveyPositionSource& src, double tolerance, const std::function<void(int)>& wait,
                           int waitMs = 500);
