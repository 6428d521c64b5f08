#pragma once
// A total station on a pseudo-terminal: answers like a Geodimeter 600, a
// Leica 1205+ or a Topcon, moving its prism along a straight path, with
// the instruments' error replies on demand.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class TsEmulator {
public:
    enum class Model { Geodimeter, Leica, Topcon };
    enum class Fault {
        None,
        Silent,     // sends nothing
        BadReply,   // Geodimeter: "39=" where "38=" belongs; Leica: zero coordinates; Topcon: too few commas
        ZeroCoords, // a well-formed reply with X = Y = Z = 0
        E200,       // Topcon: "E200" instead of measurements
        NoStar,     // Leica: GGA sentence without '*'
        TooLong,    // Topcon: 400 bytes without a line end
        Garbage,    // three stray bytes before every reply
        Truncated,  // the reply stops half-way
    };

    struct Options {
        Model model = Model::Geodimeter;
        double rateHz = 5;
        double x0 = 1000, y0 = 2000, z0 = 35;
        double vx = 0.5, vy = 0.25; // metres per second
        Fault fault = Fault::None;
        // Topcon: sends only after its start sequence (else from the first moment).
        bool topconNeedsStart = true;
    };

    explicit TsEmulator(const Options& o);
    ~TsEmulator();
    TsEmulator(const TsEmulator&) = delete;
    TsEmulator& operator=(const TsEmulator&) = delete;

    // Opens the pseudo-terminal and starts the instrument; false with a reason.
    bool start(std::string& error);
    void stop();
    // The device path the program opens.
    const std::string& path() const { return m_path; }

    void setFault(Fault f) { m_fault = f; }
    bool topconStarted() const { return m_topconStarted.load(); }
    int topconStarts() const { return m_topconStarts.load(); }
    int topconQuits() const { return m_topconQuits.load(); }
    std::string received() const;

    // One reply of the model at position (x, y, z), time of day t in seconds.
    static std::string reply(Model m, Fault f, double x, double y, double z, double t);

    static bool parseModel(const std::string& s, Model& m);
    static bool parseFault(const std::string& s, Fault& f);

private:
    void run();
    void handleInput(const std::string& bytes);

    Options m_opt;
    std::atomic<Fault> m_fault;
    int m_master = -1;
    int m_slaveHold = -1;
    std::string m_path;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_topconStarted{false};
    std::atomic<int> m_topconStarts{0};
    std::atomic<int> m_topconQuits{0};
    mutable std::mutex m_inLock;
    std::string m_in;
    std::string m_allReceived;
};
