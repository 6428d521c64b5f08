#pragma once
// The control-unit slots of the firing tables, in the unit's numbering: the
// receivers of table 1 entry by entry, then table 2; empty slots count nothing.

#include "ChannelOrderTable.h"

#include <vector>

class CSequenceTables;

std::vector<SlotPair> SlotsFromTables(const CSequenceTables& tables);
