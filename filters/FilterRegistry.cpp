/*
 * Builds one table of filter factories, one per filter class, in a fixed order, and looks
 * factories up by numeric id or by a filter object's dynamic type. The table sits in a
 * function-local static, so it is built on the first call rather than during static
 * initialization, and it is only read after that. Registry owns the factories through unique_ptr,
 * while the table it exposes holds raw pointers to those same objects.
 */
#include "FilterRegistry.h"

#include "CAGCFilter.h"
#include "CCustomGainFilter.h"
#include "CDCFilter.h"
#include "CDelMeanFilter.h"
#include "CFIRFilter.h"
#include "CFilterFactoryTemplate.h"
#include "CHFIRFilter.h"
#include "CMeanFilter.h"
#include "CMedianFilter.h"
#include "CMovingAverageFilter.h"
#include "CMovingMedianFilter.h"
#include "CThresholdFilter.h"
#include "CTimeGainFilter.h"
#include "CTriangularFIRFilter.h"

#include <memory>
#include <typeinfo>

namespace {
struct Registry {
    std::vector<std::unique_ptr<CFilterFactory>> owned;
    std::vector<const CFilterFactory*> table;
    template <class T>
    void Add()
    {
        // owned and table grow together, so table[i] points at owned[i]. The order of the Add
        // calls below is the order FilterRegistry() returns.
        owned.push_back(std::make_unique<CFilterFactoryTemplate<T>>());
        table.push_back(owned.back().get());
    }
    Registry()
    {
        Add<CDCFilter>();
        Add<CTimeGainFilter>();
        Add<CDelMeanFilter>();
        Add<CMeanFilter>();
        Add<CMedianFilter>();
        Add<CMovingAverageFilter>();
        Add<CMovingMedianFilter>();
        Add<CCustomGainFilter>();
        Add<CAGCFilter>();
        Add<CThresholdFilter>();
        Add<CFIRFilter>();
        Add<CTriangularFIRFilter>();
        Add<CHFIRFilter>();
    }
};

const Registry& TheRegistry()
{
    static const Registry registry;
    return registry;
}
} // namespace

const std::vector<const CFilterFactory*>& FilterRegistry()
{
    return TheRegistry().table;
}

const CFilterFactory* FindFactoryById(int id)
{
    // The first factory with a matching id wins. An id that matches no factory gives null.
    for (const CFilterFactory* f : FilterRegistry())
        if (f->id == id)
            return f;
    return nullptr;
}

const CFilterFactory* FindFactoryOf(const CFilter& filter)
{
    // typeid on a reference to a polymorphic object gives the dynamic type, so a derived filter is
    // matched by its own class. A class without a registered factory gives null.
    const char* name = typeid(filter).name();
    for (const CFilterFactory* f : FilterRegistry())
        if (f->typeName == name)
            return f;
    return nullptr;
}
