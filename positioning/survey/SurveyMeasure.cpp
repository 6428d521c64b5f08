/*
 * Takes three readings from the source, waiting after each, and returns their mean unless one is
 * missing or strays from the previous one.
 */
#include "SurveyMeasure.h"

#include <cmath>

MeasureResult measureThree(SurveyPositionSource& src, double tolerance, const std::function<void(int)>& wait,
                           int waitMs)
{
    MeasureResult r;
    Xyz sum, prev;
    for (int i = 0; i < 3; ++i) {
        const auto p = src.read();
        if (wait)
            wait(waitMs);
        if (!p) {
            r.status = MeasureResult::NoData;
            return r;
        }
        // A NaN from a broken source is never "exact".
        if (i > 0 && !(std::fabs(p->x - prev.x) <= tolerance && std::fabs(p->y - prev.y) <= tolerance &&
                       std::fabs(p->z - prev.z) <= tolerance)) {
            r.status = MeasureResult::NotExact;
            return r;
        }
        prev = *p;
        sum.x += p->x;
        sum.y += p->y;
        sum.z += p->z;
    }
    r.status = MeasureResult::Ok;
    r.mean = {sum.x / 3.0, sum.y / 3.0, sum.z / 3.0};
    return r;
}
