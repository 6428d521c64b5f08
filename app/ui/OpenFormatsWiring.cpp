// Storage and document first: CMeaBuf's slots() member and Qt's keyword macro.
#include "CDELVA_Doc.h"
#include "CDELVA_App.h"

#include "OpenFormatsWiring.h"

#include "CMainFrame.h"
#include "FormatExport.h"
#include "MainCommands.h"
#include "MarkerTable.h"
#include "OperatorUi.h"
#include "ProfileGeoref.h"

#include <QFileDialog>

#include <array>
#include <filesystem>
#include <memory>

#ifndef DELVA_VERSION
// Appended to "DELVASoft " in the SEG-Y producer text when the build gives no version.
#define DELVA_VERSION "unknown"
#endif

namespace {

namespace fs = std::filesystem;

struct Filter {
    PointFormat format;
    const char* text;
};
// The first entry is the dialog's initial filter. The texts are compared verbatim with the
// selected filter, so they must match the dialog strings exactly.
const Filter kPointFilters[] = {{PointFormat::Csv, "CSV (*.csv)"},
                                {PointFormat::GeoJson, "GeoJSON (*.geojson)"},
                                {PointFormat::Kml, "KML (*.kml)"},
                                {PointFormat::Kmz, "KMZ (*.kmz)"}};

// Settings are read at every export, so a changed element spacing counts at once.
ProfileGeoref georef(CDELVA_App& app, const CProfileSet& set)
{
    ArrayGeometrySettings geometry; // the operator's element spacing
    geometry.read(app.store());
    return GeorefOfProfile(set, &app.channelOrder(), geometry);
}

void error(CDELVA_App& app, const std::string& text)
{
    app.ui().message(text, "Error", OperatorUi::Icon::Error);
}

// The open profile read again from its files, as `delva export` reads it.
bool reopen(CDELVA_App& app, CDELVA_Doc& doc, CProfileSet& set)
{
    const CProfileSet& open = doc.profiles();
    // The first profile's rd3Path names the stored set, so it must exist and be non-null.
    if (!open.isOpen || open.profiles.empty() || !open.profiles.front()) {
        error(app, "No profile is open.");
        return false;
    }
    const std::string channelFile = open.profiles.front()->rd3Path;
    // A non-zero result means failure. A set openError is appended in parentheses; otherwise the
    // message ends with a plain period.
    if (set.OpenExisting(channelFile) != 0) {
        error(app, "Open Files Error: " + channelFile + " is not a complete stored profile" +
                       (set.openError.empty() ? std::string(".") : " (" + set.openError + ")."));
        return false;
    }
    return true;
}

QFileDialog* saveDialog(CMainFrame& frame, const char* name, const QString& title, const fs::path& file)
{
    // The caller owns the dialog. With delete-on-close off, the unique_ptr is its only deletion.
    // The dialog starts in the suggested file's folder with that name preselected.
    auto* dlg = new QFileDialog(&frame, title, QString::fromStdString(file.parent_path().string()));
    dlg->setObjectName(QString::fromLatin1(name));
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setFileMode(QFileDialog::AnyFile);
    // The same dialog on every desktop, and one the tests can answer.
    dlg->setOption(QFileDialog::DontUseNativeDialog);
    dlg->selectFile(QString::fromStdString(file.filename().string()));
    return dlg;
}

void exportSegy(CDELVA_App& app, CDELVA_Doc& doc, CMainFrame& frame)
{
    CProfileSet set;
    if (!reopen(app, doc, set))
        return;
    std::unique_ptr<QFileDialog> dlg(saveDialog(frame, "ExportSegyDlg", QStringLiteral("Export SEG-Y"),
                                                fs::path(set.folder) / (set.profileName + ".sgy")));
    dlg->setNameFilter(QStringLiteral("SEG-Y (*.sgy *.segy)"));
    dlg->setDefaultSuffix(QStringLiteral("sgy"));
    // Cancelling or selecting nothing writes nothing and shows no message.
    if (dlg->exec() != QDialog::Accepted || dlg->selectedFiles().isEmpty())
        return;
    const std::string path = dlg->selectedFiles().front().toStdString();
    const ProfileGeoref geo = georef(app, set);
    const SegyExportResult r = ExportSegy(set, geo, path, std::string("DELVASoft ") + DELVA_VERSION);
    if (!r.ok) {
        error(app, "The SEG-Y file was not written: " + r.error);
        return;
    }
    std::string text = "SEG-Y file written: " + path + "\n" + std::to_string(r.channels) + " channels of " +
        std::to_string(r.tracesPerChannel) + " traces, coordinates: " + geo.coordinateSystem() + ".";
    // Reports traces cut so that all channels match the shortest one; for example, 12 extra traces
    // adds a line mentioning 12.
    if (r.tracesLeftOut > 0)
        text += "\n" + std::to_string(r.tracesLeftOut) +
            " traces of channels longer than the shortest one were left out.";
    if (!geo.hasPositions())
        text += "\nThe profile has no positions; the coordinates are 0.";
    app.ui().message(text, "Export SEG-Y", OperatorUi::Icon::Information);
}

void exportPoints(CDELVA_App& app, CDELVA_Doc& doc, CMainFrame& frame)
{
    CProfileSet set;
    if (!reopen(app, doc, set))
        return;
    std::unique_ptr<QFileDialog> dlg(saveDialog(frame, "ExportPointsDlg", QStringLiteral("Export Picks and Markers"),
                                                fs::path(set.folder) / (set.profileName + ".csv")));
    QStringList filters;
    for (const Filter& f : kPointFilters)
        filters << QString::fromLatin1(f.text);
    dlg->setNameFilters(filters);
    dlg->setDefaultSuffix(QStringLiteral("csv"));
    QFileDialog* d = dlg.get();
    QObject::connect(d, &QFileDialog::filterSelected, d, [d](const QString& chosen) {
        for (const Filter& f : kPointFilters)
            if (chosen == QLatin1String(f.text))
                d->setDefaultSuffix(QString::fromLatin1(PointFormatExtension(f.format) + 1));
    });
    if (dlg->exec() != QDialog::Accepted || dlg->selectedFiles().isEmpty())
        return;
    // If no filter text matches, the format stays CSV.
    PointFormat format = PointFormat::Csv;
    for (const Filter& f : kPointFilters)
        if (dlg->selectedNameFilter() == QLatin1String(f.text))
            format = f.format;
    const std::string path = dlg->selectedFiles().front().toStdString();

    // Indexed by key number 1..kKeys, with index 0 left empty, so kKeys may not exceed 9.
    std::array<std::string, 10> markerTexts;
    for (int k = 1; k <= MarkerTable::kKeys; ++k)
        markerTexts[std::size_t(k)] = doc.markers().key(k).text;
    const ProfileGeoref geo = georef(app, set);
    PointSet points;
    std::string why;
    // Writing is not attempted if collecting fails. Either step explains the failure in `why`.
    if (!CollectProfilePoints(points, set, geo, markerTexts, why) ||
        !WritePointsFile(points, format, path, set.profileName, why)) {
        error(app, "The picks and markers were not exported: " + why);
        return;
    }
    const int without = points.withoutLatLon();
    std::string text = std::to_string(points.points.size()) + " picks and markers written to " + path + ".";
    // Only the CSV keeps points without latitude and longitude. For example, 10 points with 3
    // lacking coordinates gives "3 of 10 points" for KML.
    if (without > 0 && format != PointFormat::Csv)
        text += "\n" + std::to_string(without) + " of " + std::to_string(points.points.size()) +
            " points have no geographic coordinates and are only in the CSV export.";
    app.ui().message(text, "Export Picks and Markers", OperatorUi::Icon::Information);
}

} // namespace

void InstallOpenFormatExports(CDELVA_App& app, CDELVA_Doc& doc, CMainFrame& frame)
{
    // Enabled only when neither the application nor the document is measuring and a non-empty
    // profile set is open. reopen still checks the first entry for null.
    const auto idleWithProfile = [&app, &doc] {
        return !app.state().measuring && !doc.measuring() && doc.profiles().isOpen && !doc.profiles().profiles.empty();
    };
    // The handlers capture app, doc and frame by reference, so all three must outlive the command
    // handlers.
    frame.setCommandHandler(cmd::ExportSegy, [&app, &doc, &frame] { exportSegy(app, doc, frame); }, idleWithProfile);
    frame.setCommandHandler(cmd::ExportPoints, [&app, &doc, &frame] { exportPoints(app, doc, frame); },
                            idleWithProfile);
}
