/*
 * Holds the two firing tables and moves them between the .cfa text, the regrouped tables in memory
 * and the control unit's command stream. Loading reads the whole file and parses it with a
 * cursor-based scanner that ends a table at its first malformed line. Regrouping strips every
 * empty slot and then inserts new ones where a transmitter would fire too soon again. The upload
 * walks both tables in order with one receiver slot counter shared across them.
 */
#include "CSequenceTables.h"

#include "FileReplace.h"
#include "KaldorProtocol.h"

#include "OperatorUi.h"
#include "UnitCommander.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

CSequenceTables::CSequenceTables()
{
    for (std::uint8_t k = 1; k <= 16; ++k)
        m_table1.emplace_back(k, std::vector<std::uint8_t>{k});
}

int CSequenceTables::channelCount(const SequenceTable& t)
{
    int n = 0;
    for (const CSequence& s : t)
        if (!s.isEmptySlot())
            n += static_cast<int>(s.receivers.size());
    return n;
}

// ---------------------------------------------------------------- .cfa text

namespace {

void appendTable(std::string& out, const SequenceTable& t)
{
    // T3 with R1 and R12 is written "T:003 _ 2 R:001 R:012 ", an empty slot "T:255 _ 0 " with any
    // receivers it holds left out.
    char buf[32];
    for (const CSequence& s : t) {
        const std::size_t count = s.isEmptySlot() ? 0 : s.receivers.size();
        std::snprintf(buf, sizeof buf, "T:%03d _ %d ", s.transmitter, static_cast<int>(count));
        out += buf;
        for (std::size_t r = 0; r < count; ++r) {
            std::snprintf(buf, sizeof buf, "R:%03d ", s.receivers[r]);
            out += buf;
        }
        out += "\r\n";
    }
}

// A tiny scanf-like reader: a blank in a pattern skips any white space
// (line ends included), literals must match, numbers are decimal.
class Scanner {
public:
    // Only a reference is kept, so the text must outlive the scanner.
    explicit Scanner(const std::string& s) : m_s(s) {}

    void skipSpace()
    {
        while (m_pos < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_pos])))
            ++m_pos;
    }
    bool literal(char c)
    {
        if (m_pos < m_s.size() && m_s[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Optional sign and up to maxDigits digits, after leading white space.
    bool number(long& v, int maxDigits)
    {
        skipSpace();
        std::size_t p = m_pos;
        bool neg = false;
        if (p < m_s.size() && (m_s[p] == '-' || m_s[p] == '+')) {
            neg = m_s[p] == '-';
            ++p;
        }
        long value = 0;
        int digits = 0;
        while (p < m_s.size() && digits < maxDigits && std::isdigit(static_cast<unsigned char>(m_s[p]))) {
            // From 100000000 on, digits are still consumed but no longer added, so a long count
            // cannot overflow; readEntry then refuses it as above 16.
            if (value < 100000000)
                value = value * 10 + (m_s[p] - '0');
            ++p;
            ++digits;
        }
        if (digits == 0)
            return false;
        v = neg ? -value : value;
        // The cursor moves only on success.
        m_pos = p;
        return true;
    }
    // Skips blank-separated words up to and including `word`; false at the end.
    bool skipToWord(const std::string& word)
    {
        for (;;) {
            skipSpace();
            if (m_pos >= m_s.size())
                return false;
            std::size_t e = m_pos;
            while (e < m_s.size() && !std::isspace(static_cast<unsigned char>(m_s[e])))
                ++e;
            // Words must match whole, so "table_10" does not end a search for "table_1".
            const bool hit = m_s.compare(m_pos, e - m_pos, word) == 0;
            m_pos = e;
            if (hit)
                return true;
        }
    }
    std::size_t pos() const { return m_pos; }
    void setPos(std::size_t p) { m_pos = p; }

private:
    const std::string& m_s;
    std::size_t m_pos = 0;
};

// "T:%03d _ %d " followed by count times "R:%03d ". Numbers outside the
// array (and counts that do not fit the line) make the line malformed.
bool readEntry(Scanner& sc, CSequence& out)
{
    const std::size_t start = sc.pos();
    long tx = 0, count = 0;
    sc.skipSpace();
    bool ok = sc.literal('T') && sc.literal(':') && sc.number(tx, 3);
    if (ok) {
        sc.skipSpace();
        ok = sc.literal('_') && sc.number(count, 10);
    }
    const std::uint8_t t = static_cast<std::uint8_t>(tx & 0xFF);
    const bool txValid = t == CSequence::kEmptySlot || (t >= 1 && t <= 16);
    // Transmitter 255 is an empty slot and must list no receivers.
    if (!ok || !txValid || count < 0 || count > 16 || (t == CSequence::kEmptySlot && count != 0)) {
        // Rewinding to the line start on failure is what lets fromCfaText find "table_2" right
        // after table 1's last entry.
        sc.setPos(start);
        return false;
    }
    CSequence s(t);
    for (long r = 0; r < count; ++r) {
        long rx = 0;
        sc.skipSpace();
        if (!(sc.literal('R') && sc.literal(':') && sc.number(rx, 3)) || rx < 1 || rx > 16) {
            sc.setPos(start);
            return false;
        }
        s.receivers.push_back(static_cast<std::uint8_t>(rx));
    }
    out = std::move(s);
    return true;
}

} // namespace

std::string CSequenceTables::toCfaText() const
{
    std::string out = "table_1\r\n";
    appendTable(out, m_table1);
    out += "\r\ntable_2\r\n";
    appendTable(out, m_table2);
    return out;
}

void CSequenceTables::fromCfaText(const std::string& text)
{
    Scanner sc(text);
    m_table1.clear();
    m_table2.clear();
    // Without "table_1" this search reaches the end of the text, so table 2 stays empty too;
    // "table_2" is looked for only after where table 1 stopped.
    if (sc.skipToWord("table_1")) {
        CSequence s;
        while (readEntry(sc, s))
            m_table1.push_back(s);
    }
    if (sc.skipToWord("table_2")) {
        CSequence s;
        while (readEntry(sc, s))
            m_table2.push_back(s);
    }
}

bool CSequenceTables::LoadTables(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad())
        return false;
    // A readable file without table headers still replaces both tables, leaving them empty.
    fromCfaText(ss.str());
    return true;
}

bool CSequenceTables::SaveTables(const std::filesystem::path& file) const
{
    // A failed write must leave the previous configuration whole.
    return writeFileReplacing(file.string(), toCfaText());
}

// ---------------------------------------------------------------- regrouping

void CSequenceTables::regroup(SequenceTable& t, int spacing)
{
    const std::ptrdiff_t S = std::clamp(spacing, 1, kMaxSpacing);
    std::erase_if(t, [](const CSequence& s) { return s.isEmptySlot(); });

    // Linear pass: each entry at least S after the previous firing of its transmitter.
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(t.size()); ++i) {
        // Only the nearest earlier firing of this transmitter needs checking.
        for (std::ptrdiff_t b = i - 1; b >= 0; --b) {
            if (t[b].transmitter != t[i].transmitter)
                continue;
            if (i - b < S) {
                // Example, S = 3 and [T1, T1]: b = 0 and i = 1, so two empty slots go in before
                // the second T1, which moves to b + S = 3, where i resumes.
                t.insert(t.begin() + i, static_cast<std::size_t>(S - (i - b)), CSequence::emptySlot());
                i = b + S;
            }
            break;
        }
    }

    // Wrap-around: the table runs cyclically, so the last firing of a
    // transmitter must also lie S before its first firing in the next round.
    // Padding the end only lengthens every cyclic distance, so all first
    // firings are checked (not only the first violation) and none remains.
    const std::ptrdiff_t limit = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(t.size()), S);
    // limit is fixed before padding, but a first firing at index S or later already has d ≥ S.
    for (std::ptrdiff_t i = 0; i < limit; ++i) {
        if (t[i].isEmptySlot())
            continue;
        std::ptrdiff_t n = static_cast<std::ptrdiff_t>(t.size()) - 1;
        while (n > i && t[n].transmitter != t[i].transmitter)
            --n;
        const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(t.size());
        // d is the cyclic gap from the last firing n to the first firing i of the next round; a
        // lone firing has n = i and d equals the length. For [T1, E, E, T1] with S = 3, d = 4 − 3
        // + 0 = 1, so two slots are appended, giving 6 entries.
        const std::ptrdiff_t d = count - n + i;
        if (d < S)
            t.insert(t.end(), static_cast<std::size_t>(S - d), CSequence::emptySlot());
    }
}

bool CSequenceTables::hasSpacingViolation(const SequenceTable& t, int spacing)
{
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(t.size());
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        if (t[i].isEmptySlot())
            continue;
        // k = count reaches the entry itself, so a transmitter firing once in a table shorter than
        // the spacing counts as a violation, matching regroup's padding.
        for (std::ptrdiff_t k = 1; k <= count; ++k) {
            const CSequence& next = t[(i + k) % count];
            if (next.transmitter == t[i].transmitter) {
                if (k < spacing)
                    return true;
                break;
            }
        }
    }
    return false;
}

bool CSequenceTables::RegroupTable(int number, OperatorUi* ui)
{
    SequenceTable& t = table(number);
    regroup(t, m_spacing);
    // On false the table keeps its regrouped, over-long form.
    if (static_cast<int>(t.size()) <= kMaxEntries)
        return true;
    if (ui) {
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "This configuration of channels in the table %d is highly unoptimized. "
                      "Try to regroup channels so that same transmitters and receivers will follow not very often!",
                      number == 1 ? 1 : 2);
        ui->message(buf, "Error", OperatorUi::Icon::Error);
    }
    return false;
}

// ---------------------------------------------------------------- upload

int CSequenceTables::SendToControlUnit(UnitCommander& unit, const std::vector<int>& slotMap) const
{
    // Sizes include empty slots, as do the entry indices sent below.
    if (static_cast<int>(m_table1.size()) > kMaxEntries || static_cast<int>(m_table2.size()) > kMaxEntries)
        return -1;
    int rc = unit.command(kv::CmdChannelCounts, 0, static_cast<std::uint32_t>(m_table1.size()), 0,
                          static_cast<std::uint32_t>(m_table2.size()));
    if (rc != 0)
        return rc;
    std::size_t slot = 0;
    for (int tableIndex = 0; tableIndex < 2; ++tableIndex) {
        const SequenceTable& t = tableIndex == 0 ? m_table1 : m_table2;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const CSequence& s = t[i];
            if (s.isEmptySlot())
                continue;
            // i counts empty slots too, so skipped slots leave gaps in the indices; tables go out
            // as 0 and 1.
            if ((rc = unit.command(kv::CmdSequence, 0, static_cast<std::uint32_t>(i),
                                   static_cast<std::uint32_t>(tableIndex))) != 0)
                return rc;
            // Transmitters and receivers go out 0-based: T1 is sent as 0.
            if ((rc = unit.command(kv::CmdTransmitter, 0, static_cast<std::uint32_t>(s.transmitter - 1))) != 0)
                return rc;
            for (std::uint8_t r : s.receivers) {
                // The slot counter runs on across both tables, so table 2's first receiver takes
                // the slot after table 1's last.
                const int out = slot < slotMap.size() ? slotMap[slot] : static_cast<int>(slot);
                ++slot;
                // The output channel goes out sign-extended to 16 bits.
                const auto p0 = static_cast<std::uint16_t>(static_cast<std::int16_t>(out));
                if ((rc = unit.command(kv::CmdReceiver, p0, static_cast<std::uint32_t>(r - 1))) != 0)
                    return rc;
            }
        }
    }
    return 0;
}

std::string CSequenceTables::displayLine(const CSequence& s)
{
    if (s.isEmptySlot())
        return "<empty>";
    // T3 with R1 and R12 gives "T3 ___ R1 ; R12 ; ", with a separator after every receiver.
    std::string line = "T" + std::to_string(s.transmitter) + " ___ ";
    for (std::uint8_t r : s.receivers)
        line += "R" + std::to_string(r) + " ; ";
    return line;
}
