#pragma once
// Point and line features surveyed with the positioning source in use, kept
// per tie-in group in Points_Gnn.pos and Lines_Gnn.pos (export folder) with
// raw copies in the project folder that the next opening reads back.

#include "FeatureCodes.h"
#include "SurveyMeasure.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

struct FeaturePoint {
    float x = 0, y = 0, z = 0;
};

struct PointFeature {
    int code = 0;
    FeaturePoint p;
};

struct LineFeature {
    int code = 0;
    std::vector<FeaturePoint> points;
};

// The points of a line as saved: the first, every later one that moved more
// than 0.05 in x or y from the last one kept, and always the last.
std::vector<FeaturePoint> thinLine(const std::vector<FeaturePoint>& pts);

std::string pointsFileText(const std::vector<PointFeature>& points);
std::string linesFileText(const std::vector<LineFeature>& lines); // thinned
std::vector<PointFeature> parsePointsFile(const std::string& text);
std::vector<LineFeature> parseLinesFile(const std::string& text);

// "Points_G%02d.pos", "Lines_G%02d.pos"
std::string pointsFileName(int group);
std::string linesFileName(int group);

// Scale of the plan view: pixels per unit, shrunk until every coordinate
// fits the 315-pixel square around the origin at 158, 158.
class PlanScale {
public:
    static constexpr int kSize = 315;
    static constexpr int kOrigin = 158;
    static constexpr int kLeft = 200;
    static constexpr int kTop = 15;

    float scale = 70.0f;
    void fit(float x, float y);
    // Pixel of a coordinate, inside the dialog.
    float px(float x) const { return kLeft + kOrigin + x * scale; }
    float py(float y) const { return kTop + kOrigin + y * scale; }
};

class FeaturesLogic {
public:
    static constexpr int kNoSelection = -1;
    static constexpr int kLineSelectionBase = 1000;

    // Opening: the codes and the features saved before for `group`.
    void open(const FeatureCodes& codes, const std::filesystem::path& currentFolder, int group);

    // Lines: start, one sample every 500 ms, stop.
    void startLine();
    void lineSample(const std::optional<Xyz>& p);
    void stopLine();
    bool recording() const { return m_recording; }
    int lineState() const { return m_lineState; } // 0 idle, 1 last sample good, -1 no good sample
    std::vector<FeaturePoint> currentLine() const;

    // "Set a Point": the message to show, empty on success or when there is
    // no positioning source.
    std::string setPoint(SurveyPositionSource& src, const std::function<void(int)>& wait);

    void selectNext();
    void deleteSelected();
    int selection() const { return m_selection; }
    // Number shown beside "Select Feature" (selection + 1), 0 for none.
    int selectionNumber() const { return m_selection + 1; }

    // Writes both files and their raw copies; a file that cannot be
    // written is skipped. Returns how many of the two were written.
    int save(const std::filesystem::path& exportFolder, const std::filesystem::path& currentFolder) const;

    // The scale after fitting every feature (and the current line).
    PlanScale fittedScale();

    FeatureCodes codes;
    int selectedPointCode = 0; // index into codes.points
    int selectedLineCode = 0;  // index into codes.lines
    std::vector<PointFeature> points;
    std::vector<LineFeature> lines;
    int group = 1;
    PlanScale plan;

private:
    mutable std::mutex m_lineLock;
    std::vector<FeaturePoint> m_current;
    bool m_recording = false;
    int m_lineState = 0;
    int m_selection = kNoSelection;
};
