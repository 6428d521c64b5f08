/*
 * Builds a grid of channel cells and a row of named summary labels, and refresh() copies a
 * SurveyHealth into them. Cells are rebuilt only when the channel count changes, and summary
 * labels are looked up by the names given to makeValue. paint() sets the colour style together
 * with an "alarm" property that isRed() reads back. The sound is driven by comparing the health's
 * alarmsRaised counter with the last value seen.
 */
#include "HealthStrip.h"

#include "SurveyHealth.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Channels wrap after 16 cells: index 16 (channel 17) starts the second row.
constexpr int kCellsPerRow = 16;
const char* const kRed = "background:#d32f2f;color:white;";
const char* const kWarn = "background:#f9a825;color:black;";
const char* const kOk = "background:#2e7d32;color:white;";

QString number(double v, int decimals) { return QString::number(v, 'f', decimals); }

// Names the fix-quality codes the strip knows; any other code is shown as its number.
QString qualityName(int q)
{
    switch (q) {
    case 0: return QStringLiteral("no fix");
    case 1: return QStringLiteral("autonomous");
    case 2: return QStringLiteral("DGPS");
    case 4: return QStringLiteral("RTK fixed");
    case 5: return QStringLiteral("RTK float");
    case 66: return QStringLiteral("no data");
    default: return QStringLiteral("quality %1").arg(q);
    }
}

} // namespace

std::vector<Tone> HealthAlarmTones()
{
    // Each pair is a frequency in Hz and a duration in ms, as beep() in the measurement UI builds
    // them; 880 then 440 Hz, played twice.
    return {{880, 120}, {0, 40}, {440, 180}, {0, 120}, {880, 120}, {0, 40}, {440, 180}};
}

HealthStrip::HealthStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("healthStrip"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);
    m_cellBox = new QWidget(this);
    m_cellGrid = new QGridLayout(m_cellBox);
    m_cellGrid->setContentsMargins(0, 0, 0, 0);
    m_cellGrid->setSpacing(2);
    outer->addWidget(m_cellBox);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const auto add = [&](const char* name, const QString& caption, const QString& tip) {
        auto* c = new QLabel(caption, this);
        row->addWidget(c);
        row->addWidget(makeValue(name, tip));
    };
    add("rate", tr("Traces/s"), tr("Traces per second of every channel (the median of the channels)"));
    add("speed", tr("Speed"), tr("Speed along the profile, against the highest the stacks, samples and channels "
                                 "allow"));
    m_workload = new QProgressBar(this);
    m_workload->setObjectName(QStringLiteral("workload"));
    // The range reaches 150 so a workload above 100 % stays visible; refresh() clamps to it.
    m_workload->setRange(0, 150);
    m_workload->setFormat(QStringLiteral("%v %"));
    m_workload->setMaximumWidth(140);
    m_workload->setToolTip(tr("Workload: the share of the highest speed in use"));
    row->addWidget(m_workload);
    add("fillers", tr("Skipped"), tr("Traces skipped (stored as filler traces) since the start"));
    add("lost", tr("Lost msgs"), tr("Data messages lost since the start"));
    add("kernel", tr("Kernel drops"), tr("Frames the capture dropped since the start"));
    add("ring", tr("Ring drops"), tr("Traces dropped because a trace ring was full"));
    add("gps", tr("GPS"), tr("Fix quality, satellites, HDOP and the age of the last fix"));
    add("disk", tr("Disk"), tr("Free disk space in minutes at the current data rate"));
    row->addStretch(1);
    outer->addLayout(row);
    refresh();
}

QLabel* HealthStrip::makeValue(const char* name, const QString& tip)
{
    auto* l = new QLabel(QStringLiteral("-"), this);
    // The object name matches the lookup name that value() compares against.
    l->setObjectName(QString::fromLatin1(name));
    l->setToolTip(tip);
    l->setMargin(2);
    // Only the pointer is stored, so the name must outlive the strip, as a string literal does.
    m_values.emplace_back(name, l);
    return l;
}

QLabel* HealthStrip::value(const char* name) const
{
    // A linear search by string content; an unknown name gives null.
    for (const auto& [n, l] : m_values)
        if (std::strcmp(n, name) == 0)
            return l;
    return nullptr;
}

QLabel* HealthStrip::cell(int channel) const
{
    return channel >= 0 && std::size_t(channel) < m_cells.size() ? m_cells[std::size_t(channel)] : nullptr;
}

bool HealthStrip::isRed(const QLabel* l) { return l && l->property("alarm").toBool(); }

void HealthStrip::paint(QLabel* l, bool red, bool warn, const char* okStyle)
{
    // The property is what isRed() reports, whichever style is applied.
    l->setProperty("alarm", red);
    const QString style = QString::fromLatin1(red ? kRed : warn ? kWarn : okStyle);
    // The style sheet is set only when it changes, so a refresh does not restyle unchanged labels.
    if (l->styleSheet() != style)
        l->setStyleSheet(style);
}

void HealthStrip::layoutCells(int channels)
{
    // With the same count, the existing cells are kept and only their texts and colours are
    // updated.
    if (int(m_cells.size()) == channels)
        return;
    // Deleting a label also takes it out of the grid layout.
    for (QLabel* c : m_cells)
        delete c;
    m_cells.clear();
    for (int c = 0; c < channels; ++c) {
        auto* l = new QLabel(m_cellBox);
        l->setObjectName(QStringLiteral("channel%1").arg(c));
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumWidth(56);
        l->setMargin(2);
        m_cellGrid->addWidget(l, c / kCellsPerRow, c % kCellsPerRow);
        m_cells.push_back(l);
    }
}

void HealthStrip::refresh()
{
    // Without a health model all cells go, and the summary keeps its last text.
    if (!m_health) {
        layoutCells(0);
        return;
    }
    const auto& channels = m_health->channelHealth();
    layoutCells(int(channels.size()));
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const ChannelHealth& h = channels[c];
        QLabel* l = m_cells[c];
        const QString state = QString::fromLatin1(qcStatusName(h.state));
        // Cells number channels from 1, so index 0 reads "1", followed by its rate per second and
        // its state name.
        const QString text = QStringLiteral("%1\n%2/s\n%3").arg(c + 1).arg(number(h.tracesPerSecond, 0), state);
        if (l->text() != text)
            l->setText(text);
        // A flat, saturated or silent channel is red; a noisy one alone is amber; otherwise the
        // cell is green.
        const bool red = h.flat || h.saturated || h.silent;
        paint(l, red, h.noisy, kOk);
    }

    const HealthSummary& s = m_health->summary();
    value("rate")->setText(number(s.tracesPerSecond, 0));
    // A negative speed means none is known and shows a dash; m/s times 3.6 gives km/h, so 2.5 m/s
    // shows 9.0 km/h.
    if (s.speed >= 0) {
        QString t = QStringLiteral("%1 m/s  %2 km/h").arg(number(s.speed, 2), number(s.speed * 3.6, 1));
        if (s.maxSpeed > 0)
            t += QStringLiteral("  (max %1 m/s  %2 km/h)").arg(number(s.maxSpeed, 2), number(s.maxSpeed * 3.6, 1));
        value("speed")->setText(t);
    } else {
        value("speed")->setText(QStringLiteral("-"));
    }
    // A workload of 1.234 becomes 123 %; values are clamped to 0 to 1.5 first, so 2.0 shows as
    // 150.
    const int percent = int(std::lround(std::clamp(s.workload, 0.0, 1.5) * 100.0));
    if (m_workload->value() != percent)
        m_workload->setValue(percent);
    // Above 1.0 the bar's chunk turns red; an empty sheet restores the default look.
    m_workload->setStyleSheet(s.workload > 1.0 ? QStringLiteral("QProgressBar::chunk{background:#d32f2f;}")
                                               : QString());
    const auto counter = [&](const char* name, std::uint64_t v) {
        value(name)->setText(QString::number(v));
        // A counter is red only while the loss alarm is on and its own count is above zero.
        paint(value(name), s.lossAlarm && v > 0);
    };
    counter("fillers", s.losses.fillers);
    counter("lost", s.losses.lostMessages);
    counter("kernel", s.losses.kernelDrops);
    counter("ring", s.losses.ringDrops);

    QLabel* gps = value("gps");
    // Without a GPS provider the value shows "off" and is never red.
    if (!s.gps.attached) {
        gps->setText(tr("off"));
        paint(gps, false);
    } else {
        QString t = qualityName(s.gps.quality);
        // Negative satellites, HDOP or age mean unknown and are left out; a negative age reads "no
        // fix yet".
        if (s.gps.satellites >= 0)
            t += QStringLiteral("  %1 sats").arg(s.gps.satellites);
        if (s.gps.hdop >= 0)
            t += QStringLiteral("  HDOP %1").arg(number(s.gps.hdop, 1));
        t += s.gps.age >= 0 ? QStringLiteral("  %1 s old").arg(number(s.gps.age, 1)) : QStringLiteral("  no fix yet");
        gps->setText(t);
        paint(gps, s.gpsAlarm || s.gpsAgeAlarm);
    }
    QLabel* disk = value("disk");
    disk->setText(s.diskMinutes >= 0 ? QStringLiteral("%1 min").arg(number(s.diskMinutes, 0)) : QStringLiteral("-"));
    paint(disk, s.diskAlarm);

    // One sound for every refresh that found new alarms.
    const std::uint64_t raised = m_health->alarmsRaised();
    // A count below the last seen means the health started over, so counting restarts from 0.
    if (raised < m_raisedSeen)
        m_raisedSeen = 0; // a new profile
    if (raised > m_raisedSeen) {
        m_raisedSeen = raised;
        // With sound off the seen count still advances, so alarms raised while muted never sound
        // later.
        if (m_sound) {
            // Counts every attempt to sound, whether the tones or the bell played.
            ++m_soundsPlayed;
            // Without a tone player, or when it fails to play, the system bell sounds instead.
            if (!m_tones || !m_tones->play(HealthAlarmTones()))
                QApplication::beep();
        }
    }
}
