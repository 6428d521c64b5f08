#include "CDELVA_App.h"

#include "AppFolders.h"
#include "ChannelSlots.h"
#include "OperatorUi.h"
#include "QtSettingsStore.h"
#include "SettingsStore.h"
#include "UnitCommander.h"

CDELVA_App::CDELVA_App(OperatorUi& ui, std::unique_ptr<SettingsStore> store)
    : m_ui(ui), m_store(std::move(store))
{
    if (!m_store)
        m_store = std::make_unique<QtSettingsStore>();
}

CDELVA_App::~CDELVA_App() = default;

std::filesystem::path CDELVA_App::defaultFilesFolder() const
{
    return AppFolders::defaultFilesFolder(m_programFolder);
}

bool CDELVA_App::InitInstance()
{
    // OLE, GDI+ and control hosting have no counterpart here. The locks
    // belong to the acquisition objects that use them.

    // The settings store and the recent-file list.
    m_recent.read(*m_store);

    // Program folder, settings folder and the default files.
    if (m_programFolder.empty())
        m_programFolder = AppFolders::programFolder();
    if (m_settingsFolder.empty())
        m_settingsFolder = AppFolders::settingsFolder();
    const auto prepared = AppFolders::prepareSettingsFolder(m_settingsFolder, defaultFilesFolder());
    if (!prepared.folderReady)
        m_ui.message("The settings folder " + m_settingsFolder.string() +
                         " cannot be created. The built-in defaults are used and changes cannot be saved.",
                     "Warning", OperatorUi::Icon::Warning);
    else
        reportMissingDefaults();

    // Application settings and the project folder. A stored folder that no
    // longer exists leaves both the working directory and the stored value.
    m_settings.read(*m_store);
    if (m_settings.currentDir.empty())
        m_settings.currentDir = AppFolders::workingFolder().string();
    else
        AppFolders::enterFolder(m_settings.currentDir);
    m_sequences.setTransmitterSpacing(m_settings.sequences);

    // The parameter image with the unit's time base.
    LoadParameterFile();

    // The channel configuration; a missing file keeps the built-in table.
    // An order that does not fit the tables is reported when a measurement
    // starts or the order dialog is confirmed, not here.
    LoadChannelTables();
    LoadChannelOrder();
    LoadFilterList();

    m_initialised = true;
    return true;
}

void CDELVA_App::reportMissingDefaults()
{
    // Without the shipped files a first start has the built-in channel table
    // and no channel order, and the first start of a profile would only say
    // "Channel Order Error!": say what is missing and where it was looked for.
    std::string missing;
    std::error_code ec;
    for (const char* name : AppFolders::kDefaultFiles)
        if (!std::filesystem::exists(m_settingsFolder / name, ec))
            missing += std::string(missing.empty() ? "" : ", ") + name;
    if (missing.empty())
        return;
    m_ui.message("The program's default files are missing: " + missing + ". They were looked for in " +
                     defaultFilesFolder().string() + " (the share/delvasoft folder beside the program's bin folder) "
                     "and are not in the settings folder " + m_settingsFolder.string() +
                     " either. The built-in defaults are used, so the channel order does not fit the channel "
                     "configuration and measurements cannot start. Reinstall the program (in a build tree, build "
                     "the delva_resources target).",
                 "Warning", OperatorUi::Icon::Warning);
}

bool CDELVA_App::LoadFilterList()
{
    return m_filters.Load(settingsFile(kFilterListFileName).string());
}

bool CDELVA_App::SaveFilterList()
{
    return m_filters.Save(settingsFile(kFilterListFileName).string());
}

bool CDELVA_App::connected() const { return m_unit != nullptr && m_unit->isConnected(); }

int CDELVA_App::ExitInstance()
{
    if (m_initialised)
        SaveSettings();
    m_recent.save(*m_store);
    m_store->flush();
    return 0;
}

void CDELVA_App::SaveSettings()
{
    m_settings.saveAtExit(*m_store);
}

bool CDELVA_App::LoadParameterFile()
{
    m_runOnly.reset();
    m_parameters = ParameterFile();
    const bool ok = m_parameters.load(settingsFile(kParameterFileName), &timeBaseSource());
    m_state.triggerSource = m_parameters.triggerSource;
    m_state.selectedWheel = m_parameters.selectedWheel;
    return ok;
}

bool CDELVA_App::SaveParameterFile()
{
    if (!m_runOnly)
        return m_parameters.save(settingsFile(kParameterFileName));
    ParameterFile out = m_parameters;
    const ParameterFile& before = m_runOnly->before;
    const ParameterFile& applied = m_runOnly->applied;
    for (std::size_t i = 0; i < out.wheels.size(); ++i)
        if (!(applied.wheels[i] == before.wheels[i]) && out.wheels[i] == applied.wheels[i])
            out.wheels[i] = before.wheels[i];
    for (std::size_t i = 0; i < out.parameterSets.size(); ++i) {
        const auto was = before.parameterSets[i].signalPosition, set = applied.parameterSets[i].signalPosition;
        if (was != set && out.parameterSets[i].signalPosition == set)
            out.parameterSets[i].signalPosition = was;
    }
    return out.save(settingsFile(kParameterFileName));
}

void CDELVA_App::markRunOnlyParameters(const ParameterFile& before)
{
    // Marked twice in one run: the first image is the one on disk.
    const ParameterFile original = m_runOnly ? m_runOnly->before : before;
    m_runOnly = std::make_unique<RunOnly>(RunOnly{original, m_parameters});
}

bool CDELVA_App::LoadChannelTables()
{
    const bool ok = m_sequences.LoadTables(settingsFile(kChannelsFileName));
    m_state.activeChannels = m_sequences.totalChannels();
    return ok;
}

bool CDELVA_App::SaveChannelTables()
{
    return m_sequences.SaveTables(settingsFile(kChannelsFileName));
}

std::vector<int> CDELVA_App::channelSlotMap() const
{
    std::vector<int> map = m_order.slotMap();
    const std::size_t n = static_cast<std::size_t>(m_sequences.totalChannels());
    // Slots the order does not cover map to themselves.
    for (std::size_t i = map.size(); i < n; ++i)
        map.push_back(static_cast<int>(i));
    return map;
}

int CDELVA_App::LoadChannelOrder()
{
    // The order keeps only the rows below the channel count of the tables.
    m_order.setChannelCount(m_sequences.totalChannels());
    m_order.LoadOrder(settingsFile(kOrderFileName));
    return RebuildChannels();
}

int CDELVA_App::RebuildChannels()
{
    const int rc = m_order.ValidateOrder(SlotsFromTables(m_sequences));
    m_state.activeChannels = m_sequences.totalChannels();
    m_order.BuildChannelNames(m_state.activeChannels);
    return rc;
}
