#pragma once
// A stored profile as one SEG-Y revision 2.0 file (big-endian, written
// through segyio):
// - textual header: program, profile, date, channels, samples, time window,
//   trigger, interval and coordinate system;
// - binary header: samples per trace, format 3 (2-byte integers, the samples
//   as stored), the sample interval, revision 2.0, fixed-length traces;
// - one trace per stored trace of every channel: trace 1 of channels 0, 1, ...
//   then trace 2 of every channel, and so on.
//
// Time axis: GPR intervals are picoseconds, below the microsecond the SEG-Y
// interval field counts. As the common GPR tools do, the time axis is scaled
// by 10^6: the interval fields (binary bytes 3217-3218, trace bytes 117-118)
// hold whole picoseconds, so a reader's "microseconds" are picoseconds and
// its "milliseconds" nanoseconds; the revision 2 extended sample interval
// (binary bytes 3281-3288, IEEE double) holds the exact interval in the same
// picoseconds.
//
// Trace headers: sequence numbers (bytes 1, 5) from 1; field record number
// (9) = the 1-based trace number; trace number within it (13) = channel + 1;
// ensemble number (21) = trace number; source X/Y (73, 77) = transmitter,
// group X/Y (81, 85) = receiver, CDP X/Y (181, 185) = channel midpoint, all
// projected (UTM or local) with the coordinate scalar (71) -100, so the
// integers are centimetres; coordinate units (89) 1 = length; shot point
// (197) = distance along the profile in centimetres with its scalar (201)
// -100. Without positions every coordinate is 0 and the distance is the
// trace number times the wheel interval.
#include <string>

class CProfileSet;
class ProfileGeoref;

struct SegyExportResult {
    bool ok = false;
    std::string error;        // the operator's message when not ok
    int channels = 0;
    int tracesPerChannel = 0; // whole rows of traces written
    int tracesLeftOut = 0;    // traces of channels longer than the shortest
};

// The sample interval in picoseconds of a channel profile.
double SegySampleIntervalPs(int frequencySteps, double systemCalibration);

// Writes `outPath` (a new file renamed into place, so a failure leaves no
// half file). `program` names the writer in the textual header.
SegyExportResult ExportSegy(const CProfileSet& set, const ProfileGeoref& geo, const std::string& outPath,
                            const std::string& program);
