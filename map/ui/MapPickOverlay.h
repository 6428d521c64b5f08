#pragma once
// The picks of the project over the map: a diamond at each pick's place with
// its code beside it, kept in step with the map's view. It takes no mouse
// input: the map below is dragged and clicked as before.

#include "MapPicks.h"

#include <QWidget>

#include <vector>

class CMapControl;

class MapPickOverlay : public QWidget {
    Q_OBJECT
public:
    // The overlay of `map`, made on first use.
    static MapPickOverlay& of(CMapControl& map);

    void setPicks(std::vector<MapPick> picks);
    const std::vector<MapPick>& picks() const { return m_picks; }

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit MapPickOverlay(CMapControl& map);
    CMapControl& m_map;
    std::vector<MapPick> m_picks;
};
