#pragma once
// One serial port with a reader thread that moves every arriving byte into a
// buffer and signals the data-arrival event. The GPS receiver and the total
// station use the one instance in turn, never together.
//
// Linux: termios on a device path (/dev/ttyUSB0, /dev/serial/by-id/..., a
// pseudo-terminal). A "COM%d" name is looked up in the system's port list.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The bytes received and not yet taken.
class CSerialBuffer {
public:
    virtual ~CSerialBuffer() = default;
    void append(const char* data, std::size_t n);
    // Appends everything to `out` and empties the buffer.
    void takeAll(std::string& out);
    void clear();
    std::size_t size() const;

private:
    mutable std::mutex m_lock;
    std::string m_bytes;
};

class CSerialCommHelper {
public:
    enum State { NotInitialised = 1, Initialised = 2, Started = 3, Stopped = 4 };
    static constexpr int S_OK = 0;
    static constexpr int E_FAIL = int(0x80004005u);

    // Parity codes and stop-bit codes as the port takes them.
    enum Parity { ParityNone = 0, ParityOdd = 1, ParityEven = 2, ParityMark = 3, ParitySpace = 4 };
    enum StopBits { OneStopBit = 0, OneAndHalfStopBits = 1, TwoStopBits = 2 };

    CSerialCommHelper();
    virtual ~CSerialCommHelper();
    CSerialCommHelper(const CSerialCommHelper&) = delete;
    CSerialCommHelper& operator=(const CSerialCommHelper&) = delete;

    // Failures are reported here (the GUI shows a message box); the text is
    // also kept in lastError(). Set before Init.
    void setErrorHandler(std::function<void(const std::string&)> f) { m_onError = std::move(f); }

    // report false: a failure is only kept in lastError() (quiet retries).
    int Init(const std::string& portName, int baudRate, int parity, int stopBits, int dataBits,
             bool report = true);
    void Start();
    void Stop();
    void UnInit();
    // Appends every buffered byte to `out`; E_FAIL unless started.
    int ReadAvailable(std::string& out);
    // Writes the block; E_FAIL unless started with an open port, or when the
    // port takes nothing for two seconds.
    int Write(const char* data, std::size_t count);

    // The data-arrival event: auto-reset, also reset by ReadAvailable. True
    // when bytes arrived within the time (the event is then reset).
    bool WaitForData(int timeoutMs);

    State state() const { return m_state.load(); }
    bool isOpen() const { return m_fd >= 0; }
    // True once the device went away (hang-up, unplugged adapter) after Init.
    bool portLost() const { return m_lost.load(); }
    std::string lastError() const;
    std::string portPath() const { return m_path; }

private:
    void readerLoop();
    void fail(const std::string& text, bool report = true);
    void signalData();

    std::atomic<State> m_state{NotInitialised};
    int m_fd = -1;
    int m_stopFd = -1; // eventfd: ends the reader thread
    std::string m_path;
    std::thread m_reader;
    CSerialBuffer m_buffer;
    std::atomic<bool> m_lost{false};

    std::mutex m_eventLock;
    std::condition_variable m_eventCv;
    bool m_dataEvent = false;

    mutable std::mutex m_errorLock;
    std::string m_lastError;
    std::function<void(const std::string&)> m_onError;
};
