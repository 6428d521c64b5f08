#pragma once
// What the radargram's picks need from the program: the feature codes of
// FCODES.TXT, the time, depth and coordinates of a pick in the open profile,
// and the message alert for failures.

#include "CDELVA_View.h"

class CDELVA_App;
class CDELVA_Doc;

// The feature codes of FCODES.TXT as "Add Pick…" offers them, read afresh.
std::vector<std::string> PickFeatureCodes(CDELVA_App& app);
void AddPickSources(CDELVA_View::Sources& src, CDELVA_App& app, CDELVA_Doc& doc);
