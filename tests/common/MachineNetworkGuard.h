#pragma once
// The own-name lookup answers with the address of the machine's connected
// network (Adapters.h), and a main window or scan worker made by a test
// sweeps that address's segment. A test process never sees the machine's
// network as its own: outside the lab it sees loopback only (the worker
// then sweeps nothing), and inside the lab only the lab's segments
// (198.18.0.0/15): all there is in the lab's namespace but for the
// link-local address that one own-address test gives the scanner, which the
// lookup never chooses anyway.
// Every test and benchmark entry that can start a worker calls this first.

#include "Adapters.h"

#include <QtGlobal>

#include <arpa/inet.h>

inline void KeepOffTheMachinesNetwork()
{
    const bool inLab = !qEnvironmentVariableIsEmpty("TARNWICK_LAB_ID");
    platform::SetAdapterLister([inLab] {
        QList<std::uint32_t> lab;
        if (!inLab)
            return lab;
        for (const std::uint32_t a : platform::MachineConnectedAddresses())
            if ((ntohl(a) & 0xFFFE0000u) == 0xC6120000u)  // 198.18.0.0/15
                lab.append(a);
        return lab;
    });
}
