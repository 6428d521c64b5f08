#pragma once
// Rules of the channel configuration dialog over the firing tables: one
// transmitter at a time, free receiver choice, Add/Delete with their messages,
// loading and saving .cfa files, OK and Cancel. The Qt dialog only mirrors
// this state.

#include "CSequenceTables.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class OperatorUi;
class UnitCommander;

class CChannelDlgLogic {
public:
    // tables: the application's tables, edited in place. channelsFile: the
    // "channels.cfa" of the settings folder.
    CChannelDlgLogic(CSequenceTables& tables, OperatorUi& ui, std::filesystem::path channelsFile);

    // Opening: reload "channels.cfa" (a missing file keeps the tables) and clear the boxes.
    void open();

    // Check boxes, 1-based (T1..T16, R1..R16).
    void setTransmitter(int k, bool checked);
    void setReceiver(int k, bool checked);
    bool transmitterChecked(int k) const { return k >= 1 && k <= 16 && (m_txMask >> (k - 1)) & 1u; }
    bool receiverChecked(int k) const { return k >= 1 && k <= 16 && (m_rxMask >> (k - 1)) & 1u; }
    std::uint16_t transmitterMask() const { return m_txMask; }
    std::uint16_t receiverMask() const { return m_rxMask; }
    void clearChecks() { m_txMask = m_rxMask = 0; }

    // List selections (-1 = none); touching a transmitter box clears both.
    int selection(int table) const { return table == 1 ? m_sel1 : m_sel2; }
    void select(int table, int index);

    // Add an entry from the boxes before the selected line (or at the end).
    // False with a message when refused; the boxes then stay as they are.
    bool add(int table);
    // Delete the selected entry and select the line before it.
    bool remove(int table);

    std::vector<std::string> listLines(int table) const;
    int total() const { return m_tables.totalChannels(); }

    // "Load from a file" / "Save as ...": false when the file cannot be read
    // or written; the operator is told.
    bool loadFrom(const std::filesystem::path& file);
    bool saveAs(const std::filesystem::path& file);

    // "OK": regroup both tables, upload while connected (unit may be null),
    // save "channels.cfa" (a failed save is reported). Returns the upload
    // result (0 when not sent).
    int ok(UnitCommander* unit, const std::vector<int>& slotMap);
    // "Cancel": discard the edits by reloading "channels.cfa".
    void cancel();

    CSequenceTables& tables() { return m_tables; }

private:
    CSequenceTables& m_tables;
    OperatorUi& m_ui;
    std::filesystem::path m_channelsFile;
    // The tables as opened, for Cancel when "channels.cfa" cannot be read.
    CSequenceTables m_opened;
    std::uint16_t m_txMask = 0;
    std::uint16_t m_rxMask = 0;
    int m_sel1 = -1;
    int m_sel2 = -1;
};
