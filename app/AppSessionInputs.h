#pragma once
// The application's part in a measurement session: its settings, store,
// operator window and parameter file, and the unit kept where the channel
// uploads and the time base find it.

#include "SessionInputs.h"

class CDELVA_App;

SessionInputs AppSessionInputs(CDELVA_App& app);
