/*
 * Runs the link against a simulator held in the same object, so that end-to-end tests need no
 * network adapter. The provider is declared before the link, so it is built first and destroyed
 * last, and the link's pointer to it stays valid. Tests read what the simulated unit sent from the
 * link's ring with takeMessage. They use collect when the messages come over time and drain when
 * they are already waiting; countTag then counts one kind among them.
 */
#pragma once
// The link connected to the built-in simulator in-process, for end-to-end tests.

#include "DataMessage.h"
#include "KV_Ethernet.h"
#include "SimulatorAdapterProvider.h"

#include <chrono>
#include <thread>

struct SimLink {
    SimulatorAdapterProvider provider;
    KV_Ethernet link;
    explicit SimLink(SimulatorOptions o = {}) : provider(nullptr, o) { link.setAdapterProvider(&provider); }
    KaldorSimulator& sim() { return provider.simulator(); }

    // Messages until `enough` says stop or ~5 s pass.
    template <typename Enough>
    std::vector<DataMessage> collect(Enough enough)
    {
        std::vector<DataMessage> out;
        // `enough` is checked before each take, and only an empty ring costs a 5 ms sleep, so 1000
        // empty takes give up after about 5 s.
        for (int i = 0; i < 1000 && !enough(out); ++i) {
            DataMessage m;
            if (takeMessage(link.ring(), m) == 0)
                out.push_back(m);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return out;
    }
    std::vector<DataMessage> drain()
    {
        std::vector<DataMessage> out;
        for (DataMessage m; takeMessage(link.ring(), m) == 0;)
            out.push_back(m);
        return out;
    }
};

inline int countTag(const std::vector<DataMessage>& v, std::uint8_t tag)
{
    int n = 0;
    for (const auto& m : v)
        n += m.tag == tag;
    return n;
}
