#pragma once
// The total station as the measurement's position source and as the survey
// dialogs' position reader.

#include "CTStation.h"
#include "PositionSource.h"
#include "SurveyMeasure.h"

#include <functional>

class CDELVA_Doc;

class TsPositionSource final : public PositionSource, public SurveyPositionSource {
public:
    static constexpr const char* kNoData = "No data from TS. Check radiomodem, cables and batteries";

    // writer: the open measurement's position files and accepted list
    // (the document's); may be null.
    TsPositionSource(CTStation& ts, ProfilePositions* writer) : m_ts(ts), m_writer(writer) {}

    // PositionSource
    bool active() const override { return m_ts.running(); }
    std::string deviceName() const override { return "Total Station"; }
    double requestPosition(int traceNumber, bool addToList) override;
    double closingPosition(int traceNumber) override;
    std::string reasonText(bool atStart) const override;
    double accumulatedDistance() const override { return m_ts.accumulatedDistance(); }
    bool readyForStart(std::string& message) override;
    void openOutput(const std::string& profilePath) override;
    void closeOutput(bool deleteFile) override;

    // SurveyPositionSource
    Kind kind() const override { return m_ts.running() ? Kind::TotalStation : Kind::None; }
    std::optional<Xyz> read() override;

private:
    CTStation& m_ts;
    ProfilePositions* m_writer;
};
