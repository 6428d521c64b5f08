/*
 * Opens the filter settings dialog and the filter manager dialog modally and reports whether the
 * operator accepted. Both show a warning and return false when no QApplication is running. The
 * settings dialog also refuses filters that have no registered factory.
 */
#include "FilterDialogs.h"

#include "CFilter.h"
#include "CFilterManagerDialog.h"
#include "CFilterSettingsDialog.h"
#include "FilterMessage.h"
#include "FilterRegistry.h"
#include "PreviewState.h"

#include <QApplication>

namespace {
bool HaveGui()
{
    // qobject_cast yields null both for a plain QCoreApplication and for no instance at all, and
    // in either case no widgets can be created.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    ShowFilterWarning("The filter dialogs need a running Qt Widgets application.", "Not available");
    return false;
}
} // namespace

bool RunFilterSettingsDialog(CFilter& filter, void* parent)
{
    // Only the registered filters have a settings dialog.
    if (!FindFactoryOf(filter)) {
        ShowFilterWarning("Editing of this filter is not yet implemented", "Not implemented");
        return false;
    }
    if (!HaveGui())
        return false;
    // parent is an untyped pointer cast to QWidget, so the caller must pass a QWidget or null.
    CFilterSettingsDialog dlg(filter, ThePreviewState(), static_cast<QWidget*>(parent));
    return dlg.exec() == QDialog::Accepted;
}

bool RunFilterManagerDialog(FilterList& working, void* parent, const int16_t* data, const MeasureInfo& info)
{
    if (!HaveGui())
        return false;
    CFilterManagerDialog dlg(working, data, info, static_cast<QWidget*>(parent));
    return dlg.exec() == QDialog::Accepted;
}
