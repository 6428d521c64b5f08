/*
 * Builds a measurement session's inputs from the application object; every callback captures app
 * by reference, so app must outlive the returned value.
 */
#include "AppSessionInputs.h"

#include "CDELVA_App.h"

SessionInputs AppSessionInputs(CDELVA_App& app)
{
    return SessionInputs{
        app.settings(),
        app.store(),
        app.ui(),
        app.parameters(),
        [&app](UnitCommander* unit, TimeBaseSource* timeBase) {
            app.setUnit(unit);
            app.setTimeBaseSource(timeBase);
        },
        [&app] { return app.RebuildChannels(); },
        [&app](UnitCommander& unit) { return app.sequences().SendToControlUnit(unit, app.channelSlotMap()); },
        [&app] { return app.sequences().totalChannels(); },
        [&app] { return app.state().activeChannels; },
        [&app] { return app.state().simulationMode; },
    };
}
