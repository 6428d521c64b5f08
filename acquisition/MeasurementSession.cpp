/*
 * Wires one session together: a link sized by the ring choice, the document on that link and the
 * poster, and the wheel counter on the same link. Members are built in declaration order, so
 * m_unit and m_poster exist before m_doc is given them.
 */
#include "MeasurementSession.h"

#include "AppSettings.h"
#include "KaldorSimulator.h"
#include "SessionContext.h"
#include "LinkTraceAcquirer.h"

namespace {

std::uint32_t ringWords(MeasurementSession::Ring ring)
{
    // The Measuring ring uses kMeasuringSize words; the standard one uses kDefaultSize.
    return ring == MeasurementSession::Ring::Measuring ? SampleRing::kMeasuringSize : SampleRing::kDefaultSize;
}

} // namespace

MeasurementSession::MeasurementSession(SessionContext& context, MeasurementUi& ui, Ring ring)
    : m_in(context), m_unit(m_in, ringWords(ring)), m_doc(context, m_unit.link(), ui, m_poster),
      m_wheel(m_unit.link())
{
}

MeasurementSession::~MeasurementSession() = default;

bool MeasurementSession::connect(bool reopen)
{
    const bool ok = m_doc.ConnectUnit(reopen);
    // The opened adapter is remembered even when the connect failed.
    m_unit.rememberOpenedAdapter();
    return ok;
}

bool MeasurementSession::applyLinkOptions(int ifaceIndex, const std::string& ifaceName, int ethCorrection)
{
    m_unit.applyLinkOptions(ifaceIndex, ifaceName, ethCorrection);
    return connect(true);
}

ProbeResult MeasurementSession::probe() { return UnitProbe(m_unit.link(), m_in).run(); }

std::unique_ptr<TraceAcquirer> MeasurementSession::traceTestUnit(MeasurementUi& ui)
{
    LinkTraceAcquirer::Settings settings;
    // The callbacks capture this and are read at each test, so the acquirer must not outlive the
    // session, and it sees setting changes.
    settings.channelCount = [this] { return m_in.activeChannels(); };
    settings.beeper = [this] { return m_in.settings().beeper; };
    settings.simulationMode = [this] { return m_in.simulationMode(); };
    return std::make_unique<LinkTraceAcquirer>(m_unit.link(), ui, m_doc.shared().linkLock, std::move(settings));
}

void MeasurementSession::simulateConfiguredArray()
{
    KaldorSimulator* sim = m_unit.simulator();
    // Without the built-in simulator nothing changes.
    if (!sim)
        return;
    ArrayGeometrySettings settings;
    settings.read(m_in.store());
    const ArrayGeometry array(m_in.sequences(), m_in.channelOrder(), settings, m_in.activeChannels());
    sim->setArrayPlaces(array.channels());
}

double MeasurementSession::simulatedCountsPerMetre()
{
    KaldorSimulator* sim = m_unit.simulator();
    return sim ? sim->countsPerMetre() : 0.0;
}
