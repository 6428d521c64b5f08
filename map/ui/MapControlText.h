#pragma once
// Small helpers the parts of the map widget share.

#include <QString>

namespace mapcontrol {

// "250 m", "2 km": the scale bar and the grid note.
inline QString distanceText(double metres)
{
    if (metres >= 1000)
        return QStringLiteral("%1 km").arg(metres / 1000.0);
    return QStringLiteral("%1 m").arg(metres);
}

} // namespace mapcontrol
