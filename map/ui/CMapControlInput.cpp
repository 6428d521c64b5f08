// Mouse, wheel and keyboard navigation of the map widget, and the
// selection rectangle.
#include "CMapControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

void CMapControl::mousePressEvent(QMouseEvent* e)
{
    // The press position serves both drag deltas and the click test on release; buttons other than
    // left go to the base class.
    m_pressPos = m_lastPos = e->position();
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    // An armed refresh uses up this click, before selection or dragging are considered.
    if (m_refreshArmed) {
        m_refreshArmed = false;
        unsetCursor();
        refreshTile(tileUnder(e->position()));
        return;
    }
    if (e->modifiers() & Qt::ShiftModifier) {
        m_selecting = true;
        const GeoPoint g = toGeo(e->position());
        // Shift starts a zero-size rectangle at the pressed point, which the move events then
        // stretch.
        m_selection = {{g, g}};
        update();
    } else if (m_opt.allowDrag) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
}

void CMapControl::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF d = e->position() - m_lastPos;
    m_lastPos = e->position();
    if (m_dragging && !d.isNull()) {
        setFollowGps(false);
        // Panning by minus the delta makes the map follow the pointer; any real drag stops GPS
        // following.
        panPixels(-d.x(), -d.y());
    }
    else if (m_selecting && m_selection) {
        m_selection->second = toGeo(e->position());
        update();
    }
}

void CMapControl::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_dragging)
        unsetCursor();
    m_dragging = false;
    // A press and release less than 3 px apart (Manhattan distance) counts as a click and drops
    // the rectangle.
    if (m_selecting && m_selection && (e->position() - m_pressPos).manhattanLength() < 3)
        m_selection.reset(); // a click is no rectangle
    m_selecting = false;
    update();
}

void CMapControl::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!m_opt.allowDoubleClickZoom)
        return;
    setFollowGps(false);
    // The clicked point is centred first, so the animated zoom closes in on it; the right button
    // zooms out, any other button zooms in.
    setCentre(toGeo(e->position()));
    setZoom(zoomLevel() + (e->button() == Qt::RightButton ? -1 : 1), true);
}

void CMapControl::wheelEvent(QWheelEvent* e)
{
    // Ignored events go on to the parent widget.
    if (!m_opt.allowMouseZoom || e->angleDelta().y() == 0) {
        e->ignore();
        return;
    }
    // Keep the place under the pointer where it is.
    const QPointF pos = e->position();
    const GeoPoint g = toGeo(pos);
    // The zoom is set without animation so that toScreen sees the new zoom at once; the pan then
    // brings g back under the pointer.
    setZoom(zoomLevel() + (e->angleDelta().y() > 0 ? 1 : -1));
    const QPointF now = toScreen(g);
    panPixels(now.x() - pos.x(), now.y() - pos.y());
    e->accept();
}

void CMapControl::keyPressEvent(QKeyEvent* e)
{
    // F works even when keyboard navigation is off.
    if (e->key() == Qt::Key_F && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        setFollowGps(true);
        return;
    }
    if (!m_opt.allowKeyboard) {
        QWidget::keyPressEvent(e);
        return;
    }
    constexpr double step = 64;
    switch (e->key()) {
    case Qt::Key_Left: setFollowGps(false); panPixels(-step, 0); break;
    case Qt::Key_Right: setFollowGps(false); panPixels(step, 0); break;
    case Qt::Key_Up: setFollowGps(false); panPixels(0, -step); break;
    case Qt::Key_Down: setFollowGps(false); panPixels(0, step); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_PageUp: setZoom(zoomLevel() + 1); break;
    case Qt::Key_Minus:
    case Qt::Key_PageDown: setZoom(zoomLevel() - 1); break;
    case Qt::Key_Escape:
        m_refreshArmed = false;
        unsetCursor();
        clearSelection();
        break;
    default: QWidget::keyPressEvent(e); return;
    }
}
