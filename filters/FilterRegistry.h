#pragma once
#include <vector>

class CFilter;
class CFilterFactory;

// The ordered table of the thirteen filter factories, built on first use and
// read-only afterwards.
const std::vector<const CFilterFactory*>& FilterRegistry();
const CFilterFactory* FindFactoryById(int id);
const CFilterFactory* FindFactoryOf(const CFilter& filter);
