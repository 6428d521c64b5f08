#pragma once
// "Export SEG-Y…" and "Export Picks and Markers…" of the File menu: the open
// profile written by the same steps as `delva export --format`, enabled while
// a profile is open and nothing is measured.

class CDELVA_App;
class CDELVA_Doc;
class CMainFrame;

void InstallOpenFormatExports(CDELVA_App& app, CDELVA_Doc& doc, CMainFrame& frame);
