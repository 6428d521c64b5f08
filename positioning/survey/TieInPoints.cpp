/*
 * Builds the tie-in point table and its Tie_Gnn.pos file. open picks the next group number from
 * the raw copies in the current folder. measure fills a row from a three-reading measurement and
 * gives it an id. save checks the rows, writes the export file and then the raw copy that the next
 * opening counts.
 */
#include "TieInPoints.h"

#include "FileNumbers.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

int nextTieInFileNumber(const fs::path& folder)
{
    int highest = 0;
    std::error_code ec;
    // A folder that cannot be read ends the scan, giving 1.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        // "Tie_G" nn ".pos.raw", the two characters read as a number.
        if (n.size() < 5 + 8 || n.rfind("Tie_G", 0) != 0 || n.compare(n.size() - 8, 8, ".pos.raw") != 0)
            continue;
        // Only these two characters are parsed, a leading number counting: Tie_G03.pos.raw and
        // Tie_G12.pos.raw give 13.
        const std::string digits = n.substr(5, 2);
        int v = 0, used = 0;
        if (std::sscanf(digits.c_str(), "%d%n", &v, &used) == 1 && used > 0 && v > highest)
            highest = v;
    }
    return highest + 1;
}

int tieInGroupFromFolder(const fs::path& folder)
{
    // The highest existing group, or 1 when there is none.
    const int n = nextTieInFileNumber(folder) - 1;
    return n > 0 ? n : 1;
}

std::string tieInFileName(int number)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "Tie_G%02d.pos", number);
    return buf;
}

std::string tieInFileText(const std::array<TieInRow, TieInLogic::kRows>& rows)
{
    std::string out = "UNITS:m\r\n";
    for (const auto& r : rows) {
        // Rows without an id are left out of the file.
        if (r.id == 0)
            continue;
        out += filenum::format("%d %f %f %f\r\n", r.id, r.x, r.y, r.z);
    }
    return out;
}

void TieInLogic::open(const fs::path& currentFolder)
{
    rows = {};
    fileNumber = nextTieInFileNumber(currentFolder);
}

std::string TieInLogic::measure(int row, SurveyPositionSource& src, const std::function<void(int)>& wait)
{
    if (row < 0 || row >= kRows)
        return {};
    const MeasureResult m = measureThree(src, 0.1, wait);
    if (m.status == MeasureResult::NoData)
        return kNoTsData;
    if (m.status == MeasureResult::NotExact)
        return kNotExact;
    TieInRow& r = rows[row];
    r.x = m.mean.x;
    r.y = m.mean.y;
    r.z = m.mean.z;
    // A fresh row gets one more than the highest id in the table, so ids 1, 2, 5 give 6; a
    // re-measured row keeps its id.
    if (r.id == 0) {
        int highest = 0;
        for (const auto& o : rows)
            highest = std::max(highest, o.id);
        r.id = highest + 1;
    }
    return {};
}

void TieInLogic::idFieldLeft()
{
    // A row whose id was cleared loses its measured coordinates too.
    for (auto& r : rows)
        if (r.id == 0)
            r.x = r.y = r.z = 0;
}

TieInLogic::SaveResult TieInLogic::save(const fs::path& exportFolder, const fs::path& currentFolder) const
{
    SaveResult res;
    // The number is shown read-only, but 99 groups may already exist.
    if (fileNumber < 1 || fileNumber > 99) {
        res.message = kRangeMessage;
        return res;
    }
    bool any = false;
    for (int i = 0; i < kRows; ++i) {
        if (rows[i].id == 0)
            continue;
        any = true;
        // Duplicates are checked only among nonzero ids, and the first clash stops the save.
        for (int j = i + 1; j < kRows; ++j)
            if (rows[j].id == rows[i].id) {
                res.message = kSameId;
                return res;
            }
    }
    if (!any) {
        res.message = kNoDataToSave;
        return res;
    }
    // From here the dialog is told to close even if writing fails; written is true only when both
    // files were written.
    res.close = true;
    const std::string text = tieInFileText(rows);
    const std::string name = tieInFileName(fileNumber);
    std::error_code ec;
    // A failure to create the folder is ignored; opening the file then fails instead.
    fs::create_directories(exportFolder, ec);
    std::ofstream f(exportFolder / name, std::ios::binary | std::ios::trunc);
    if (!f)
        return res;
    f << text;
    f.close();
    if (!f)
        return res;
    std::ofstream raw(currentFolder / (name + ".raw"), std::ios::binary | std::ios::trunc);
    raw << text;
    raw.close();
    res.written = bool(raw);
    return res;
}
