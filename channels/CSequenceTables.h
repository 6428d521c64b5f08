#pragma once
// The two firing tables of the array ("table 1" and "table 2") with their .cfa
// file, the regrouping that keeps firings of one transmitter apart, and the
// upload to the control unit. Plain C++: the channel dialog, the link, the
// profile files and the CLI all use it.

#include "CSequence.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

class OperatorUi;
class UnitCommander;

using SequenceTable = std::vector<CSequence>;

class CSequenceTables {
public:
    static constexpr int kMaxEntries = 255; // more is accepted but warned about
    static constexpr int kDefaultSpacing = 11;

    // Default contents: table 1 = T1->R1 ... T16->R16, table 2 empty.
    CSequenceTables();

    // table 1 or 2; anything else is treated as 2.
    SequenceTable& table(int number) { return number == 1 ? m_table1 : m_table2; }
    const SequenceTable& table(int number) const { return number == 1 ? m_table1 : m_table2; }

    // Minimum cyclic distance between two firings of one transmitter (the
    // "sequences" setting). Values below 1 are taken as 1, values above
    // kMaxSpacing as kMaxSpacing: a table that long is refused anyway, and a
    // corrupt setting must not make regrouping allocate without bound.
    static constexpr int kMaxSpacing = kMaxEntries + 1;
    int transmitterSpacing() const { return m_spacing; }
    void setTransmitterSpacing(int s) { m_spacing = std::clamp(s, 1, kMaxSpacing); }

    // Receivers listed in non-empty entries of one table / of both tables.
    static int channelCount(const SequenceTable& t);
    int channelCount(int number) const { return channelCount(table(number)); }
    int totalChannels() const { return channelCount(m_table1) + channelCount(m_table2); }

    // Replaces both tables with the file's contents. False when the file cannot
    // be opened; the tables are then unchanged. A malformed entry line ends the
    // reading of that table.
    bool LoadTables(const std::filesystem::path& file);
    // Writes the .cfa text (CR LF). False when the file cannot be written; no
    // message is shown for that, the callers decide.
    bool SaveTables(const std::filesystem::path& file) const;

    // The .cfa text of both tables, and its parser (the parser never fails: a
    // malformed line ends a table, a missing "table_N" leaves that table empty).
    std::string toCfaText() const;
    void fromCfaText(const std::string& text);

    // Spreads repeated transmitters at least transmitterSpacing() apart,
    // cyclically, with empty slots. The result depends only on the non-empty
    // entries, so running it twice gives the same table. Shows the
    // "highly unoptimized" error through ui (when given) if the table ends up
    // longer than 255 entries; returns false in that case.
    bool RegroupTable(int number, OperatorUi* ui = nullptr);
    static void regroup(SequenceTable& t, int spacing);

    // True when two firings of one transmitter lie closer than the spacing,
    // counted cyclically. Empty slots are ignored.
    static bool hasSpacingViolation(const SequenceTable& t, int spacing);

    // Uploads both tables: command 31, then per non-empty entry 32, 34 and one
    // 33 per receiver. slotMap[slot] is the output channel number of each
    // control-unit slot (receivers of table 1 then table 2, empty slots not
    // counted); a slot beyond the map is sent as its own index. Stops at the
    // first command that fails and returns its code; 0 on success. Returns -1
    // without sending anything when a table exceeds 255 entries, since the
    // unit addresses entries with one byte.
    int SendToControlUnit(UnitCommander& unit, const std::vector<int>& slotMap) const;

    // The "T%d ___ R%d ; " line of the dialog lists ("<empty>" for an empty slot).
    static std::string displayLine(const CSequence& s);

    bool operator==(const CSequenceTables& o) const { return m_table1 == o.m_table1 && m_table2 == o.m_table2; }

private:
    SequenceTable m_table1;
    SequenceTable m_table2;
    int m_spacing = kDefaultSpacing;
};
