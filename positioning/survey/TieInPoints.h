#pragma once
// Tie-in points: up to 14 known points measured with the total station at
// each set-up, saved as Tie_Gnn.pos in the export folder with a raw copy in
// the project folder. The raw copies number the set-ups (the tie-in group).

#include "SurveyMeasure.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>

struct TieInRow {
    int id = 0; // 0 = empty row
    double x = 0, y = 0, z = 0;
};

// Highest nn of the "Tie_Gnn.pos.raw" files in `folder` plus one; 1 without any.
int nextTieInFileNumber(const std::filesystem::path& folder);
// The group number at start-up and when a project is opened: the highest
// existing file number, or 1 when there is none.
int tieInGroupFromFolder(const std::filesystem::path& folder);

class TieInLogic {
public:
    static constexpr int kRows = 14;
    static constexpr const char* kNoDataToSave = "No data to save!";
    static constexpr const char* kSameId = "2 Tie-in Points have the same ID!";
    static constexpr const char* kRangeMessage = "Please enter an integer between 1 and 99.";

    // Opening: 14 empty rows, the next free file number of `currentFolder`.
    void open(const std::filesystem::path& currentFolder);

    // Measures row `row` with three total-station readings. Returns the
    // message to show, empty on success.
    std::string measure(int row, SurveyPositionSource& src, const std::function<void(int)>& wait);
    // Leaving an ID field: rows without an ID lose their coordinates.
    void idFieldLeft();

    struct SaveResult {
        bool close = false;   // the dialog closes
        std::string message;  // to show, empty for none
        bool written = false; // the files were written
    };
    // Validates and writes exportFolder/Tie_Gnn.pos and currentFolder/Tie_Gnn.pos.raw.
    SaveResult save(const std::filesystem::path& exportFolder, const std::filesystem::path& currentFolder) const;

    std::array<TieInRow, kRows> rows{};
    int fileNumber = 1;
};

// The file's text: "UNITS:m" and one "%d %f %f %f" line per row with an ID.
std::string tieInFileText(const std::array<TieInRow, TieInLogic::kRows>& rows);
// "Tie_G%02d.pos"
std::string tieInFileName(int number);
