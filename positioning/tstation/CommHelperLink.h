/*
 * Adapts CSerialCommHelper to SerialLink: open runs Init with the configuration's settings and
 * then Start, returning false without starting when Init fails; close runs Stop then UnInit.
 */
#pragma once
// The application's serial port behind the drivers' view of it.

#include "CSerialCommHelper.h"
#include "SerialLink.h"

class CommHelperLink final : public SerialLink {
public:
    explicit CommHelperLink(CSerialCommHelper& port) : m_port(port) {}
    bool open(const SerialConfig& c) override
    {
        if (m_port.Init(c.device, c.baud, c.parity, c.stopBits, c.dataBits) != CSerialCommHelper::S_OK)
            return false;
        m_port.Start();
        return true;
    }
    void close() override
    {
        m_port.Stop();
        m_port.UnInit();
    }
    bool waitForData(int timeoutMs) override { return m_port.WaitForData(timeoutMs); }
    // Anything other than S_OK counts as a failed read or write.
    bool readAvailable(std::string& out) override { return m_port.ReadAvailable(out) == CSerialCommHelper::S_OK; }
    bool write(const std::string& b) override
    {
        return m_port.Write(b.data(), b.size()) == CSerialCommHelper::S_OK;
    }

private:
    CSerialCommHelper& m_port;
};
